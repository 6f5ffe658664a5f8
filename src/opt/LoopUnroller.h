// Loop unrolling: a small counted loop whose start and bound are constants
// (the shape the generator gives a run-time range loop) becomes one copy of
// its body per counter value, each after a copy of that value into the
// counter, so that propagation and folding make the counter a constant.
#pragma once

#include <cstdint>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// True when at least one loop was unrolled; rewrites the body. `scratch`,
// when given, lends the pass its table of jump targets. `sweepSettled`,
// when given, is set when the unrolling keeps a body that holds no
// unreachable code and no computation into a temporary dead where it is
// written free of both (the dead-code sweep would leave it as it is);
// false says nothing either way.
bool UnrollConstantLoops(ir::Function& f, ScratchArena* scratch = nullptr, bool* sweepSettled = nullptr);

// The instruction of copy `value` of a loop body: a label in `labels`, and
// every jump, error branch or caught error naming one, gets the name with
// "_u" and the value appended; anything else comes back as it is. A body
// that unrolls is short, so its labels are a short list.
ir::Instr RenameBodyLabels(const ir::Instr& instr, const std::vector<ir::Symbol>& labels, std::int32_t value);

} // namespace tevko::opt

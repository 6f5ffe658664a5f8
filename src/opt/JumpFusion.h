// Jump fusion: a 0-or-1 condition computed into a temporary and then tested
// by a conditional jump becomes one jump that compares (or tests the bit of)
// the operands themselves. No position moves: the definition becomes a copy
// of 0 into its temporary, which the last dead-code sweep removes.
#pragma once

#include <cstdint>
#include <vector>

#include "ir/Function.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// A comparison Binary followed by JumpIfZero/JumpIfNotZero on its result.
bool CollapseBoolJumps(ir::Function& f);
// A BitCheck followed by JumpIfEqual/JumpIfNotEqual of its result with a
// constant.
bool CollapseBitChecks(ir::Function& f);

// Both, bool jumps first, from one walk over the body. With `dropFused`
// the fused definitions are removed rather than made copies of 0: what the
// last dead-code sweep does to them on a body it would otherwise leave as
// it is. `scratch`, when given, holds the tables (it is reset first).
bool FuseJumps(ir::Function& f, bool dropFused, ScratchArena* scratch = nullptr);

} // namespace tevko::opt

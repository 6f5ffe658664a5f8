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

// The same, each also appending to `zeroed` the positions of the
// definitions it made copies of 0, in increasing order: after fusion
// nothing reads their temporaries. `scratch`, when given, holds the tables
// (it is reset first).
bool CollapseBoolJumps(ir::Function& f, std::vector<std::uint32_t>* zeroed, ScratchArena* scratch = nullptr);
bool CollapseBitChecks(ir::Function& f, std::vector<std::uint32_t>* zeroed, ScratchArena* scratch = nullptr);

} // namespace tevko::opt

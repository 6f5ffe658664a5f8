// Jump fusion: a 0-or-1 condition computed into a temporary and then tested
// by a conditional jump becomes one jump that compares (or tests the bit of)
// the operands themselves. No position moves: the definition becomes a copy
// of 0 into its temporary, which the last dead-code sweep removes.
#pragma once

#include "ir/Function.h"

namespace tevko::opt {

// A comparison Binary followed by JumpIfZero/JumpIfNotZero on its result.
bool CollapseBoolJumps(ir::Function& f);
// A BitCheck followed by JumpIfEqual/JumpIfNotEqual of its result with a
// constant.
bool CollapseBitChecks(ir::Function& f);

} // namespace tevko::opt

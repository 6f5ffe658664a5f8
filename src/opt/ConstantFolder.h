// Constant folding and algebraic simplification: evaluates operations on
// constants, decides conditional jumps whose outcome is fixed, and rewrites
// operations with one constant operand into cheaper forms. The integer rules
// are the IR library's (ir/ConstantFolding.h), so folding and execution agree.
#pragma once

#include <cstdint>

#include "ir/DataType.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/Val.h"

namespace tevko::opt {

// Name and type of the placeholder a never-taken jump becomes: a copy of 0
// into it keeps every position while the pass works by index, and the
// dead-code sweep removes it.
inline constexpr const char* kDeadJumpTemp = "__dead_jmp__";

// Rewrites the body's elements in place; true when any changed. Never
// refuses: a division or modulo by a constant zero is left to the run-time
// check the generator put before it, which raises as it does unoptimised.
// *foldedJump, when given, is set when a jump was among the instructions
// rewritten: otherwise every jump and label stays, and every other
// instruction became one of the same sort (neither a line marker, a label
// nor a jump) in its place.
// *settled, when given, is set when a second fold would leave the body as
// this one leaves it: no instruction folded became one that folds again
// (a remainder by 256 becomes a mask a byte-wide result then drops).
bool FoldConstants(ir::Function& f, bool* foldedJump = nullptr, bool* settled = nullptr);

// Whether folding folds `instr` exactly when it folds it with `dst` as its
// destination: the destination's type only wraps a result, says whether a
// product may become a shift (not of a float), and which masks keep every
// bit.
bool FoldsAlikeInto(const ir::Instruction& instr, const ir::ValPtr& dst);

// The cheaper instruction for a Binary with exactly one Constant operand;
// null when there is none.
ir::Instr SimplifyBinary(const ir::Binary& b);

// v as a value of type t: the 8- and 16-bit types keep their low bits, read
// signed or unsigned; every other type keeps v.
std::int32_t WrapToType(std::int32_t v, ir::DataType t);

// Whether storing the operand into something of type t changes its
// representation (size, signedness, or integer against FLOAT); false when
// either type is unknown, a Constant's included.
bool ChangesRepr(const ir::ValPtr& operand, ir::DataType t);

} // namespace tevko::opt

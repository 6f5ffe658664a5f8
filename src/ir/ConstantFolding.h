// Compile-time evaluation of the IR's operators on integer constants, as the
// optimiser's constant folding applies them. Operands are signed 32-bit
// values; the arithmetic wraps in 32 bits and never overflows a signed type.
#pragma once

#include <cstdint>
#include <optional>

#include "ir/DataType.h"
#include "ir/Instruction.h"
#include "ir/Val.h"

namespace tevko::ir {

// a op b. Div truncates, FloorDiv floors, Mod takes the sign of the divisor;
// INT32_MIN divided by -1 gives INT32_MIN (remainder 0). Shift counts are
// taken modulo 32 and RShift is arithmetic. Comparisons give 1 or 0.
// Returns nothing for Div, FloorDiv or Mod by 0: the caller refuses the
// program with ValueError "integer division or modulo by zero".
std::optional<std::int32_t> EvaluateBinary(BinaryOp op, std::int32_t a, std::int32_t b);
std::int32_t EvaluateUnary(UnaryOp op, std::int32_t a);

// A 32-bit result brought to a destination of type t: the 8- and 16-bit types
// keep their low bits (zero- or sign-extended); every other type keeps all 32.
std::int32_t NarrowTo(DataType t, std::int32_t value);

// Evaluation followed by narrowing to the destination's type (TypeOf(dst),
// UNKNOWN for an untyped destination). Division by 0 as in EvaluateBinary.
std::optional<std::int32_t> FoldBinary(BinaryOp op, std::int32_t a, std::int32_t b, DataType dst);
std::int32_t FoldUnary(UnaryOp op, std::int32_t a, DataType dst);

// Whether a compare-and-jump (or JumpIfZero/JumpIfNotZero, with b ignored)
// on constants jumps; nothing for other kinds.
std::optional<bool> EvaluateJump(InstrKind kind, std::int32_t a, std::int32_t b = 0);

// Whether a Copy from src to dst changes the representation of the value:
// both carry a type, neither is UNKNOWN, and they differ in size or
// signedness, or exactly one of them is FLOAT.
bool CopyChangesRepresentation(const Val& src, const Val& dst);

} // namespace tevko::ir

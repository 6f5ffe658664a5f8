// Compile-time integers as the program means them. The IR's constants are
// 32-bit patterns, so a uint32 at or above 2**31 (0xFFFFFFFF, 3000000000)
// reads as a negative number there. The folding keeps each compile-time
// integer's exact value (from -2**31 to 2**32 - 1) and the lowering asks it
// wherever the pattern alone would compare, divide, shift or print wrong.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

constexpr std::int64_t kWideFloor = std::int64_t{1} << 31;
constexpr std::int64_t kWordEnd = std::int64_t{1} << 32;
// Why a compile-time integer is refused: it left the range of 32 bits.
inline constexpr const char* kTooLargeMessage =
    "the integer value does not fit in 32 bits (an int32 or a uint32)";

// Whether `value` has a 32-bit pattern: a value of int32 or of uint32.
inline bool FitsInWord(std::int64_t value) { return value >= -kWideFloor && value < kWordEnd; }
// The exact value of a 32-bit pattern, `wide` when it is a uint32's.
inline std::int64_t ExactOf(std::int32_t pattern, bool wide) {
  return wide && pattern < 0 ? pattern + kWordEnd : pattern;
}
// The pattern of an exact value that fits in a word.
inline std::int32_t PatternOf(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// CPython's value of `x op y` for the integer operators (`**` too) and the comparisons
// (1 or 0); no value for any other operator, a zero divisor or a negative
// shift count, and for a result too large to hold.
std::optional<std::int64_t> ExactBinary(frontend::BinaryOp op, std::int64_t x, std::int64_t y);

// `x op y` where the value cannot be left to run time (an assert's
// condition, a comprehension's filter): CPython's value, or refused as the
// lowering refuses it, by a shift count outside 0..31, a zero divisor or a
// result past 32 bits. None for an operator ExactBinary does not fold.
std::optional<std::int64_t> FoldedExactly(Generator& gen, frontend::BinaryOp op, std::int64_t x, std::int64_t y);

// A compile-time integer as an operand: a constant, or a uint32 temporary
// holding it when it is 2**31 or more, so that it orders, divides, shifts and
// prints as the unsigned value it is.
ir::ValPtr ExactValue(Generator& gen, std::int64_t exact);

// The exact value of the constant `v` lowered from `e`: a negative pattern is
// asked of the expression, whose folding knows whether it is a uint32.
std::int64_t ExactConstant(Generator& gen, const frontend::Expression& e, std::int32_t v);

// `v` lowered from `e`: a compile-time uint32 at or above 2**31 is held in a
// uint32 temporary, so that the run-time operators order, divide and shift it
// as unsigned; any other value is returned as it is.
ir::ValPtr HeldWide(Generator& gen, const frontend::Expression& e, const ir::ValPtr& v);
inline ir::ValPtr TypedWide(Generator& gen, const frontend::Expression& e, const ir::ValPtr& v) {
  // Most operands are no negative constant: answered here.
  const auto* c = ir::As<ir::Constant>(v);
  return c == nullptr || c->Value >= 0 ? v : HeldWide(gen, e, v);
}

} // namespace tevko::irgen

// Compile-time integers by their exact values: see WideConstants.h.
#include "irgen/WideConstants.h"

#include "irgen/Generator.h"
#include "irgen/ShiftCounts.h"

namespace tevko::irgen {

using frontend::BinaryOp;

std::optional<std::int64_t> ExactBinary(BinaryOp op, std::int64_t x, std::int64_t y) {
  switch (op) {
    case BinaryOp::Add: return x + y;
    case BinaryOp::Sub: return x - y;
    case BinaryOp::Mul: {
      std::int64_t product = 0;
      if (__builtin_mul_overflow(x, y, &product)) return std::nullopt;
      return product;
    }
    case BinaryOp::FloorDiv:
    case BinaryOp::Mod: {
      if (y == 0) return std::nullopt;
      // Both are within 33 bits: the quotient cannot overflow.
      std::int64_t q = x / y;
      std::int64_t r = x % y;
      // Rounds the quotient toward minus infinity, as Python does. For -7 // 2, C++ gives q = -3
      // and r = -1. The signs of r and y differ, so the result becomes q = -4 and r = 1.
      if (r != 0 && (r < 0) != (y < 0)) {
        q -= 1;
        r += y;
      }
      return op == BinaryOp::FloorDiv ? q : r;
    }
    case BinaryOp::BitAnd: return x & y;
    case BinaryOp::BitOr: return x | y;
    case BinaryOp::BitXor: return x ^ y;
    case BinaryOp::LShift:
      if (y < 0) return std::nullopt;
      // Zero shifted any non-negative count stays zero, so it is answered before the 32-place
      // limit.
      if (x == 0) return 0;
      // Anything but zero moved 32 places is past every word.
      if (y >= 32) return std::nullopt;
      // For example, -3 << 2 becomes -3 * 4 = -12, which keeps the sign.
      return x * (std::int64_t{1} << y);
    case BinaryOp::RShift:
      if (y < 0) return std::nullopt;
      // A 64-bit shift of 63 or more places would be undefined, so the result is the sign fill: -1
      // for a negative x and 0 otherwise.
      return y >= 63 ? (x < 0 ? -1 : 0) : x >> y;  // arithmetic since C++20
    case BinaryOp::Pow: {
      if (y < 0) return std::nullopt;
      // 0, 1 and -1 stay small however far they are raised; anything else
      // passes 64 bits within 64 steps.
      if (x == 0 || x == 1) return y == 0 ? 1 : x;
      if (x == -1) return y % 2 == 0 ? 1 : -1;
      std::int64_t power = 1;
      // Multiplies y times, and stops at the first overflow.
      for (std::int64_t k = 0; k < y; ++k)
        if (__builtin_mul_overflow(power, x, &power)) return std::nullopt;
      return power;
    }
    // The comparisons give 1 or 0 through the bool's conversion.
    case BinaryOp::Equal: return x == y;
    case BinaryOp::NotEqual: return x != y;
    case BinaryOp::Less: return x < y;
    case BinaryOp::Greater: return x > y;
    case BinaryOp::LessEq: return x <= y;
    case BinaryOp::GreaterEq: return x >= y;
    default: return std::nullopt;
  }
}

std::optional<std::int64_t> FoldedExactly(Generator& gen, BinaryOp op, std::int64_t x, std::int64_t y) {
  const bool shift = op == BinaryOp::LShift || op == BinaryOp::RShift;
  // These are checked before folding so that a negative shift count and a zero divisor raise the
  // lowering's own errors.
  if (shift && y < 0) throw gen.TypedError<common::ValueError>(ConstantCountMessage(y));
  if ((op == BinaryOp::FloorDiv || op == BinaryOp::Mod) && y == 0)
    throw gen.TypedError<common::ValueError>("integer division or modulo by zero");
  const std::optional<std::int64_t> exact = ExactBinary(op, x, y);
  if (!exact) {
    // Negative counts were thrown above, so a refused left shift here has a count of 32 or more.
    if (op == BinaryOp::LShift) throw gen.TypedError<common::ValueError>(ConstantCountMessage(y));
    if (op == BinaryOp::Pow && y < 0)
      throw gen.UserError("** operator: negative exponent not supported (Python would return a float)");
    if (op == BinaryOp::Pow) throw gen.TypedError<common::ValueError>(kTooLargeMessage);
    // The remaining cases, such as a product past 64 bits or an operator that is not folded, give
    // no value.
    return std::nullopt;
  }
  // For example, 65536 * 65536 folds exactly to 2**32, but it is refused here.
  if (!FitsInWord(*exact)) throw gen.TypedError<common::ValueError>(kTooLargeMessage);
  return exact;
}

ir::ValPtr ExactValue(Generator& gen, std::int64_t exact) {
  // A value below 2**31 reads the same as its signed pattern. 3000000000 instead gets a uint32
  // temporary.
  if (exact < kWideFloor) return gen.Const(PatternOf(exact));
  ir::ValPtr held = gen.MakeTemp(ir::DataType::UINT32);
  gen.Emit(ir::Make<ir::Copy>(gen.Const(PatternOf(exact)), held));
  return held;
}

std::int64_t ExactConstant(Generator& gen, const frontend::Expression& e, std::int32_t v) {
  if (v >= 0) return v;
  const std::optional<std::int64_t> exact = gen.TryEvalValue(&e);
  // The folded value is used only when its pattern matches v. Otherwise the pattern itself is
  // returned.
  return exact && PatternOf(*exact) == v ? *exact : v;
}

ir::ValPtr HeldWide(Generator& gen, const frontend::Expression& e, const ir::ValPtr& v) {
  // v must be a Constant, which TypedWide checks before calling.
  if (ExactConstant(gen, e, ir::As<ir::Constant>(v)->Value) < kWideFloor) return v;
  ir::ValPtr held = gen.MakeTemp(ir::DataType::UINT32);
  gen.Emit(ir::Make<ir::Copy>(v, held));
  return held;
}

} // namespace tevko::irgen

// Value ranges of integer operands and the result types they choose: the
// range of a type, of an operand, of an operator's result, and the widening
// by one tier when a result may not fit.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/ValueRanges.h"

namespace tevko::irgen {

using ir::DataType;

ValueRange RangeOfType(DataType t) {
  switch (t) {
    case DataType::UINT8: return {0, 255};
    case DataType::INT8: return {-128, 127};
    case DataType::UINT16: return {0, 65535};
    case DataType::INT16: return {-32768, 32767};
    case DataType::UINT32: return {0, 4294967295LL};
    default: return {-2147483648LL, 2147483647LL};
  }
}

ValueRange ValueRanges::ValRange(const ir::ValPtr& v) const {
  if (!v) return RangeOfType(DataType::INT32);
  if (const auto* c = ir::As<ir::Constant>(v)) return {c->Value, c->Value};
  if (const auto* t = ir::As<ir::Temporary>(v)) {
    const ValueRange* found = Gen.Ranges().TempRanges.find(t->Name);
    return found != nullptr ? *found : RangeOfType(t->Type);
  }
  if (const auto* var = ir::As<ir::Variable>(v)) return RangeOfType(var->Type);
  return RangeOfType(DataType::INT32);
}

namespace {

ValueRange LeftShiftRange(ValueRange a, ValueRange b) {
  // A count outside 0..31 gives 0 (or raises): the shift's guard sees to
  // it, so a value is shifted by at most 31 places.
  const RangeInt low = std::max<RangeInt>(b.Min, 0);
  const RangeInt high = std::min<RangeInt>(b.Max, 31);
  if (low > high) return ValueRange{0, 0};
  const RangeInt least = static_cast<RangeInt>(1) << static_cast<int>(low);
  const RangeInt most = static_cast<RangeInt>(1) << static_cast<int>(high);
  ValueRange r{std::min(a.Min * least, a.Min * most), std::max(a.Max * least, a.Max * most)};
  if (b.Min < 0 || b.Max > 31) r = ValueRange{std::min<RangeInt>(r.Min, 0), std::max<RangeInt>(r.Max, 0)};
  return r;
}

} // namespace

std::optional<ValueRange> BinaryResultRange(frontend::BinaryOp op, ValueRange a,
                                                       ValueRange b) {
  switch (op) {
    case frontend::BinaryOp::Add: return ValueRange{a.Min + b.Min, a.Max + b.Max};
    case frontend::BinaryOp::Sub: return ValueRange{a.Min - b.Max, a.Max - b.Min};
    case frontend::BinaryOp::Mul: {
      const RangeInt p[] = {a.Min * b.Min, a.Min * b.Max, a.Max * b.Min, a.Max * b.Max};
      return ValueRange{*std::min_element(p, p + 4), *std::max_element(p, p + 4)};
    }
    case frontend::BinaryOp::LShift: return LeftShiftRange(a, b);
    default: return std::nullopt;
  }
}

DataType BumpTier(DataType t) {
  switch (t) {
    case DataType::UINT8: return DataType::UINT16;
    case DataType::INT8: return DataType::INT16;
    case DataType::UINT16: return DataType::UINT32;
    case DataType::INT16: return DataType::INT32;
    default: return t;
  }
}

DataType SignedTypeHolding(ValueRange r) {
  for (DataType t : {DataType::INT8, DataType::INT16})
    if (r.Within(RangeOfType(t))) return t;
  return DataType::INT32;
}

DataType NegationResultType(DataType operand, ValueRange range, bool complement) {
  if (!ir::DataTypeExtensions::IsInteger(operand)) return operand;
  const RangeInt shift = complement ? 1 : 0;
  const ValueRange result{-range.Max - shift, -range.Min - shift};
  if (result.Within(RangeOfType(operand))) return operand;
  // A signed operand overflows only at its minimum, whose negation Python
  // gives exactly (-(-128) is 128): the next signed type holds it; an
  // int32's keeps its type.
  if (operand == DataType::INT32) return operand;
  return SignedTypeHolding(result);
}

std::optional<DataType> MixedSignednessType(frontend::BinaryOp op, DataType left, ValueRange leftRange,
                                            bool leftConstant, DataType right, ValueRange rightRange,
                                            bool rightConstant) {
  // -1 signed, 1 unsigned, 0 neither (a constant of zero or more, a float).
  auto side = [](DataType t, ValueRange r, bool constant) {
    if (constant) return r.Min < 0 ? -1 : 0;
    if (!ir::DataTypeExtensions::IsInteger(t)) return 0;
    return ir::DataTypeExtensions::IsSigned(t) ? -1 : 1;
  };
  const int leftSide = side(left, leftRange, leftConstant);
  const int rightSide = side(right, rightRange, rightConstant);
  if (leftSide * rightSide >= 0) return std::nullopt;
  // A right shift stays between the shifted value and 0 (or -1): the
  // value's own type holds it, whatever the count's (a uint32 shifted by an
  // int8 count is no int32).
  if (op == frontend::BinaryOp::RShift && !leftConstant) return left;
  // Masking with a value of zero or more stays within that value's type.
  if (op == frontend::BinaryOp::BitAnd) return leftSide > 0 ? left : right;
  // A signed type holding both operands holds the result of the operators
  // that do not grow a value; a floor division may negate its dividend.
  ValueRange both{std::min(leftRange.Min, rightRange.Min), std::max(leftRange.Max, rightRange.Max)};
  if (op == frontend::BinaryOp::FloorDiv)
    both = {std::min(both.Min, -leftRange.Max), std::max(both.Max, -leftRange.Min)};
  const DataType type = SignedTypeHolding(both);
  // A shift by a run-time count grows the value as an unknown product does.
  return op == frontend::BinaryOp::LShift ? BumpTier(type) : type;
}

std::optional<ValueRange> UnrangedResultRange(frontend::BinaryOp op, ValueRange a, ValueRange b) {
  const auto hull = [](ValueRange x, ValueRange y) {
    return ValueRange{std::min(x.Min, y.Min), std::max(x.Max, y.Max)};
  };
  // The bits of two values: every value of [0, 2^k) or [-2^k, 2^k) combines
  // with another of the same span into that span.
  const auto bits = [](ValueRange x, ValueRange y) {
    RangeInt span = 1;
    while (span <= std::max(x.Max, y.Max) || -span > std::min(x.Min, y.Min)) span *= 2;
    return std::min(x.Min, y.Min) < 0 ? ValueRange{-span, span - 1} : ValueRange{0, span - 1};
  };
  switch (op) {
    case frontend::BinaryOp::BitAnd:
      // Masking with a value of zero or more gives at most that value.
      if (a.Min >= 0 && b.Min >= 0) return ValueRange{0, std::min(a.Max, b.Max)};
      if (a.Min >= 0) return ValueRange{0, a.Max};
      if (b.Min >= 0) return ValueRange{0, b.Max};
      return bits(a, b);
    case frontend::BinaryOp::BitOr:
    case frontend::BinaryOp::BitXor: return bits(a, b);
    case frontend::BinaryOp::RShift: {
      // Shifting by at least s divides by at least 2^s (rounding down); a
      // count past 31 may be taken modulo 32 by the device, so only counts
      // known to lie in 0..31 narrow the range.
      const RangeInt s = b.Min >= 0 && b.Max <= 31 ? b.Min : 0;
      return hull(ValueRange{a.Min >> s, a.Max >> s}, ValueRange{0, 0});
    }
    case frontend::BinaryOp::FloorDiv: {
      if (b.Min >= 0) return hull(a, ValueRange{0, 0});
      const RangeInt m = std::max(a.Max, -a.Min);
      return ValueRange{-m, m};
    }
    case frontend::BinaryOp::Mod:
      // The result takes the divisor's sign and is smaller than it.
      // (A zero divisor raises.)
      if (b.Min >= 0) return ValueRange{0, std::max<RangeInt>(b.Max - 1, 0)};
      if (b.Max <= 0) return ValueRange{std::min<RangeInt>(b.Min + 1, 0), 0};
      return ValueRange{b.Min + 1, b.Max - 1};
    default: return std::nullopt;
  }
}

DataType WidenToHold(DataType type, ValueRange needed) {
  if (!ir::DataTypeExtensions::IsInteger(type) || needed.Within(RangeOfType(type))) return type;
  for (DataType t : {DataType::UINT8, DataType::INT8, DataType::UINT16, DataType::INT16, DataType::UINT32,
                     DataType::INT32})
    if (ir::DataTypeExtensions::SizeOf(t) >= ir::DataTypeExtensions::SizeOf(type) &&
        needed.Within(RangeOfType(t)))
      return t;
  return type;
}

DataType IntegerResultType(DataType left, DataType right, bool leftConstant,
                                      bool rightConstant) {
  const std::int32_t sl = ir::DataTypeExtensions::SizeOf(left);
  const std::int32_t sr = ir::DataTypeExtensions::SizeOf(right);
  if (sl == sr) return leftConstant && !rightConstant ? right : left;
  return sl > sr ? left : right;
}

std::int32_t WrappingPower(std::int32_t a, std::int32_t n) {
  std::uint32_t result = 1;
  std::uint32_t base = static_cast<std::uint32_t>(a);
  for (std::uint32_t e = static_cast<std::uint32_t>(n); e != 0; e >>= 1) {
    if (e & 1u) result *= base;
    base *= base;
  }
  return static_cast<std::int32_t>(result);
}

} // namespace tevko::irgen

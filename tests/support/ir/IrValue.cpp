/*
 * Implements IrValue's equality and text, Python's float repr, and the numeric conversions for
 * stores and bit casts. ConvertForStore and Reinterpret both end with ir::NarrowTo for integer
 * types. They differ in how a float becomes an integer: ConvertForStore truncates its value, and
 * Reinterpret takes its bit pattern.
 */
#include "support/ir/IrValue.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ir/ConstantFolding.h"

namespace tevko::testing {

bool operator==(const IrValue& a, const IrValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
  case IrValue::Kind::Int: return a.bits == b.bits;
  case IrValue::Kind::Float:
    // Because floats compare by bit pattern, 0.0 and -0.0 are unequal, while the isnan clause
    // makes NaNs with different payloads equal.
    return std::bit_cast<std::uint32_t>(a.real) == std::bit_cast<std::uint32_t>(b.real) ||
           (std::isnan(a.real) && std::isnan(b.real));
  case IrValue::Kind::None: return true;
  }
  return false;
}

std::string IrValue::ToText() const {
  switch (kind) {
  case Kind::Int: {
    char buffer[16];
    // 16 bytes hold the longest int32 text, "-2147483648" (11 characters).
    auto end = std::to_chars(buffer, buffer + sizeof buffer, bits).ptr;
    return std::string(buffer, end);
  }
  case Kind::Float: return PythonFloatRepr(static_cast<double>(real));
  case Kind::None: return "None";
  }
  return "?";
}

std::string PythonFloatRepr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // The shortest digits that read back as the same double, as Python uses.
  char buffer[64];
  // Scientific to_chars without a precision gives the shortest round-trip digits; for example, 2.5
  // becomes "2.5e+00".
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string text(buffer, end);
  std::string sign;
  if (text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  const std::size_t e = text.find('e');
  std::string digits = text.substr(0, e);
  // For "2.5e+00", digits become "25", exponent 0 and decimalPoint 1.
  if (digits.size() > 1) digits.erase(1, 1); // the '.'
  const int exponent = std::atoi(text.c_str() + e + 1);
  const int decimalPoint = exponent + 1; // digits before the point
  const int count = static_cast<int>(digits.size());

  // repr switches to exponent form outside 1e-4 <= |x| < 1e16.
  if (decimalPoint <= -4 || decimalPoint > 16) {
    std::string out = sign + digits.substr(0, 1);
    if (count > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += "0";
    out += std::to_string(magnitude);
    return out;
  }
  // 0.001 ("1e-03") has decimalPoint -2 and gives "0.001".
  if (decimalPoint <= 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-decimalPoint), '0') + digits;
  // 3.0 (digits "3", decimalPoint 1) gives "3.0"; 1e15 pads to "1000000000000000.0".
  if (decimalPoint >= count)
    return sign + digits + std::string(static_cast<std::size_t>(decimalPoint - count), '0') + ".0";
  return sign + digits.substr(0, static_cast<std::size_t>(decimalPoint)) + "." +
         digits.substr(static_cast<std::size_t>(decimalPoint));
}

std::int32_t TruncateFloat(float value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(static_cast<double>(value));
  if (t < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  // -1 is the all-ones 32-bit pattern, that is, 2^32 - 1 read as signed.
  if (t > 4294967295.0) return -1;
  // In range of int64; the conversion to 32 bits wraps (C++20).
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t)));
}

float IntToFloat(const IrValue& value) {
  // Bits -1 typed UINT32 convert as 4294967295, which rounds to 4294967296.0f; untyped, they give
  // -1.0f.
  if (value.type == ir::DataType::UINT32) return static_cast<float>(static_cast<std::uint32_t>(value.bits));
  return static_cast<float>(value.bits);
}

IrValue ConvertForStore(const IrValue& value, ir::DataType t) {
  if (value.IsNone()) return value;
  if (t == ir::DataType::FLOAT) return value.IsFloat() ? value : IrValue::Float(IntToFloat(value));
  const std::int32_t bits = value.IsFloat() ? TruncateFloat(value.real) : value.bits;
  return IrValue::Int(ir::NarrowTo(t, bits), t);
}

IrValue Reinterpret(const IrValue& value, ir::DataType t) {
  if (value.IsNone()) return value;
  // Unlike ConvertForStore, a Float keeps its raw bits here, so 1.0f becomes 0x3F800000 before
  // narrowing.
  const std::int32_t bits = value.IsFloat() ? std::bit_cast<std::int32_t>(value.real) : value.bits;
  if (t == ir::DataType::FLOAT) return IrValue::Float(std::bit_cast<float>(bits));
  return IrValue::Int(ir::NarrowTo(t, bits), t);
}

} // namespace tevko::testing

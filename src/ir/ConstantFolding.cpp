/*
 * Evaluates IR operators on 32-bit constants. Arithmetic goes through uint32_t so that it wraps
 * instead of overflowing, and each division operator rounds its own way. FoldBinary and FoldUnary
 * narrow the 32-bit result to the destination type. EvaluateJump decides branches on constants,
 * and CopyChangesRepresentation compares the size, signedness and float-ness of two values' types.
 */
#include "ir/ConstantFolding.h"

#include <limits>

namespace tevko::ir {

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Conversions from uint32_t to int32_t are modular since C++20.
std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }

} // namespace

std::optional<std::int32_t> EvaluateBinary(BinaryOp op, std::int32_t a, std::int32_t b) {
  switch (op) {
  // Unsigned arithmetic wraps modulo 2^32, so Add of 2147483647 and 1 gives -2147483648.
  case BinaryOp::Add: return Wrap(U(a) + U(b));
  case BinaryOp::Sub: return Wrap(U(a) - U(b));
  case BinaryOp::Mul: return Wrap(U(a) * U(b));
  case BinaryOp::Div:
  case BinaryOp::FloorDiv:
  case BinaryOp::Mod: {
    if (b == 0) return std::nullopt;
    // The only quotient that does not fit; native division would trap.
    if (a == kMin && b == -1) return op == BinaryOp::Mod ? 0 : kMin;
    std::int32_t q = a / b;
    std::int32_t r = a % b;
    // Native division truncates. When the remainder is nonzero and its sign differs from the
    // divisor's, the floor quotient is one lower and the modulo adds b. For -7 and 2: q = -3 and r
    // = -1, so FloorDiv gives -4 and Mod gives 1.
    const bool signsDiffer = (r < 0) != (b < 0);
    if (op == BinaryOp::Div) return q;
    if (op == BinaryOp::FloorDiv) return r != 0 && signsDiffer ? q - 1 : q;
    return r != 0 && signsDiffer ? r + b : r;
  }
  case BinaryOp::Equal: return a == b ? 1 : 0;
  case BinaryOp::NotEqual: return a != b ? 1 : 0;
  case BinaryOp::LessThan: return a < b ? 1 : 0;
  case BinaryOp::LessEqual: return a <= b ? 1 : 0;
  case BinaryOp::GreaterThan: return a > b ? 1 : 0;
  case BinaryOp::GreaterEqual: return a >= b ? 1 : 0;
  case BinaryOp::BitAnd: return a & b;
  case BinaryOp::BitOr: return a | b;
  case BinaryOp::BitXor: return a ^ b;
  // Shifting the unsigned value lets bits past bit 31 drop off with defined behaviour. Masking the
  // count makes 33 shift by 1.
  case BinaryOp::LShift: return Wrap(U(a) << (U(b) & 31u));
  case BinaryOp::RShift: return a >> (U(b) & 31u); // arithmetic since C++20
  }
  // Reached only for an op outside the enumeration.
  return 0;
}

std::int32_t EvaluateUnary(UnaryOp op, std::int32_t a) {
  switch (op) {
  case UnaryOp::Not: return a == 0 ? 1 : 0;
  case UnaryOp::Neg: return Wrap(0u - U(a));
  case UnaryOp::BitNot: return ~a;
  }
  return a;
}

std::int32_t NarrowTo(DataType t, std::int32_t value) {
  switch (t) {
  case DataType::UINT8: return value & 0xFF;
  // The cast sign-extends the low byte: 0x1FF keeps 0xFF, which INT8 reads as -1, while UINT8
  // gives 255.
  case DataType::INT8: return static_cast<std::int8_t>(U(value) & 0xFFu);
  case DataType::UINT16: return value & 0xFFFF;
  case DataType::INT16: return static_cast<std::int16_t>(U(value) & 0xFFFFu);
  default: return value;
  }
}

std::optional<std::int32_t> FoldBinary(BinaryOp op, std::int32_t a, std::int32_t b, DataType dst) {
  auto r = EvaluateBinary(op, a, b);
  // Only division or modulo by zero yields nothing; narrowing cannot fail.
  if (!r) return std::nullopt;
  return NarrowTo(dst, *r);
}

std::int32_t FoldUnary(UnaryOp op, std::int32_t a, DataType dst) {
  return NarrowTo(dst, EvaluateUnary(op, a));
}

std::optional<bool> EvaluateJump(InstrKind kind, std::int32_t a, std::int32_t b) {
  switch (kind) {
  case InstrKind::JumpIfZero: return a == 0;
  case InstrKind::JumpIfNotZero: return a != 0;
  case InstrKind::JumpIfEqual: return a == b;
  case InstrKind::JumpIfNotEqual: return a != b;
  case InstrKind::JumpIfLessThan: return a < b;
  case InstrKind::JumpIfLessOrEqual: return a <= b;
  case InstrKind::JumpIfGreaterThan: return a > b;
  case InstrKind::JumpIfGreaterOrEqual: return a >= b;
  default: return std::nullopt;
  }
}

bool CopyChangesRepresentation(const Val& src, const Val& dst) {
  const DataType s = TypeOf(src);
  const DataType d = TypeOf(dst);
  // An UNKNOWN type on either side counts as no change.
  if (s == DataType::UNKNOWN || d == DataType::UNKNOWN) return false;
  if ((s == DataType::FLOAT) != (d == DataType::FLOAT)) return true;
  // Here both are integers, or both are FLOAT. INT16 to UINT16 changes the representation; FLOAT
  // to FLOAT does not, since size and signedness match.
  return DataTypeExtensions::SizeOf(s) != DataTypeExtensions::SizeOf(d) ||
         DataTypeExtensions::IsSigned(s) != DataTypeExtensions::IsSigned(d);
}

} // namespace tevko::ir

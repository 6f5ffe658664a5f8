// Values of the test-only IR interpreter: a 32-bit integer, a 32-bit float
// (the target's FLOAT) or "no value" (NoneVal), with the conversions the IR
// gives Copy, Bitcast and stores into typed storage.
#pragma once

#include <cstdint>
#include <string>

#include "ir/DataType.h"

namespace tevko::testing {

struct IrValue {
  enum class Kind : std::uint8_t { Int, Float, None };

  Kind kind = Kind::Int;
  // Int: the value's 32 bits (already brought to the type it was stored at).
  std::int32_t bits = 0;
  // Float: the value.
  float real = 0.0f;
  // The type of the operand the value was read through (UNKNOWN for
  // constants); decides whether an Int converts to float as signed or as
  // unsigned 32 bits. Not part of equality.
  ir::DataType type = ir::DataType::UNKNOWN;

  static IrValue Int(std::int32_t v, ir::DataType t = ir::DataType::UNKNOWN) {
    return IrValue{Kind::Int, v, 0.0f, t};
  }
  static IrValue Float(float v) { return IrValue{Kind::Float, 0, v, ir::DataType::FLOAT}; }
  static IrValue None() { return IrValue{Kind::None, 0, 0.0f, ir::DataType::VOID}; }

  bool IsInt() const { return kind == Kind::Int; }
  bool IsFloat() const { return kind == Kind::Float; }
  bool IsNone() const { return kind == Kind::None; }

  // Integers by their 32 bits; floats by bit pattern, every NaN equal to
  // every NaN; None equals None.
  friend bool operator==(const IrValue& a, const IrValue& b);

  // "7", "-3", "2.5" (Python's repr of the float), "None". Integers print as
  // signed 32-bit values whatever their type, so a run that passes a
  // constant and one that passes a typed variable print alike.
  std::string ToText() const;
};

// Python's repr() of a double ("2.5", "3.0", "1e-05", "1e+16", "inf", "nan").
std::string PythonFloatRepr(double value);

// Float to integer by truncation toward zero, kept as 32 bits: values from
// -2^31 up to 2^32 wrap into the 32 bits (so -1.5 is -1, which a UINT8
// destination then reads as 255); below that the result saturates to
// -2^31, above it to 2^32 - 1; NaN gives 0.
std::int32_t TruncateFloat(float value);

// An integer value as a float: an Int read as UINT32 converts unsigned.
float IntToFloat(const IrValue& value);

// The value converted for storage of type t, as a Copy into a t destination
// does: FLOAT storage gets a Float, every other type an Int narrowed to t
// (a Float truncated first). None stays None.
IrValue ConvertForStore(const IrValue& value, ir::DataType t);

// The value's bit pattern read as type t, as Bitcast does: a Float's 32 bits
// as an integer, an integer's 32 bits as a float; then narrowed to t.
IrValue Reinterpret(const IrValue& value, ir::DataType t);

} // namespace tevko::testing

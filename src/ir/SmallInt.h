// A 32-bit integer kept in two bytes where it is small (an array's element
// count in an array access), so that the access fits the instruction slot
// (Instr.h). A value from 0 to 32767 is held as itself; any other is kept
// once in the thread's table of large values and held as its place there.
// It reads as the std::int32_t it holds; the member visitors of
// instructions hand out that integer.
#pragma once

#include <cstdint>

namespace tevko::ir {

class SmallInt {
public:
  SmallInt() = default;
  SmallInt(std::int32_t value) // NOLINT: an integer converts to its small form
      : bits_(value >= 0 && value < kLarge ? static_cast<std::uint16_t>(value) : Place(value)) {}

  std::int32_t Get() const { return (bits_ & kLarge) == 0 ? bits_ : LargeAt(bits_ & (kLarge - 1)); }
  operator std::int32_t() const { return Get(); } // NOLINT: reads as the integer it holds

  friend bool operator==(const SmallInt& a, const SmallInt& b) { return a.bits_ == b.bits_; }

private:
  static constexpr std::uint16_t kLarge = 0x8000;

  // kLarge with the place of `value` in the table of large values, entered now if need be.
  static std::uint16_t Place(std::int32_t value);
  static std::int32_t LargeAt(std::uint16_t place);

  std::uint16_t bits_ = 0;
};

} // namespace tevko::ir

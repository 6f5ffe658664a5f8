// A closed range of values an integer operand can hold. The bounds are
// 128-bit so that the ranges of two 32-bit operands combine exactly: the
// product of two UINT32 ranges, or a UINT32 shifted by 31, still fits.
#pragma once

#include <cstdint>

namespace tevko::irgen {

__extension__ typedef __int128 RangeInt;

struct ValueRange {
  RangeInt Min = 0;
  RangeInt Max = 0;

  bool Within(const ValueRange& outer) const { return Min >= outer.Min && Max <= outer.Max; }
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

} // namespace tevko::irgen

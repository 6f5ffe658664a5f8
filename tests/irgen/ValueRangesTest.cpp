/*
 * Tests the integer range arithmetic used to type values. RangeOfType gives the span of each
 * DataType, and BinaryResultRange and UnrangedResultRange bound an operator's result from its
 * operands' ranges. WidenToHold and BumpTier pick wider types, IntegerResultType picks an
 * operation's type, and WrappingPower raises to a power with 32-bit wraparound. The range checks
 * compare the bounds with results worked out directly for sampled or all operand values, so a
 * bound too narrow fails at the first value outside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "irgen/Generator.h"

using tevko::frontend::BinaryOp;
using tevko::ir::DataType;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::RangeInt;
using tevko::irgen::ValueRange;

namespace {

// The largest UINT32 value, 2^32 - 1.
constexpr std::int64_t kU32Max = 4294967295LL;

// FLOAT is given the INT32 span.
TEST(ValueRangesTest, RangesOfTypes) {
  const std::pair<DataType, ValueRange> cases[] = {
      {DataType::UINT8, {0, 255}},           {DataType::INT8, {-128, 127}},
      {DataType::UINT16, {0, 65535}},        {DataType::INT16, {-32768, 32767}},
      {DataType::UINT32, {0, kU32Max}},      {DataType::INT32, {-2147483648LL, 2147483647LL}},
      {DataType::FLOAT, {-2147483648LL, 2147483647LL}},
  };
  for (const auto& [type, range] : cases) EXPECT_TRUE(tevko::irgen::RangeOfType(type) == range) << static_cast<int>(type);
}

TEST(ValueRangesTest, ResultRangesAreExactAtTheUint32Limits) {
  const ValueRange u8{0, 255};
  const ValueRange u32{0, kU32Max};
  const ValueRange s8{-128, 127};
  struct Case {
    BinaryOp op;
    ValueRange a, b;
    std::optional<ValueRange> expected;
  };
  // The product of two UINT32 maxima, computed in RangeInt rather than in the int64 type of
  // kU32Max.
  const RangeInt big = static_cast<RangeInt>(kU32Max) * kU32Max;
  // Add and Sub combine the operands' ends: 0..255 minus 0..255 spans 0 - 255 = -255 up to 255 - 0
  // = 255; a shift of s8 by exactly 2 multiplies both ends by 4, giving -512..508; BitAnd and
  // FloorDiv get no range from this function.
  const Case cases[] = {
      {BinaryOp::Add, u8, u8, ValueRange{0, 510}},
      {BinaryOp::Sub, u8, u8, ValueRange{-255, 255}},
      {BinaryOp::Mul, s8, u8, ValueRange{-128 * 255, 127 * 255}},
      {BinaryOp::Add, u32, u32, ValueRange{0, 2 * static_cast<RangeInt>(kU32Max)}},
      // Neither overflows 64 bits nor wraps.
      {BinaryOp::Mul, u32, u32, ValueRange{0, big}},
      {BinaryOp::LShift, u32, ValueRange{31, 31}, ValueRange{0, static_cast<RangeInt>(kU32Max) << 31}},
      {BinaryOp::LShift, s8, ValueRange{2, 2}, ValueRange{-512, 508}},
      {BinaryOp::BitAnd, u8, u8, std::nullopt},
      {BinaryOp::FloorDiv, u8, u8, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = tevko::irgen::BinaryResultRange(c.op, c.a, c.b);
    // A case expecting no range must get none, and one expecting a range must get one, before any
    // bounds are compared.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << static_cast<int>(c.op);
    if (got) {
      EXPECT_TRUE(*got == *c.expected) << static_cast<int>(c.op);
    }
  }
  // A UINT32 product does not fit UINT32: the result widens no further.
  EXPECT_FALSE(tevko::irgen::BinaryResultRange(BinaryOp::Mul, u32, u32)->Within(tevko::irgen::RangeOfType(DataType::UINT32)));
}

// A left shift by a count the program computes: every result lies in the
// range, where a count of 32 or more gives 0 (the shift's guard) and a
// negative one raises; a count known to stay in 0..31 keeps the range tight.
TEST(ValueRangesTest, LeftShiftRangesHoldEveryGuardedResult) {
  // Values include single points, a negative constant, zero and the whole UINT32 span; counts
  // cover ranges inside 0..31, ranges that cross 32, ranges entirely at or above 32 and entirely
  // negative ones.
  const ValueRange values[] = {{0, 255}, {-128, 127}, {-45, -45}, {3, 3}, {0, 0}, {0, kU32Max}};
  const ValueRange counts[] = {{0, 7}, {2, 2}, {0, 255}, {-128, 127}, {31, 40}, {32, 40}, {-9, -1}};
  for (const ValueRange& a : values)
    for (const ValueRange& b : counts) {
      const std::optional<ValueRange> r = tevko::irgen::BinaryResultRange(BinaryOp::LShift, a, b);
      ASSERT_TRUE(r.has_value());
      // Only the ends, half the minimum and zero are tried for x; for a fixed count x * 2^y is
      // monotone in x, so the ends give the extremes.
      for (const RangeInt x : {a.Min, a.Max, a.Min / 2, RangeInt{0}})
        for (auto y = static_cast<std::int64_t>(b.Min); y <= b.Max; ++y) {
          // A negative count raises instead of giving a value, and a sample outside a's range,
          // such as 0 or a.Min / 2 for {3, 3} or {-45, -45}, is not a possible operand.
          if (y < 0 || x < a.Min || x > a.Max) continue;
          // Models the guard: a count of 32 or more yields 0, otherwise the exact product, e.g.
          // 255 with count 3 gives 2040.
          const RangeInt v = y >= 32 ? 0 : x * (static_cast<RangeInt>(1) << y);
          ASSERT_TRUE(v >= r->Min && v <= r->Max) << static_cast<std::int64_t>(x) << " << " << y;
        }
    }
  // With the count known to lie in 0..3 the bound is 255 << 3 = 2040, not the bound for any count.
  EXPECT_TRUE(*tevko::irgen::BinaryResultRange(BinaryOp::LShift, ValueRange{0, 255}, ValueRange{0, 3}) == (ValueRange{0, 2040}));
  // Counts all at or above 32 can only give 0.
  EXPECT_TRUE(*tevko::irgen::BinaryResultRange(BinaryOp::LShift, ValueRange{0, 255}, ValueRange{32, 40}) == (ValueRange{0, 0}));
  // For -2..1 shifted by 0..255 the counts that still shift stop at 31, so the ends are -2 << 31 =
  // -2^32 and 1 << 31.
  EXPECT_TRUE(*tevko::irgen::BinaryResultRange(BinaryOp::LShift, ValueRange{-2, 1}, ValueRange{0, 255}) ==
              (ValueRange{-(RangeInt{1} << 32), RangeInt{1} << 31}));
}

// Every result Python gives for operands of the ranges lies in the range
// the rule gives: a loop counter is typed by it.
TEST(ValueRangesTest, UnrangedResultRangesHoldEveryResult) {
  // Ranges mix signs, single values, zero and small spans; each pair is checked for each operator
  // by trying every operand value.
  const ValueRange ranges[] = {{0, 7},    {0, 255},   {-128, 127}, {-45, -45}, {200, 200},
                               {-3, 5},   {1, 9},     {-9, -1},    {0, 0},     {128, 129}};
  // Python floors the quotient while C++ truncates toward zero: for -7 // 2 the truncated -3
  // leaves a remainder and the signs differ, so it becomes -4.
  auto floorDiv = [](std::int64_t x, std::int64_t y) {
    std::int64_t q = x / y;
    if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
    return q;
  };
  const BinaryOp ops[] = {BinaryOp::BitAnd, BinaryOp::BitOr, BinaryOp::BitXor,
                          BinaryOp::RShift, BinaryOp::FloorDiv, BinaryOp::Mod};
  for (BinaryOp op : ops)
    for (const ValueRange& a : ranges)
      for (const ValueRange& b : ranges) {
        const std::optional<ValueRange> r = tevko::irgen::UnrangedResultRange(op, a, b);
        ASSERT_TRUE(r.has_value());
        for (auto x = static_cast<std::int64_t>(a.Min); x <= a.Max; ++x)
          for (auto y = static_cast<std::int64_t>(b.Min); y <= b.Max; ++y) {
            std::int64_t v = 0;
            switch (op) {
              case BinaryOp::BitAnd: v = x & y; break;
              case BinaryOp::BitOr: v = x | y; break;
              case BinaryOp::BitXor: v = x ^ y; break;
              case BinaryOp::RShift:
                // Python raises on a negative shift count, so such pairs give no value to check.
                if (y < 0) continue;
                // Clamping to 63 keeps the C++ shift defined; an int64 shifted by 63 already gives
                // 0 or -1, as any larger count would.
                v = x >> std::min<std::int64_t>(y, 63);
                break;
              case BinaryOp::FloorDiv:
                // Division by zero raises and has no result.
                if (y == 0) continue;
                v = floorDiv(x, y);
                break;
              default:
                if (y == 0) continue;
                // Python's modulo takes the divisor's sign: -7 % 2 is -7 - (-4 * 2) = 1.
                v = x - floorDiv(x, y) * y;
                break;
            }
            ASSERT_TRUE(v >= r->Min && v <= r->Max)
                << static_cast<int>(op) << ": " << x << ", " << y << " gives " << v;
          }
      }
  // UnrangedResultRange gives no range for Add.
  EXPECT_FALSE(tevko::irgen::UnrangedResultRange(BinaryOp::Add, ranges[0], ranges[0]).has_value());
}

TEST(ValueRangesTest, WideningToHoldARange) {
  struct Case {
    DataType type;
    ValueRange needed;
    DataType expected;
  };
  // INT8 needing 0..200 becomes UINT8 of the same size, while -45..129 fits neither 8-bit type and
  // becomes INT16; UINT32 asked to hold -1 stays UINT32, and FLOAT is kept.
  const Case cases[] = {
      {DataType::UINT8, {0, 10}, DataType::UINT8},      {DataType::INT8, {0, 200}, DataType::UINT8},
      {DataType::INT8, {-45, 129}, DataType::INT16},    {DataType::UINT16, {-12, 461}, DataType::INT16},
      {DataType::UINT16, {0, 70000}, DataType::UINT32}, {DataType::UINT32, {-1, kU32Max}, DataType::UINT32},
      {DataType::FLOAT, {-1, 1}, DataType::FLOAT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tevko::irgen::WidenToHold(c.type, c.needed), c.expected) << static_cast<int>(c.type);
}

TEST(ValueRangesTest, TiersAndResultTypes) {
  const std::pair<DataType, DataType> bumps[] = {
      {DataType::UINT8, DataType::UINT16}, {DataType::INT8, DataType::INT16},   {DataType::UINT16, DataType::UINT32},
      {DataType::INT16, DataType::INT32},  {DataType::UINT32, DataType::UINT32}, {DataType::INT32, DataType::INT32},
      {DataType::FLOAT, DataType::FLOAT},
  };
  // BumpTier moves an 8- or 16-bit type to the next size with the same sign; 32-bit types and
  // FLOAT stay.
  for (const auto& [from, to] : bumps) EXPECT_EQ(tevko::irgen::BumpTier(from), to);
  // Not the promoted type: UINT8 op INT8 stays UINT8; a constant on the left
  // gives way to the other operand's type of the same size.
  EXPECT_EQ(tevko::irgen::IntegerResultType(DataType::UINT8, DataType::INT8, false, false), DataType::UINT8);
  // With the third flag set the left operand is the constant, so the result takes INT8 from the
  // right.
  EXPECT_EQ(tevko::irgen::IntegerResultType(DataType::UINT8, DataType::INT8, true, false), DataType::INT8);
  // With both flags set the result stays UINT8.
  EXPECT_EQ(tevko::irgen::IntegerResultType(DataType::UINT8, DataType::INT8, true, true), DataType::UINT8);
  // A larger right type wins: UINT8 with INT16 gives INT16.
  EXPECT_EQ(tevko::irgen::IntegerResultType(DataType::UINT8, DataType::INT16, false, false), DataType::INT16);
  EXPECT_EQ(tevko::irgen::IntegerResultType(DataType::UINT32, DataType::INT16, false, true), DataType::UINT32);
}

TEST(ValueRangesTest, PowersWrapAndTakeLogarithmicTime) {
  // WrappingPower works in 32 bits: 2^31 lands on INT32_MIN and 2^32 wraps to 0.
  EXPECT_EQ(tevko::irgen::WrappingPower(2, 10), 1024);
  EXPECT_EQ(tevko::irgen::WrappingPower(7, 0), 1);
  EXPECT_EQ(tevko::irgen::WrappingPower(-3, 3), -27);
  EXPECT_EQ(tevko::irgen::WrappingPower(2, 31), INT32_MIN);
  EXPECT_EQ(tevko::irgen::WrappingPower(2, 32), 0);
  // The same value as two billion multiplications, computed at once.
  std::uint32_t expected = 1;
  std::uint32_t base = 3;
  // Square-and-multiply in uint32, where overflow wraps by definition: each set bit of the
  // exponent, lowest first, multiplies in the current square, so 2000000000 takes 31 steps.
  for (std::uint32_t e = 2000000000u; e != 0; e >>= 1, base *= base) {
    if (e & 1u) expected *= base;
  }
  // The unsigned result is read as the signed 32-bit value WrappingPower returns.
  EXPECT_EQ(tevko::irgen::WrappingPower(3, 2000000000), static_cast<std::int32_t>(expected));
  EXPECT_EQ(tevko::irgen::WrappingPower(3, 4), 81);
}

} // namespace

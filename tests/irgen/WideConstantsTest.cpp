/*
 * Checks ExactBinary, which folds a shift or power of two 64-bit constants into an exact value and
 * gives none for cases with no value, such as negative shift counts, negative exponents or powers
 * beyond 64 bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "irgen/WideConstants.h"

namespace {

using tevko::frontend::BinaryOp;
using tevko::irgen::ExactBinary;

// Python's values of shifts and powers of constants, and none where the
// value leaves 64 bits or Python raises.
TEST(WideConstantsTest, ShiftsAndPowersAreExact) {
  struct Case {
    BinaryOp Op;
    std::int64_t X, Y;
    std::optional<std::int64_t> Expected;
  };
  const std::int64_t kMin64 = INT64_MIN;
  // Right shifts keep the sign, so -7 >> 40 is -1 and 7 >> 40 is 0; (-2)^63 is exactly INT64_MIN
  // while 2^63 is one past INT64_MAX; bases 0, 1 and -1 give results for any exponent, with 0^0 =
  // 1.
  const Case cases[] = {
      {BinaryOp::LShift, 1, 31, std::int64_t{1} << 31},
      {BinaryOp::LShift, 3, 31, std::int64_t{3} << 31},
      {BinaryOp::LShift, 1, 32, std::nullopt},
      {BinaryOp::LShift, 0, 100, 0},
      {BinaryOp::LShift, 1, -1, std::nullopt},
      {BinaryOp::RShift, -7, 40, -1},
      {BinaryOp::RShift, 7, 40, 0},
      {BinaryOp::RShift, 4294967295, 31, 1},
      {BinaryOp::RShift, 7, -1, std::nullopt},
      {BinaryOp::Pow, 2, 31, std::int64_t{1} << 31},
      {BinaryOp::Pow, 3, 20, 3486784401},
      {BinaryOp::Pow, -3, 5, -243},
      {BinaryOp::Pow, -2, 63, kMin64},
      {BinaryOp::Pow, 2, 63, std::nullopt},
      {BinaryOp::Pow, 65535, 4294967295, std::nullopt},
      {BinaryOp::Pow, 0, 0, 1},
      {BinaryOp::Pow, 0, 5, 0},
      {BinaryOp::Pow, 1, 4294967295, 1},
      {BinaryOp::Pow, -1, 4294967295, -1},
      {BinaryOp::Pow, -1, 2000000000, 1},
      {BinaryOp::Pow, 7, -1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExactBinary(c.Op, c.X, c.Y), c.Expected) << c.X << " op " << static_cast<int>(c.Op) << " " << c.Y;
}

} // namespace

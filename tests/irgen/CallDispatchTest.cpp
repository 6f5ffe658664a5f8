/*
 * Checks the generator's two float-to-int32 conversions on halves, NaN, infinities and
 * out-of-range values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "irgen/Generator.h"

using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;

namespace {

TEST(CallDispatchTest, FloatsBecomeIntegersWithoutUndefinedConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int32_t rounded, truncated;
  } cases[] = {
      {2.5, 2, 2},   {3.5, 4, 3},     {-2.5, -2, -2},  {-3.7, -4, -3}, {0.49, 0, 0},
      {nan, 0, 0},   {1e12, 2147483647, 2147483647}, {-1e12, -2147483647 - 1, -2147483647 - 1},
      {inf, 2147483647, 2147483647}, {-inf, -2147483647 - 1, -2147483647 - 1},
  };
  // Rounding sends halves to the even neighbour (2.5 to 2, 3.5 to 4), and truncation drops the
  // fraction. NaN gives 0, and anything beyond int32 saturates at its limits.
  for (const auto& c : cases) {
    EXPECT_EQ(tevko::irgen::RoundFloatToInt32(c.value), c.rounded) << c.value;
    EXPECT_EQ(tevko::irgen::TruncateFloatToInt32(c.value), c.truncated) << c.value;
  }
}

} // namespace

#include "irgen/CountedName.h"

#include <gtest/gtest.h>

#include <string>

using tevko::irgen::CountedName;

namespace {

// The digits are carried in place from one number to the next; a jump to
// any other number spells it afresh. Each step is checked against the
// plain decimal text.
TEST(CountedNameTest, SpellsEveryNumberAcrossCarriesAndJumps) {
  CountedName name("tmp_");
  for (int n = 0; n <= 1001; ++n) ASSERT_EQ(name.Of(n), std::string("tmp_").append(std::to_string(n))) << n;
  EXPECT_EQ(name.Of(1001), "tmp_1001"); // the same number again
  EXPECT_EQ(name.Of(7), "tmp_7");       // back to fewer digits
  EXPECT_EQ(name.Of(8), "tmp_8");
  EXPECT_EQ(name.Of(99999), "tmp_99999");
  EXPECT_EQ(name.Of(100000), "tmp_100000");
  EXPECT_EQ(name.Of(2147483647), "tmp_2147483647");
}

} // namespace

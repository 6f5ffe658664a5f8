/*
 * Tests NumberedNameIndex, built from a name prefix, a number and a polymorphic memory resource.
 * It answers the same Insert, Find and Assign calls as a plain name index. Names made of the
 * prefix and a decimal number, and names of any other shape, must all be stored and found with
 * their own values. The first test feeds the index a mix of such names; the second uses a small
 * constructor number.
 */
#include "opt/NumberedNameIndex.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <utility>

namespace tevko::opt {
namespace {

TEST(NumberedNameIndexTest, NamesOfEveryShapeAreFound) {
  std::pmr::monotonic_buffer_resource memory;
  NumberedNameIndex index("L_", 5000, &memory);
  EXPECT_EQ(index.Find("L_5"), NumberedNameIndex::kAbsent) << "an empty index";
  // The first number opens the direct range; the others fall inside it,
  // below it, far above it, or are not numbered names at all.
  const char* names[] = {"L_50", "L_51", "L_5049", "L_5050", "L_49", "L_7", "L_", "L_05", "L_x", "M_50", "end",
                         "L_12345678901", "L_0"};
  // L_05 has a leading zero, L_ no digits, L_x a letter, and M_50 and end another prefix. The
  // digits 12345678901 exceed the 32-bit range. Each must still be kept under its full spelling
  // with its own value.
  std::uint32_t value = 0;
  for (const char* name : names) {
    EXPECT_EQ(index.Insert(name, value), (std::pair<std::uint32_t, bool>{value, true})) << name;
    ++value;
  }
  value = 0;
  for (const char* name : names) EXPECT_EQ(index.Find(name), value++) << name;
  EXPECT_EQ(index.Insert("L_51", 99), (std::pair<std::uint32_t, bool>{1, false})) << "the first value stays";
  EXPECT_EQ(index.Find("L_52"), NumberedNameIndex::kAbsent) << "in range, never inserted";
  EXPECT_EQ(index.Find("L_9000"), NumberedNameIndex::kAbsent) << "out of range, never inserted";
  index.Assign("L_51", 40);
  index.Assign("end", 41);
  // L_60 was never inserted, so this Assign adds a numbered name rather than replacing one.
  index.Assign("L_60", 42);
  EXPECT_EQ(index.Find("L_51"), 40u);
  EXPECT_EQ(index.Find("end"), 41u);
  EXPECT_EQ(index.Find("L_60"), 42u);
}

TEST(NumberedNameIndexTest, ASmallIndexHashesEveryName) {
  std::pmr::monotonic_buffer_resource memory;
  // tmp_3, tmp_300 and the short name t must all be found with their values, however this small
  // index files them.
  NumberedNameIndex index("tmp_", 10, &memory);
  EXPECT_TRUE(index.Insert("tmp_3", 1).second);
  EXPECT_TRUE(index.Insert("tmp_300", 2).second);
  EXPECT_TRUE(index.Insert("t", 3).second);
  EXPECT_EQ(index.Find("tmp_3"), 1u);
  EXPECT_EQ(index.Find("tmp_300"), 2u);
  EXPECT_EQ(index.Find("t"), 3u);
  EXPECT_EQ(index.Find("tmp_4"), NumberedNameIndex::kAbsent);
}

} // namespace
} // namespace tevko::opt

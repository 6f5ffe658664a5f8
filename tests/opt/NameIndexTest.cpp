/*
 * Tests NameIndex, which maps names to 32-bit values; Find returns kAbsent for a name never
 * stored. Insert keeps the first value for a name and reports it with false on a repeat. Assign
 * adds a name or replaces its value, and size counts distinct names. The index must own a copy of
 * each name and keep every entry as it grows.
 */
#include "opt/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevko::opt {
namespace {

TEST(NameIndexTest, FindsWhatWasInserted) {
  NameIndex index;
  EXPECT_EQ(index.Find("tmp_0"), NameIndex::kAbsent) << "an empty index";
  EXPECT_EQ(index.Insert("tmp_0", 7), (std::pair<std::uint32_t, bool>{7, true}));
  EXPECT_EQ(index.Insert("tmp_0", 9), (std::pair<std::uint32_t, bool>{7, false})) << "the first value stays";
  EXPECT_EQ(index.Find("tmp_0"), 7u);
  EXPECT_EQ(index.Find("TMP_0"), NameIndex::kAbsent) << "names are case-sensitive";
  EXPECT_EQ(index.Insert("", 3), (std::pair<std::uint32_t, bool>{3, true})) << "the empty name is a name";
  EXPECT_EQ(index.Find(""), 3u);
  index.Assign("tmp_0", 11);
  EXPECT_EQ(index.Find("tmp_0"), 11u) << "Assign replaces";
  index.Assign("L_1", 4);
  EXPECT_EQ(index.Find("L_1"), 4u) << "Assign adds";
  // The three names are tmp_0, the empty name and L_1; the Assign of tmp_0 replaced a value rather
  // than adding an entry.
  EXPECT_EQ(index.size(), 3u);
}

TEST(NameIndexTest, KeepsItsOwnCopyOfEachName) {
  NameIndex index;
  {
    std::string name = "a long label name that lives on the heap";
    index.Insert(name, 1);
    // Overwriting the caller's string after Insert must not change the stored key, so the index
    // cannot keep a view into that buffer.
    name.assign(name.size(), 'x');
  }
  EXPECT_EQ(index.Find("a long label name that lives on the heap"), 1u);
}

TEST(NameIndexTest, GrowsWithoutLosingNames) {
  NameIndex index;
  const std::uint32_t n = 50000;
  // Each of these names is new, so every Insert reports true. Each is then found with its own
  // number, and the next number is absent.
  for (std::uint32_t k = 0; k < n; ++k) EXPECT_TRUE(index.Insert("L_" + std::to_string(k), k).second);
  EXPECT_EQ(index.size(), n);
  for (std::uint32_t k = 0; k < n; ++k) ASSERT_EQ(index.Find("L_" + std::to_string(k)), k) << k;
  EXPECT_EQ(index.Find("L_" + std::to_string(n)), NameIndex::kAbsent);
}

} // namespace
} // namespace tevko::opt

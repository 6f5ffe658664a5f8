#include "opt/NumberedNameIndex.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <utility>

namespace tevko::opt {
namespace {

TEST(NumberedNameIndexTest, NamesOfEveryShapeAreFound) {
  std::pmr::monotonic_buffer_resource memory;
  NumberedNameIndex index("L_", 100, &memory);
  EXPECT_EQ(index.Find("L_5"), NumberedNameIndex::kAbsent) << "an empty index";
  // The first number opens the direct range; the others fall inside it,
  // below it, far above it, or are not numbered names at all.
  const char* names[] = {"L_50", "L_51", "L_149", "L_150", "L_49", "L_7", "L_", "L_05", "L_x", "M_50", "end",
                         "L_12345678901", "L_0"};
  std::uint32_t value = 0;
  for (const char* name : names) {
    EXPECT_EQ(index.Insert(name, value), (std::pair<std::uint32_t, bool>{value, true})) << name;
    ++value;
  }
  value = 0;
  for (const char* name : names) EXPECT_EQ(index.Find(name), value++) << name;
  EXPECT_EQ(index.Insert("L_51", 99), (std::pair<std::uint32_t, bool>{1, false})) << "the first value stays";
  EXPECT_EQ(index.Find("L_52"), NumberedNameIndex::kAbsent) << "in range, never inserted";
  EXPECT_EQ(index.Find("L_500"), NumberedNameIndex::kAbsent) << "out of range, never inserted";
  index.Assign("L_51", 40);
  index.Assign("end", 41);
  index.Assign("L_60", 42);
  EXPECT_EQ(index.Find("L_51"), 40u);
  EXPECT_EQ(index.Find("end"), 41u);
  EXPECT_EQ(index.Find("L_60"), 42u);
}

} // namespace
} // namespace tevko::opt

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "irgen/UnorderedNameSet.h"

using tevko::irgen::UnorderedNameSet;

namespace {

// Inserts (new and repeated), erases (of present and absent names) and
// inserts into storage freed by an erase, with short names and names too long
// for a string's inline buffer, and enough of them to make the index grow:
// every answer agrees with a plain set given the same steps.
TEST(UnorderedNameSetTest, AnswersFollowEveryInsertAndErase) {
  UnorderedNameSet set;
  std::set<std::string> expected;
  auto name = [](int i) {
    std::string text = i % 3 == 0 ? "f." : "inline3.a_rather_long_function_name.";
    return text.append(std::to_string(i));
  };
  auto check = [&](int upTo) {
    EXPECT_EQ(set.size(), expected.size());
    EXPECT_EQ(set.empty(), expected.empty());
    for (int i = 0; i < upTo; ++i) EXPECT_EQ(set.contains(name(i)), expected.contains(name(i))) << name(i);
    EXPECT_FALSE(set.contains("never"));
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 100; ++i) EXPECT_EQ(set.insert(name(i)), expected.insert(name(i)).second) << name(i);
    check(100);
    for (int i = round; i < 100; i += 2) EXPECT_EQ(set.erase(name(i)), expected.erase(name(i)) == 1) << name(i);
    EXPECT_FALSE(set.erase("never"));
    check(100);
    // Names entered now reuse the storage of the erased ones.
    for (int i = 100; i < 130; ++i) EXPECT_EQ(set.insert(name(i)), expected.insert(name(i)).second) << name(i);
    check(130);
  }
}

} // namespace

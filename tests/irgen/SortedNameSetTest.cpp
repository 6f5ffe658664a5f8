#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "irgen/SortedNameSet.h"

using tevko::irgen::SortedNameSet;

namespace {

std::vector<std::string> WithPrefix(const SortedNameSet& set, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto it = set.lower_bound(prefix); it != set.end() && it->starts_with(prefix); ++it) out.push_back(*it);
  return out;
}

// Inserts, repeated inserts and erases (of present and absent names) in an
// order that makes the hash index grow and shift its entries: membership and
// prefix ranges always agree with a plain sorted set given the same steps,
// whether ranges are asked for between the steps or only after all of them
// (the set sorts its names only once a range is asked for).
TEST(SortedNameSetTest, MembershipAndPrefixRangesFollowEveryChange) {
  for (const bool rangesBetweenSteps : {true, false}) {
    SCOPED_TRACE(rangesBetweenSteps ? "ranges between steps" : "ranges at the end");
    SortedNameSet set;
    std::set<std::string> expected;
    auto check = [&]() {
      for (const char* probe : {"C_", "C_get", "C_set", "D_get", "m_C_get", "x", ""})
        EXPECT_EQ(set.contains(probe), expected.contains(probe)) << probe;
      for (const char* prefix : {"C_", "D_", "m_", ""}) {
        std::vector<std::string> want;
        for (const std::string& n : expected)
          if (n.starts_with(prefix)) want.push_back(n);
        EXPECT_EQ(WithPrefix(set, prefix), want) << prefix;
      }
    };
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 40; ++i) {
        const std::string name = (i % 2 == 0 ? "C_m" : "D_m") + std::to_string(i);
        set.insert(name);
        expected.insert(name);
      }
      for (const std::string name : {"C_get", "C_set", "D_get", "m_C_get", "C_get"}) {
        set.insert(name);
        expected.insert(name);
      }
      if (rangesBetweenSteps) check();
      for (int i = round; i < 40; i += 3) {
        const std::string name = (i % 2 == 0 ? "C_m" : "D_m") + std::to_string(i);
        set.erase(name);
        expected.erase(name);
      }
      for (const std::string name : {"C_set", "never", "C_set"}) {
        set.erase(name);
        expected.erase(name);
      }
      if (rangesBetweenSteps) check();
    }
    check();
  }
}

} // namespace

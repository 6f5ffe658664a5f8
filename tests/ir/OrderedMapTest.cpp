#include "ir/OrderedMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <class Map>
std::vector<std::string> Keys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

TEST(OrderedMap, KeepsFirstInsertionOrderThroughReplaceAndErase) {
  tevko::OrderedMap<std::string, int> map;
  map["c"] = 1;
  map["a"] = 2;
  EXPECT_FALSE(map.insert("c", 9)); // an existing key keeps its value and place
  map["b"] = 3;
  map["a"] = 4;                     // assignment replaces the value, not the position
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(map.at("c"), 1);
  EXPECT_TRUE(map.erase("a"));
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(map.at("b"), 3); // the index still finds entries behind the erased one
  map["a"] = 5;
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"c", "b", "a"}));
}

// Copying one entry to a new key must not read through a reference that the
// insertion invalidated (a vector-backed map did exactly that).
TEST(OrderedMap, InsertingKeepsReferencesToEarlierEntries) {
  tevko::OrderedMap<std::string, std::shared_ptr<int>> map;
  map["first"] = std::make_shared<int>(7);
  for (int i = 0; i < 1000; ++i) {
    std::string key = "k";  // appended: "k" + temporary trips GCC 12's false -Wrestrict
    key += std::to_string(i);
    map[key] = map.at("first");
  }
  EXPECT_EQ(*map.at("k999"), 7);
  EXPECT_EQ(map.at("first").use_count(), 1001);
}

TEST(OrderedSet, KeepsFirstInsertionOrder) {
  tevko::OrderedSet<std::string> set;
  EXPECT_TRUE(set.insert("b"));
  EXPECT_TRUE(set.insert("a"));
  EXPECT_FALSE(set.insert("b"));
  EXPECT_TRUE(set.erase("b"));
  EXPECT_TRUE(set.insert("b"));
  EXPECT_EQ(std::vector<std::string>(set.begin(), set.end()), (std::vector<std::string>{"a", "b"}));
}

} // namespace

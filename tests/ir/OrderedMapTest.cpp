#include "ir/OrderedMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/NameHash.h"
#include "ir/SymbolTable.h"
#include "support/NumberedName.h"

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
  for (int i = 0; i < 1000; ++i) map[tevko::testing::NumberedName("k", i)] = map.at("first");
  EXPECT_EQ(*map.at("k999"), 7);
  EXPECT_EQ(map.at("first").use_count(), 1001);
}

// Sizes on both sides of the point where lookups switch from a scan to a hash
// table, and of the storage's segment boundaries (4, 12, 28, ...).
class OrderedMapSizes : public ::testing::TestWithParam<int> {};

TEST_P(OrderedMapSizes, FindsEveryKeyInOrderAfterInsertsAndErases) {
  const int n = GetParam();
  tevko::OrderedMap<std::string, int> map;
  std::vector<std::string> expected;
  for (int i = 0; i < n; ++i) {
    std::string key = "key" + std::to_string(i);
    EXPECT_TRUE(map.insert(key, i));
    expected.push_back(key);
  }
  ASSERT_EQ(map.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(Keys(map), expected);
  EXPECT_FALSE(map.contains("missing"));
  EXPECT_EQ(map.find("missing"), nullptr);

  // Erase the first, a middle and the last key, then every third one: each
  // later entry moves down, and lookups must still land on it.
  std::vector<std::string> doomed;
  if (n > 0) doomed = {"key0", "key" + std::to_string(n / 2), "key" + std::to_string(n - 1)};
  for (int i = 1; i < n; i += 3) doomed.push_back("key" + std::to_string(i));
  for (const auto& key : doomed) {
    bool present = std::find(expected.begin(), expected.end(), key) != expected.end();
    EXPECT_EQ(map.erase(key), present) << key;
    std::erase(expected, key);
  }
  EXPECT_EQ(Keys(map), expected);
  for (const auto& key : expected) {
    ASSERT_NE(map.find(key), nullptr) << key;
    EXPECT_EQ("key" + std::to_string(*map.find(key)), key);
  }
  for (const auto& key : doomed) EXPECT_FALSE(map.contains(key)) << key;

  // Erased keys come back at the end; copies and moves keep order and lookups.
  for (const auto& key : doomed) {
    map[key] = -1;
    if (std::find(expected.begin(), expected.end(), key) == expected.end()) expected.push_back(key);
  }
  tevko::OrderedMap<std::string, int> copy = map;
  tevko::OrderedMap<std::string, int> moved = std::move(map);
  for (const auto* table : {&copy, &moved}) {
    EXPECT_EQ(Keys(*table), expected);
    for (const auto& key : expected) EXPECT_TRUE(table->contains(key)) << key;
  }
  copy["extra"] = 1;  // the copy has its own index
  EXPECT_FALSE(moved.contains("extra"));

  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_FALSE(moved.contains("key2"));
  moved["again"] = 3;
  EXPECT_EQ(Keys(moved), (std::vector<std::string>{"again"}));
}

// A key hashed once by its caller, as the compiler's name tables pass them.
struct PreHashed {
  using Hasher = std::hash<std::string>;
  explicit PreHashed(std::string_view text) : Text(text), Hash(std::hash<std::string_view>{}(text)) {}
  std::string_view Text;
  std::size_t Hash;
};

// Inserts and lookups by a pre-hashed key and by find_or_insert land on the
// same entries as the plain ones, in insertion order, scanned or hashed.
TEST_P(OrderedMapSizes, PreHashedKeysAndFindOrInsertMatchPlainLookups) {
  const int n = GetParam();
  tevko::OrderedMap<std::string, int> map;
  std::vector<std::string> expected;
  for (int i = 0; i < n; ++i) {
    std::string key = "key" + std::to_string(i);
    if (i % 3 == 0) {
      map[PreHashed(key)] = i;
    } else if (i % 3 == 1) {
      auto [value, added] = map.find_or_insert(key, [&] { return std::pair{key, i}; });
      EXPECT_TRUE(added) << key;
      EXPECT_EQ(*value, i) << key;
    } else {
      map[key] = i;
    }
    expected.push_back(key);
  }
  EXPECT_EQ(Keys(map), expected);
  EXPECT_EQ(map.find(PreHashed("missing")), nullptr);
  EXPECT_FALSE(map.contains(PreHashed("missing")));
  for (int i = 0; i < n; ++i) {
    const std::string& key = expected[static_cast<std::size_t>(i)];
    ASSERT_NE(map.find(PreHashed(key)), nullptr) << key;
    EXPECT_EQ(map.find(PreHashed(key)), map.find(key)) << key;
    auto [value, added] = map.find_or_insert(key, [&] {
      ADD_FAILURE() << "made an entry for the present key " << key;
      return std::pair{key, -1};
    });
    EXPECT_FALSE(added) << key;
    EXPECT_EQ(value, map.find(key)) << key;
    map[PreHashed(key)] += 100;  // an existing key: its value changes, not its place
    EXPECT_EQ(map.at(key), i + 100) << key;
  }
  EXPECT_EQ(Keys(map), expected);
}

// A text-keyed table asked by a symbol or a view finds the entry its string
// finds, and an entry made by a symbol is found by its string, scanned or
// hashed and across growth, with either hash of texts.
template <class Hash>
void CheckLookupsByText(int n) {
  tevko::ir::SymbolTable symbols;
  tevko::OrderedMap<std::string, int, Hash> map;
  tevko::OrderedSet<std::string, Hash> set;
  std::vector<std::string> expected;
  for (int i = 0; i < n; ++i) {
    // Long names too: a symbol's text is not a string it could lend.
    std::string key = (i % 2 == 0 ? "name" : "a_rather_long_qualified.name_") + std::to_string(i);
    const tevko::ir::Symbol sym = symbols.Intern(key);
    if (i % 3 == 0) map[sym] = i;
    else if (i % 3 == 1) map[std::string_view(key)] = i;
    else map[key] = i;
    set.insert(key);
    expected.push_back(key);
  }
  EXPECT_EQ(Keys(map), expected);
  for (int i = 0; i < n; ++i) {
    const std::string& key = expected[static_cast<std::size_t>(i)];
    const tevko::ir::Symbol sym = symbols.Intern(key);
    ASSERT_NE(map.find(sym), nullptr) << key;
    EXPECT_EQ(map.find(sym), map.find(key)) << key;
    EXPECT_EQ(map.find(std::string_view(key)), map.find(key)) << key;
    EXPECT_EQ(map.IndexOf(sym), static_cast<std::size_t>(i)) << key;
    EXPECT_TRUE(set.contains(sym)) << key;
    map[sym] += 100;  // present: the value changes, no entry is added
    EXPECT_EQ(std::as_const(map).at(sym), i + 100) << key;
  }
  EXPECT_EQ(Keys(map), expected);
  const tevko::ir::Symbol missing = symbols.Intern("name");
  EXPECT_EQ(map.find(missing), nullptr);
  EXPECT_FALSE(map.contains(missing));
  EXPECT_FALSE(set.contains(missing));
  EXPECT_THROW((void)map.at(missing), std::out_of_range);
}

TEST_P(OrderedMapSizes, TextKeyedTablesAreAskedBySymbolsAndViews) {
  CheckLookupsByText<std::hash<std::string>>(GetParam());
  CheckLookupsByText<tevko::ir::NameHash>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(AcrossThresholds, OrderedMapSizes,
                         ::testing::Values(0, 1, 4, 5, 8, 9, 12, 13, 28, 29, 200, 3000));

TEST(OrderedMap, AtThrowsForAMissingKey) {
  tevko::OrderedMap<std::string, int> map;
  EXPECT_THROW(map.at("x"), std::out_of_range);
  for (int i = 0; i < 20; ++i) map[std::to_string(i)] = i;
  EXPECT_THROW(map.at("x"), std::out_of_range);
  const auto& view = map;
  EXPECT_EQ(view.at("19"), 19);
}

// Integer keys whose std::hash is the integer itself, all sharing their low bits,
// must not pile up in one probe chain so badly that lookups go wrong or slow.
TEST(OrderedMap, IntegerKeysWithEqualLowBits) {
  tevko::OrderedMap<std::int32_t, int> map;
  for (int i = 0; i < 5000; ++i) map[i * 4096] = i;
  for (int i = 0; i < 5000; i += 2) EXPECT_TRUE(map.erase(i * 4096));
  for (int i = 0; i < 5000; ++i) {
    const int* value = map.find(i * 4096);
    if (i % 2 == 0) {
      EXPECT_EQ(value, nullptr) << i;
    } else {
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(*value, i);
    }
  }
  int expect = 1;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(value, expect);
    EXPECT_EQ(key, expect * 4096);
    expect += 2;
  }
}

// A value copied out of a map into a new entry of the same map while a
// reference to an early entry is held, across segment and index growth.
TEST(OrderedMap, ReferencesSurviveGrowthButNotErase) {
  tevko::OrderedMap<std::string, std::string> map;
  std::string& first = map["first"];
  first = "value";
  std::vector<const std::string*> addresses;
  for (int i = 0; i < 100; ++i) {
    auto& slot = map[tevko::testing::NumberedName("k", i)];
    slot = map.at("first");
    addresses.push_back(&slot);
  }
  EXPECT_EQ(&map.at("first"), &first);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(&map.at(tevko::testing::NumberedName("k", i)), addresses[i]);
  EXPECT_EQ(map.at("k99"), "value");
}

TEST(OrderedMap, IteratorsWalkBothWaysAndConvertToConst) {
  tevko::OrderedMap<std::string, int> map;
  for (int i = 0; i < 30; ++i) map[std::to_string(i)] = i;
  for (auto& entry : map) entry.second *= 2;
  tevko::OrderedMap<std::string, int>::const_iterator it = map.begin();
  EXPECT_EQ(map.end() - it, 30);
  EXPECT_EQ((it + 13)->second, 26);
  auto last = map.end();
  --last;
  EXPECT_EQ(last->first, "29");
  EXPECT_EQ(std::distance(map.begin(), map.end()), 30);
}

TEST(OrderedSet, SizesAcrossTheHashThreshold) {
  for (int n : {3, 8, 9, 40, 1000}) {
    tevko::OrderedSet<std::string> set;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(set.insert(tevko::testing::NumberedName("s", i)));
    for (int i = 0; i < n; ++i) EXPECT_FALSE(set.insert(tevko::testing::NumberedName("s", i)));
    for (int i = 0; i < n; i += 2) EXPECT_TRUE(set.erase(tevko::testing::NumberedName("s", i)));
    EXPECT_FALSE(set.erase("s0"));
    std::vector<std::string> expected;
    for (int i = 1; i < n; i += 2) expected.push_back(tevko::testing::NumberedName("s", i));
    EXPECT_EQ(std::vector<std::string>(set.begin(), set.end()), expected) << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(set.contains(tevko::testing::NumberedName("s", i)), i % 2 == 1) << n << " " << i;
    tevko::OrderedSet<std::string> copy = set;
    set.clear();
    EXPECT_FALSE(set.contains("s1"));
    EXPECT_EQ(copy.contains("s1"), n > 1);
  }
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

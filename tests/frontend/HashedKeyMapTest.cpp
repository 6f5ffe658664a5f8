#include "frontend/HashedKeyMap.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "ir/SymbolTable.h"

namespace tevko::frontend {
namespace {

// A table reused body after body: after Clear nothing of the last body is
// found, whatever probe runs the entries made, and the next body's entries
// are found with their own values.
TEST(HashedKeyMapTest, ClearedTableServesTheNextBody) {
  ir::SymbolTable symbols;
  std::vector<ir::Symbol> names;
  for (int i = 0; i < 2000; ++i) {
    char text[16] = {'n'};
    const auto end = std::to_chars(text + 1, text + sizeof text, i).ptr;
    names.push_back(symbols.Intern(std::string_view(text, static_cast<std::size_t>(end - text))));
  }
  SymbolMap<int> map;
  for (int round = 0; round < 3; ++round) {
    // Each round holds a different slice, so entries of one round sit where
    // the next round's probes pass.
    const int begin = round * 300, end = begin + 1200;
    for (int i = begin; i < end; ++i) EXPECT_TRUE(map.Insert(names[i], i + round).second);
    EXPECT_FALSE(map.Insert(names[begin], -1).second) << "a second insert keeps the first value";
    ASSERT_EQ(map.size(), static_cast<std::size_t>(end - begin));
    for (int i = 0; i < 2000; ++i) {
      const int* found = map.Find(names[i]);
      if (i >= begin && i < end) {
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, i + round);
      } else {
        EXPECT_EQ(found, nullptr) << i;
      }
    }
    map.Clear();
    EXPECT_TRUE(map.empty());
    for (const ir::Symbol& name : names) EXPECT_EQ(map.Find(name), nullptr);
  }
}

// A name is one key however it is given: a symbol of either table, or text.
TEST(HashedKeyMapTest, NameIsOneKeyFromAnySource) {
  ir::SymbolTable first, second;
  HashedKeyMap<NameKey, int> names;
  names[NameKey(first.Intern("count"))] = 1;
  EXPECT_EQ(*names.Find(NameKey(second.Intern("count"))), 1);
  EXPECT_EQ(*names.Find(NameKey(std::string_view("count"))), 1);
  EXPECT_EQ(names.Find(NameKey(std::string_view("counts"))), nullptr);

  SymbolMap<int> symbols;
  symbols[first.Intern("x")] = 7;
  EXPECT_EQ(*symbols.Find(second.Intern("x")), 7);
  EXPECT_EQ(symbols.Find(second.Intern("y")), nullptr);
}

} // namespace
} // namespace tevko::frontend

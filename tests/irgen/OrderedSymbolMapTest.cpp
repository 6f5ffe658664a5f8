#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/NameHash.h"
#include "ir/SymbolTable.h"
#include "irgen/OrderedSymbolMap.h"

using tevko::ir::HashedName;
using tevko::ir::Symbol;
using tevko::ir::SymbolTable;
using tevko::irgen::OrderedSymbolMap;

namespace {

std::string Global(int number) {
  std::string name = "g";
  name += std::to_string(number);
  return name;
}

std::vector<std::string> Keys(const OrderedSymbolMap<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [name, value] : map) keys.push_back(name.Str());
  return keys;
}

// The .mir lists the globals in the order they were first entered, whatever
// order their names were interned in; entering a name again changes its
// value, not its place.
TEST(OrderedSymbolMapTest, IteratesInFirstEntryOrderNotSymbolOrder) {
  SymbolTable table;
  for (const char* name : {"c", "b", "a", "d"}) table.Intern(name);
  OrderedSymbolMap<int> map;
  map.UseTable(table);
  map["a"] = 1;
  map[table.Intern("d")] = 2;
  map[HashedName("c")] = 3;
  map["a"] = 4;
  map["b"];
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "d", "c", "b"}));
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at("a"), 4);
  EXPECT_EQ(map.at(table.Intern("b")), 0);
}

// Text, a hashed name and the symbol find one entry; a symbol of another
// table finds it by its text; a name no one interned is in no entry, and
// asking for it interns nothing.
TEST(OrderedSymbolMapTest, EveryFormOfANameFindsOneEntry) {
  SymbolTable table;
  SymbolTable other;
  OrderedSymbolMap<int> map;
  map.UseTable(table);
  map["m_speed"] = 7;
  const Symbol own = table.Intern("m_speed");
  for (const int* found : {map.find(own), map.find(std::string_view("m_speed")), map.find(HashedName("m_speed")),
                           map.find(other.Intern("m_speed"))}) {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 7);
  }
  const std::uint32_t size = table.Size();
  EXPECT_FALSE(map.contains(std::string_view("m_sped")));
  EXPECT_FALSE(map.contains(HashedName("m_sped")));
  EXPECT_FALSE(map.contains(other.Intern("m_sped")));
  EXPECT_EQ(table.Size(), size);
  EXPECT_THROW(map.at("m_sped"), std::out_of_range);
  // The empty handle stands for a name never interned: it finds nothing,
  // though the empty text itself has an entry.
  map[""] = 1;
  EXPECT_FALSE(map.contains(Symbol()));
  EXPECT_TRUE(map.contains(std::string_view("")));
}

// Values do not move as the table grows: `map[b] = map.at(a)` reads a live
// entry, and names interned after the table last grew find their place.
TEST(OrderedSymbolMapTest, EntriesStayInPlaceAsTheTableGrows) {
  SymbolTable table;
  OrderedSymbolMap<int> map;
  map.UseTable(table);
  map["g0"] = 100;
  const int* first = map.find("g0");
  for (int i = 1; i < 3000; ++i) map[Global(i)] = map.at(Global(i - 1)) + 1;
  EXPECT_EQ(map.find("g0"), first);
  EXPECT_EQ(map.at("g2999"), 3099);
  ASSERT_EQ(map.size(), 3000u);
  int expected = 100;
  for (const auto& [name, value] : map) EXPECT_EQ(value, expected++) << name;
}

TEST(OrderedSymbolMapTest, RefusesAnotherTableUnderEntries) {
  SymbolTable table;
  SymbolTable other;
  OrderedSymbolMap<int> map;
  map.UseTable(table);
  map.UseTable(table);
  map["x"] = 1;
  EXPECT_THROW(map.UseTable(other), std::logic_error);
}

} // namespace

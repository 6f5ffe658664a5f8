#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/NameHash.h"
#include "ir/SymbolTable.h"
#include "irgen/SymbolMap.h"

using tevko::ir::HashedName;
using tevko::ir::Symbol;
using tevko::ir::SymbolTable;
using tevko::irgen::SymbolMap;

namespace {

std::string Name(int number) {
  std::string name = "f";
  name += std::to_string(number);
  name += ".xs";
  return name;
}

// Text, a hashed name and the symbol find one entry; a name no one interned
// is in no entry, and asking for it interns nothing.
TEST(SymbolMapTest, EveryFormOfANameFindsOneEntry) {
  SymbolTable table;
  SymbolMap<int> map;
  map.UseTable(table);
  EXPECT_FALSE(map.contains(std::string_view("m_speed")));
  map["m_speed"] = 7;
  const Symbol own = table.Intern("m_speed");
  for (const int* found : {map.find(own), map.find(std::string_view("m_speed")), map.find(HashedName("m_speed"))}) {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 7);
  }
  const std::uint32_t size = table.Size();
  EXPECT_FALSE(map.contains(std::string_view("m_sped")));
  EXPECT_FALSE(map.contains(Symbol()));
  EXPECT_EQ(table.Size(), size);
  EXPECT_THROW(map.at("m_sped"), std::out_of_range);
  EXPECT_EQ(map.size(), 1u);
}

// A few names among many symbols (a list per function among its
// temporaries), entered as the table grows: each keeps its value, and the
// symbols between them find nothing.
TEST(SymbolMapTest, FewNamesAmongManySymbolsKeepTheirValues) {
  SymbolTable table;
  SymbolMap<std::int32_t> map;
  map.UseTable(table);
  const std::uint32_t tmp = table.Stem("tmp_");
  for (int f = 0; f < 3000; ++f) {
    for (std::uint32_t k = 0; k < 40; ++k) table.Numbered(tmp, static_cast<std::uint32_t>(f) * 40 + k);
    map[Name(f)] = f * 3;
  }
  ASSERT_EQ(map.size(), 3000u);
  for (int f = 0; f < 3000; ++f) ASSERT_EQ(map.at(Name(f)), f * 3) << Name(f);
  for (std::uint32_t k = 0; k < 400; ++k) EXPECT_FALSE(map.contains(table.Numbered(tmp, k)));
}

// Erasing leaves every other entry reachable, whatever run of the table it
// shared with the erased one; an erased name can come back. Names with no
// symbols between them fill a slot per symbol; names among dozens of
// temporaries each, a table of their own.
TEST(SymbolMapTest, ErasingKeepsTheOtherEntriesReachable) {
  for (const std::uint32_t between : {0u, 40u}) {
    SCOPED_TRACE(between);
    SymbolTable table;
    SymbolMap<int> map;
    map.UseTable(table);
    const std::uint32_t tmp = table.Stem("tmp_");
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
      for (std::uint32_t k = 0; k < between; ++k) table.Numbered(tmp, static_cast<std::uint32_t>(i) * between + k);
      map[Name(i)] = i;
    }
    for (int i = 0; i < kCount; i += 3) EXPECT_TRUE(map.erase(Name(i)));
    EXPECT_FALSE(map.erase(Name(0)));
    EXPECT_FALSE(map.erase("never.entered"));
    for (int i = 0; i < kCount; ++i) {
      if (i % 3 == 0) {
        EXPECT_FALSE(map.contains(std::string_view(Name(i)))) << Name(i);
      } else {
        ASSERT_NE(map.find(std::string_view(Name(i))), nullptr) << Name(i);
        EXPECT_EQ(map.at(Name(i)), i);
      }
    }
    EXPECT_EQ(map.size(), static_cast<std::size_t>(kCount - (kCount + 2) / 3));
    map[Name(3)] = -3;
    EXPECT_EQ(map.at(Name(3)), -3);
    EXPECT_EQ(map.at(Name(4)), 4);
  }
}

// A map that starts with few names among many symbols and then gets a name
// for most of them keeps every value through the change of layout.
TEST(SymbolMapTest, ValuesSurviveWhenTheMapFillsUp) {
  SymbolTable table;
  SymbolMap<int> map;
  map.UseTable(table);
  const std::uint32_t tmp = table.Stem("tmp_");
  for (std::uint32_t k = 0; k < 2000; ++k) table.Numbered(tmp, k);
  for (int i = 0; i < 4000; ++i) map[Name(i)] = i + 1;
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(map.at(Name(i)), i + 1) << Name(i);
  for (std::uint32_t k = 0; k < 2000; k += 97) EXPECT_FALSE(map.contains(table.Numbered(tmp, k)));
  EXPECT_EQ(map.size(), 4000u);
}

// A map emptied for the next function finds none of the names it held,
// whichever layout it had reached, and takes new ones, the same names too.
TEST(SymbolMapTest, AClearedMapHoldsNothingAndFillsAgain) {
  for (const int count : {5, 4000}) {
    SCOPED_TRACE(count);
    SymbolTable table;
    SymbolMap<int> map;
    map.UseTable(table);
    for (int i = 0; i < count; ++i) map[Name(i)] = i;
    map.clear();
    EXPECT_TRUE(map.empty());
    for (int i = 0; i < count; ++i) ASSERT_FALSE(map.contains(std::string_view(Name(i)))) << Name(i);
    EXPECT_FALSE(map.erase(Name(0)));
    map[Name(1)] = -1;
    map["g.other"] = 2;
    EXPECT_EQ(map.at(Name(1)), -1);
    EXPECT_EQ(map.at("g.other"), 2);
    EXPECT_FALSE(map.contains(std::string_view(Name(2))));
    EXPECT_EQ(map.size(), 2u);
  }
}

} // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ir/SymbolTable.h"
#include "irgen/OutlinedMethodTable.h"

using tevko::ir::SymbolTable;
using tevko::irgen::OutlinedMethod;
using tevko::irgen::OutlinedMethodTable;

namespace {

// Built piece by piece: GCC 12 warns wrongly of overlap in "P" + text.
std::string Numbered(const char* stem, int number, const char* tail) {
  std::string name = stem;
  name += std::to_string(number);
  name += tail;
  return name;
}

std::string Method(int number) { return Numbered("P", number, "_scaled"); }

const tevko::frontend::FunctionDef* Source(int number) {
  return reinterpret_cast<const tevko::frontend::FunctionDef*>(static_cast<std::uintptr_t>(16 * (number + 1)));
}

// Thousands of methods, as a program of many classes has: each name finds
// its own record, a record found early stays where it was while the rest are
// entered, and a name entered again (by text or by symbol) keeps one record,
// the later one; a lookup by symbol finds what one by text finds.
TEST(OutlinedMethodTableTest, EachNameKeepsItsOwnRecordAsTheTableGrows) {
  SymbolTable table;
  OutlinedMethodTable methods;
  methods.UseTable(table);
  const int count = 5000;
  std::vector<const OutlinedMethod*> early;
  for (int i = 0; i < count; ++i) {
    table.Intern(Numbered("tmp_", i, ""));  // other names between the methods'
    OutlinedMethod method;
    method.Source = Source(i);
    method.ByRefSelf = i % 2 == 0;
    methods.Enter(Method(i), method);
    if (i < 8) early.push_back(methods.find(Method(i)));
  }
  OutlinedMethod again;
  again.Source = Source(count);
  methods.Enter(Method(3), again);
  OutlinedMethod bySymbol;
  bySymbol.Source = Source(count + 1);
  methods.Enter(table.Intern(Method(5)), bySymbol);

  for (int i = 0; i < count; ++i) {
    const OutlinedMethod* found = methods.find(Method(i));
    ASSERT_NE(found, nullptr) << Method(i);
    EXPECT_EQ(found->Source, Source(i == 3 ? count : i == 5 ? count + 1 : i)) << Method(i);
    EXPECT_EQ(methods.find(table.Find(Method(i))), found) << Method(i);
    if (i < 8) {
      EXPECT_EQ(found, early[static_cast<std::size_t>(i)]) << Method(i);
    }
  }
  EXPECT_FALSE(methods.contains("P1_total"));
  EXPECT_FALSE(methods.contains("tmp_1"));
  EXPECT_FALSE(methods.contains(table.Find("tmp_1")));
  EXPECT_FALSE(methods.contains(tevko::ir::Symbol()));
  EXPECT_TRUE(methods.contains(table.Find(Method(7))));
  EXPECT_THROW(methods.at("P1_total"), std::out_of_range);
  EXPECT_EQ(methods.at(Method(4)).ByRefSelf, true);
  EXPECT_EQ(methods.at(Method(5)).ByRefSelf, false);
}

} // namespace

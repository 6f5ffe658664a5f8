#include "irgen/SymbolPairMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/SymbolTable.h"

using tevko::irgen::SymbolPairMap;
using tevko::ir::Symbol;
using tevko::ir::SymbolTable;

namespace {

// Pairs are ordered ((a, b) is not (b, a)), new pairs come back empty, and
// every value set stays found while the table grows past several sizes.
TEST(SymbolPairMapTest, KeepsEveryOrderedPairAcrossGrowth) {
  SymbolTable table;
  std::vector<Symbol> names;
  for (int i = 0; i < 40; ++i) names.push_back(table.Intern(std::string(1, 'n').append(std::to_string(i))));
  SymbolPairMap map;
  auto valueOf = [&](std::size_t a, std::size_t b) {
    return table.Intern(std::string(names[a].Text()).append(".").append(names[b].Text()));
  };
  for (std::size_t a = 0; a < names.size(); ++a)
    for (std::size_t b = 0; b < names.size(); ++b) {
      Symbol& slot = map(names[a], names[b]);
      ASSERT_FALSE(slot.IsSet()) << a << "," << b;
      slot = valueOf(a, b);
    }
  for (std::size_t a = 0; a < names.size(); ++a)
    for (std::size_t b = 0; b < names.size(); ++b) ASSERT_EQ(map(names[a], names[b]), valueOf(a, b)) << a << "," << b;
}

} // namespace

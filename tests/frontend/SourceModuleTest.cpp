/*
 * Tests for SourceModuleTable, which keeps one record per source file and ties each to its parse
 * tree. SetEntry adds the main file under "__main__", and Add adds modules under their dotted
 * names. AddName gives an existing record one more name. Records are looked up by name, by the
 * path exactly as written, or by tree. The text is split into line views that point into the
 * record's own Text. Names() keeps insertion order, and records do not move as the table grows.
 */
#include "frontend/SourceModule.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"

namespace tevko::frontend {
namespace {

using Lines = std::vector<std::string_view>;

TEST(SourceModuleTableTest, OneRecordPerFileFoundByNamePathAndTree) {
  common::Arena arena;
  auto* mainTree = arena.Make<ProgramNode>();
  auto* chipTree = arena.Make<ProgramNode>();
  auto* asyncTree = arena.Make<ProgramNode>();
  auto* stranger = arena.Make<ProgramNode>();
  SourceModuleTable table;

  // The text ends in "\r\n", yet the expected lines below have neither a "\r" nor a trailing empty
  // line.
  SourceModule& entry = table.SetEntry("src/main.py", "a = 1\r\nb = 2\r\n");
  entry.Tree = mainTree;
  SourceModule& chip = table.Add("tevko.chips.c", "/abs/tevko/chips/c.py", "X = 1", chipTree);
  // "\n\nY\r" gives two empty lines and then "Y"; the final lone "\r" is treated as a line end,
  // not kept in the text of the line.
  SourceModule& async = table.Add("tevko.asyncio", "./tevko/asyncio.py", "\n\nY\r", asyncTree);
  table.AddName("asyncio", async);

  EXPECT_EQ(entry.Name, "__main__");
  EXPECT_EQ(entry.Lines.Views(), (Lines{"a = 1", "b = 2"}));
  EXPECT_EQ(async.Lines.Views(), (Lines{"", "", "Y"}));
  EXPECT_EQ(table.FileOf(mainTree), &entry);
  EXPECT_EQ(table.FileOf(chipTree), &chip);
  EXPECT_EQ(table.FileOf(asyncTree), &async);
  // Both a tree the table was never given and a null tree give nullptr.
  EXPECT_EQ(table.FileOf(stranger), nullptr);
  EXPECT_EQ(table.FileOf(nullptr), nullptr);
  EXPECT_EQ(table.FindByName("asyncio"), &async);
  EXPECT_EQ(table.FindByName("__main__"), nullptr) << "the entry file is not a module name";
  EXPECT_EQ(table.FindByPath("./tevko/asyncio.py"), &async);
  EXPECT_EQ(table.FindByPath("tevko/asyncio.py"), nullptr) << "paths compare as written";

  std::vector<std::string> names;
  for (const auto& [name, module] : table.Names()) names.push_back(name + "=" + module->Name);
  // The order is insertion order, not sorted: "tevko.chips.c" comes before "tevko.asyncio", and
  // the extra name from AddName comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"tevko.chips.c=tevko.chips.c",
                                             "tevko.asyncio=tevko.asyncio", "asyncio=tevko.asyncio"}));
}

TEST(SourceModuleTableTest, RecordsAndTheirLinesStayPutAsTheTableGrows) {
  common::Arena arena;
  SourceModuleTable table;
  // Short texts live inside the string object itself: a record that moved
  // would leave its line views pointing at the old place.
  SourceModule& first = table.Add("m0", "m0.py", "x", arena.Make<ProgramNode>());
  // This adds 1999 more records, so the checks below test that the first record keeps its address.
  for (int i = 1; i < 2000; ++i) {
    std::string name = "m";
    name += std::to_string(i);
    table.Add(name, name + ".py", "y", arena.Make<ProgramNode>());
  }
  EXPECT_EQ(table.FindByName("m0"), &first);
  EXPECT_EQ(first.Lines.Views(), (Lines{"x"}));
  EXPECT_EQ(first.Lines[0].data(), first.Text.data());
}

TEST(SourceModuleTableTest, ANameTakenAgainMeansTheNewModuleInItsOldPlace) {
  common::Arena arena;
  SourceModuleTable table;
  SourceModule& chip = table.Add("tevko.chips.c", "/abs/c.py", "", arena.Make<ProgramNode>());
  SourceModule& b = table.Add("b", "./b.py", "", arena.Make<ProgramNode>());
  // Reusing a name with a different path makes a third record, but the name keeps its first place
  // in Names.
  SourceModule& again = table.Add("tevko.chips.c", "./tevko/chips/c.py", "", arena.Make<ProgramNode>());
  EXPECT_EQ(table.FindByName("tevko.chips.c"), &again);
  EXPECT_EQ(table.FindByPath("/abs/c.py"), &chip) << "the earlier file keeps its record";
  ASSERT_EQ(table.Names().size(), 2u);
  EXPECT_EQ(table.Names().begin()->second, &again);
  EXPECT_EQ(std::next(table.Names().begin())->second, &b);
}

} // namespace
} // namespace tevko::frontend

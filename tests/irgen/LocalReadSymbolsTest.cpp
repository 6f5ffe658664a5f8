#include <gtest/gtest.h>

#include <string>

#include "ir/SymbolTable.h"
#include "irgen/LocalReadSymbols.h"
#include "ir/Val.h"

using tevko::ir::Symbol;
using tevko::ir::SymbolTable;
using tevko::irgen::LocalReadSymbols;

namespace {

// The local a read found, or the empty symbol.
Symbol LocalOf(LocalReadSymbols& reads, const SymbolTable& table, std::string_view function, Symbol name) {
  const LocalReadSymbols::Read* read = reads.Find(table, function, name);
  return read != nullptr ? read->Local : Symbol();
}

// What a cached answer must equal: the table's own lookup of "function.name".
Symbol ByText(const SymbolTable& table, const std::string& function, const std::string& name) {
  return table.Find(function + "." + name);
}

// Each read gives the symbol the table holds for the local's text, read
// after read, as the function, the table and the table's contents change;
// a local interned only after a read is found by the next one.
TEST(LocalReadSymbolsTest, AnswersAsTheTableDoesAcrossFunctionsTablesAndLateNames) {
  SymbolTable first;
  SymbolTable second;
  LocalReadSymbols reads;
  const Symbol x = first.Intern("x");
  const Symbol y = first.Intern("y");
  first.Intern("f.x");
  first.Intern("g.x");
  EXPECT_EQ(LocalOf(reads, first, "f", x), ByText(first, "f", "x"));
  EXPECT_EQ(LocalOf(reads, first, "f", x), ByText(first, "f", "x"));
  EXPECT_FALSE(LocalOf(reads, first, "f", y).IsSet());  // "f.y" is not a name yet
  first.Intern("f.y");
  EXPECT_EQ(LocalOf(reads, first, "f", y).View(), "f.y");
  // Another function of the same length, then the first again.
  EXPECT_EQ(LocalOf(reads, first, "g", x).View(), "g.x");
  EXPECT_FALSE(LocalOf(reads, first, "g", y).IsSet());
  EXPECT_EQ(LocalOf(reads, first, "f", y).View(), "f.y");
  // Function names that share a prefix or differ only past eight bytes.
  for (const char* function : {"handler_10", "handler_11", "handler_1", "a_rather_long_function_name_2",
                               "a_rather_long_function_name_3"}) {
    SCOPED_TRACE(function);
    first.Intern(std::string(function) + ".x");
    EXPECT_EQ(LocalOf(reads, first, function, x).View(), std::string(function) + ".x");
    EXPECT_FALSE(LocalOf(reads, first, function, y).IsSet());
  }
  // The same texts in another table: that table's symbols.
  const Symbol x2 = second.Intern("x");
  const Symbol local2 = second.Intern("f.x");
  EXPECT_EQ(LocalOf(reads, second, "f", x2), local2);
  EXPECT_EQ(LocalOf(reads, first, "f", x).Table(), &first);
  // The operand kept with a read stays with it.
  LocalReadSymbols::Read* read = reads.Find(first, "f", x);
  read->Operand = tevko::ir::Make<tevko::ir::Variable>(read->Local, tevko::ir::DataType::UINT16);
  read->Type = tevko::ir::DataType::UINT16;
  LocalOf(reads, first, "f", y);
  EXPECT_EQ(reads.Find(first, "f", x)->Operand->Name.View(), "f.x");
}

// A function reading many names keeps every one as the table grows.
TEST(LocalReadSymbolsTest, ManyNamesOfOneFunction) {
  SymbolTable table;
  LocalReadSymbols reads;
  constexpr int kNames = 500;
  auto name = [](int i) { return std::string("v").append(std::to_string(i)); };
  for (int i = 0; i < kNames; ++i) table.Intern(std::string("f.").append(name(i)));
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kNames; ++i)
      ASSERT_EQ(LocalOf(reads, table, "f", table.Intern(name(i))).View(), std::string("f.").append(name(i))) << round;
}

} // namespace

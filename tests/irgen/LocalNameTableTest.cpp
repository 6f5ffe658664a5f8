#include "irgen/LocalNameTable.h"

#include <gtest/gtest.h>

#include <string>

#include "ir/DataType.h"

using tevko::ir::DataType;
using tevko::irgen::HashedName;
using VarTypeTable = tevko::irgen::LocalNameTable<DataType>;

namespace {

// Which names the function level keeps: "<function>.<name>" only, so the
// end of a function forgets its locals and nothing else.
TEST(LocalNameTableTest, FunctionLevelKeepsOnlyItsOwnNames) {
  struct Case {
    const char* Name;
    bool Forgotten;  // once the function level ends
  };
  const Case cases[] = {
      {"f.x", true},      {"f.a.b", true},  {"f.__si", true}, {"fx", false},  {"f_x", false},
      {"g.x", false},     {"ff.x", false},  {"f.", false},    {"f", false},   {"inline1.f.x", false},
      {"main.f.x", false}, {"x", false},
  };
  VarTypeTable table;
  VarTypeTable::Locals locals;
  const std::string function = "f";
  const VarTypeTable::Keeper outside = table.Keep({&function, &locals});
  for (const Case& c : cases) table[c.Name] = DataType::UINT16;
  for (const Case& c : cases) {
    EXPECT_EQ(table.at(c.Name), DataType::UINT16) << c.Name;
    EXPECT_TRUE(table.contains(HashedName(c.Name))) << c.Name;
  }
  locals.clear();
  table.Keep(outside);
  for (const Case& c : cases) EXPECT_EQ(table.contains(c.Name), !c.Forgotten) << c.Name;
}

// A name entered before its function's lowering began stays one entry:
// written, read and erased where it is, and still there after the function.
TEST(LocalNameTableTest, NameEnteredBeforeTheFunctionStaysOneEntry) {
  VarTypeTable table;
  VarTypeTable::Locals locals;
  std::string function;
  const VarTypeTable::Keeper outside = table.Keep({&function, &locals});
  table["f.x"] = DataType::UINT8;
  function.push_back('f');
  table["f.x"] = DataType::INT16;
  EXPECT_EQ(locals.size(), 0u);
  EXPECT_EQ(table.at("f.x"), DataType::INT16);
  table["f.y"] = DataType::FLOAT;
  EXPECT_TRUE(table.erase("f.y"));
  EXPECT_FALSE(table.contains("f.y"));
  locals.clear();
  table.Keep(outside);
  EXPECT_EQ(table.at("f.x"), DataType::INT16);
  EXPECT_TRUE(table.erase("f.x"));
  EXPECT_FALSE(table.contains("f.x"));
}

// A function level made in the middle of another (an interrupt wrapper)
// sees none of the other's names, and the other's come back when it ends.
TEST(LocalNameTableTest, NestedFunctionLevelRestoresTheOuter) {
  VarTypeTable table;
  VarTypeTable::Locals outerLocals;
  VarTypeTable::Locals innerLocals;
  const std::string outer = "f";
  const std::string inner = "wrap";
  const VarTypeTable::Keeper outside = table.Keep({&outer, &outerLocals});
  table["f.x"] = DataType::UINT8;
  const VarTypeTable::Keeper before = table.Keep({&inner, &innerLocals});
  EXPECT_FALSE(table.contains("f.x"));
  table["wrap.x"] = DataType::UINT32;
  table.Keep(before);
  EXPECT_EQ(table.at("f.x"), DataType::UINT8);
  EXPECT_FALSE(table.contains("wrap.x"));
  table.Keep(outside);
}

} // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ir/SymbolTable.h"
#include "irgen/OperandPool.h"

using tevko::ir::DataType;
using tevko::irgen::OperandPool;

namespace {

TEST(OperandPoolTest, ConstantsKeepTheirValueInAndOutOfTheSharedRange) {
  tevko::ir::SymbolTable table;
  OperandPool pool(table);
  for (std::int32_t v : {-2147483647 - 1, -257, -256, -1, 0, 1, 255, 1023, 1024, 65535, 2147483647}) {
    const tevko::ir::ValPtr first = pool.Constant(v);
    EXPECT_EQ(tevko::ir::ConstantValue(*first), v);
    EXPECT_EQ(pool.Constant(v), first) << v;
  }
  EXPECT_TRUE(Same(pool.Constant(7), pool.Constant(7)));
  EXPECT_FALSE(pool.Constant(7) == pool.Constant(8));
}

TEST(OperandPoolTest, VariablesAreSharedByNameAndType) {
  tevko::ir::SymbolTable table;
  OperandPool pool(table);
  const tevko::ir::VariablePtr x = pool.Variable("f.x", DataType::UINT8);
  EXPECT_TRUE(Same(pool.Variable("f.x", DataType::UINT8), x));
  const tevko::ir::VariablePtr wide = pool.Variable("f.x", DataType::UINT16);
  EXPECT_FALSE(Same(wide, x));
  EXPECT_EQ(wide->Name, "f.x");
  EXPECT_EQ(wide->Type, DataType::UINT16);
  EXPECT_FALSE(Same(pool.Variable("f.y", DataType::UINT8), x));
  // A name hashed by the caller finds the record its text finds, and the
  // other way round.
  EXPECT_TRUE(Same(pool.Variable(tevko::ir::HashedName("f.x"), DataType::UINT8), x));
  const tevko::ir::VariablePtr z = pool.Variable(tevko::ir::HashedName("f.z"), DataType::INT8);
  EXPECT_EQ(z->Name, "f.z");
  EXPECT_TRUE(Same(pool.Variable("f.z", DataType::INT8), z));
}

// A name resolved to its symbol finds the record its text finds, in either
// order and across growth; a symbol is told from others by identity, not by
// a hash that happens to match.
TEST(OperandPoolTest, ASymbolFindsTheRecordItsTextFinds) {
  tevko::ir::SymbolTable table;
  OperandPool pool(table);
  std::vector<tevko::ir::VariablePtr> made;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "f.s" + std::to_string(i);
    made.push_back(i % 2 == 0 ? pool.Variable(name, DataType::UINT16)
                              : pool.Variable(table.Intern(name), DataType::UINT16));
  }
  for (int i = 0; i < 400; ++i) {
    const std::string name = "f.s" + std::to_string(i);
    ASSERT_TRUE(Same(pool.Variable(table.Intern(name), DataType::UINT16), made[i])) << name;
    ASSERT_TRUE(Same(pool.Variable(name, DataType::UINT16), made[i])) << name;
    EXPECT_EQ(made[i]->Name, name);
  }
  const tevko::ir::VariablePtr narrow = pool.Variable(table.Intern("f.s1"), DataType::UINT8);
  EXPECT_FALSE(Same(narrow, made[1]));
  EXPECT_EQ(narrow->Type, DataType::UINT8);
}

// Many names grow the table; every name still finds its own record, and a
// name made again is the very record it was: one record per value.
TEST(OperandPoolTest, GrowingAndForgettingKeepEachNameItsRecord) {
  tevko::ir::SymbolTable table;
  OperandPool pool(table);
  std::vector<tevko::ir::VariablePtr> first;
  for (int i = 0; i < 500; ++i) first.push_back(pool.Variable("f.v" + std::to_string(i), DataType::INT16));
  for (int i = 0; i < 500; ++i) {
    const tevko::ir::VariablePtr again = pool.Variable("f.v" + std::to_string(i), DataType::INT16);
    ASSERT_TRUE(Same(again, first[i])) << i;
    EXPECT_EQ(again->Name, "f.v" + std::to_string(i));
  }
  const tevko::ir::VariablePtr fresh = pool.Variable("f.v3", DataType::INT16);
  EXPECT_TRUE(Same(fresh, first[3]));
  EXPECT_EQ(first[3]->Name, "f.v3");
  EXPECT_TRUE(Same(pool.Variable("f.v3", DataType::INT16), fresh));
}

} // namespace

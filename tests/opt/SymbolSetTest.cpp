#include "opt/SymbolSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/SymbolTable.h"

namespace tevko::opt {
namespace {

// Membership goes by id within the members' table, and by text for a name
// of another table; the bits must not answer for ids past the largest
// member, nor confuse an id of another table with one of the members'.
TEST(SymbolSetTest, AnswersByIdAndByTextAcrossTables) {
  ir::SymbolTable program, other;
  const ir::Symbol g = program.Intern("g");
  for (int k = 0; k < 100; ++k) program.Intern(std::string(1, 't').append(std::to_string(k)));
  const ir::Symbol late = program.Intern("late");
  // Same ids in another table, other texts: "x" has g's id.
  const ir::Symbol x = other.Intern("x");
  ASSERT_EQ(x.Id(), g.Id());

  SymbolSet set = {g};
  EXPECT_TRUE(set.Contains(g));
  EXPECT_FALSE(set.Contains(late)) << "an id past the largest member";
  EXPECT_FALSE(set.Contains(x)) << "another table's name with a member's id";
  EXPECT_TRUE(set.Contains(other.Intern("g"))) << "another table's name with a member's text";
  EXPECT_FALSE(set.Contains(other.Intern("nowhere"))) << "a text the members' table lacks";
  EXPECT_FALSE(set.Contains(ir::Symbol()));

  // A name of another table joins as the members' table's own.
  EXPECT_TRUE(set.Insert(other.Intern("y")));
  EXPECT_FALSE(set.Insert(program.Intern("y"))) << "already there under its text";
  EXPECT_TRUE(set.Contains(program.Find("y")));
  EXPECT_TRUE(set.Insert(ir::Symbol()));
  EXPECT_TRUE(set.Contains(ir::Symbol()));
  EXPECT_FALSE(set.Insert(g));
  std::vector<std::string> members;
  for (const ir::Symbol name : set.Members()) members.push_back(name.Str());
  EXPECT_EQ(members, (std::vector<std::string>{"g", "y", ""})) << "in the order they were added";
  EXPECT_TRUE(SymbolSet().Empty());
  EXPECT_FALSE(SymbolSet().Contains(g));
}

} // namespace
} // namespace tevko::opt

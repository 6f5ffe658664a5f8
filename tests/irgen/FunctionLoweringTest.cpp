#include <gtest/gtest.h>

#include <string>

#include "ir/IR.h"
#include "support/pipeline/CompileToIr.h"

using namespace tevko::ir;
using tevko::testing::CompileToIr;

namespace {

// A function of `lines` updates of its one local, far past the room the body
// buffer keeps from one function to the next when `lines` is large; with
// `list`, it also holds a heap list, which the collector must see rooted.
std::string Counting(const std::string& name, int lines, bool list = false) {
  std::string source = "def " + name + "() -> uint16:\n    n: uint16 = 0\n";
  if (list) source += "    xs: list[uint8] = [1, 2]\n    n = n + xs[1]\n";
  for (int i = 0; i < lines; ++i) source += "    n = n + " + std::to_string(i % 7 + 1) + "\n";
  return source + "    return n\n";
}

// Long and short bodies one after another, in both orders: a long body takes
// the buffer it grew in, so the next function starts from an empty one; each
// body must hold its own instructions only, ending in its one return, and a
// long one holding a heap list still roots it first.
TEST(FunctionLoweringTest, LongBodiesBesideShortOnesKeepOnlyTheirOwnInstructions) {
  const std::string source = Counting("small1", 3) + Counting("big1", 3000) + Counting("small2", 2) +
                             Counting("big2", 2500, true) + Counting("small3", 1) +
                             "def main():\n    check(small1() + big1() + small2() + big2() + small3())\n";
  const ProgramIR program = CompileToIr(source);
  const struct {
    const char* name;
    std::size_t atLeast;
    std::size_t atMost;
  } expected[] = {{"small1", 4, 40}, {"big1", 4096, 100000}, {"small2", 4, 40},
                  {"big2", 4096, 100000}, {"small3", 4, 40}};
  for (const auto& e : expected) {
    const Function* found = nullptr;
    for (const Function& f : program.Functions)
      if (f.Name == e.name) found = &f;
    ASSERT_NE(found, nullptr) << e.name;
    const std::vector<Instr>& body = found->Body;
    EXPECT_GE(body.size(), e.atLeast) << e.name;
    EXPECT_LE(body.size(), e.atMost) << e.name;
    std::size_t returns = 0;
    for (const Instr& i : body) {
      ASSERT_TRUE(static_cast<bool>(i)) << e.name;
      if (Is<Return>(i)) ++returns;
      const auto* copy = As<Copy>(i);
      const auto* v = copy != nullptr ? As<Variable>(copy->Dst) : nullptr;
      if (v != nullptr && v->Name.View() != std::string(e.name) + ".xs") {
        EXPECT_EQ(v->Name.View(), std::string(e.name) + ".n") << e.name;
      }
    }
    EXPECT_EQ(returns, 1u) << e.name;
    EXPECT_TRUE(Is<Return>(body.back())) << e.name;
    EXPECT_EQ(Is<GcRoot>(body.front()), std::string(e.name) == "big2") << e.name;
  }
}

} // namespace

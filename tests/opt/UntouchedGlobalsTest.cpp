#include "opt/UntouchedGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

std::vector<std::string> GlobalsLeft(const ProgramIR& program) {
  std::vector<std::string> names;
  for (const VariablePtr& g : program.Globals) names.push_back(std::string(g->Name.Text()));
  for (const auto& [name, size] : program.GlobalArrays) names.push_back(name);
  return names;
}

// Each global is used in one place only, by a function before main, by main
// or by one after it, so that no function alone uses them all: the walk
// must go on past main to find the rest.
TEST(UntouchedGlobalsTest, KeepsEveryGlobalSomeFunctionUsesWhereverItStands) {
  struct Case {
    const char* what;
    bool mainFirst;
  };
  for (const Case c : {Case{"main first", true}, Case{"main last", false}}) {
    ProgramBuilder p;
    p.Global("g_main", DataType::UINT8).Global("g_read", DataType::UINT8).Global("g_aug", DataType::UINT16);
    p.Global("g_unused", DataType::UINT8).GlobalArray("a_store", 4).GlobalArray("a_unused", 4);
    p.GlobalArray("a_asm", 2);
    auto addMain = [&] { p.Function("main").Copy(Const(1), Var("g_main")).Ret(); };
    if (c.mainFirst) addMain();
    p.Function("reader").Copy(Var("g_read"), Tmp("t")).Ret(Tmp("t"));
    p.Function("stepper").AugAssign(BinaryOp::Add, Var("g_aug", DataType::UINT16), Const(1)).Ret();
    p.Function("storer").ArrayStore("a_store", Const(0), Const(3), DataType::UINT8, 4).Ret();
    p.Function("raw").InlineAsm("lds r24, a_asm").Ret();
    if (!c.mainFirst) addMain();
    ProgramIR program = p.Build();
    RemoveUntouchedGlobals(program);
    EXPECT_EQ(GlobalsLeft(program),
              (std::vector<std::string>{"g_main", "g_read", "g_aug", "a_store", "a_asm"}))
        << c.what;
  }
}

TEST(UntouchedGlobalsTest, StopsLookingOnceMainUsesThemAllAndKeepsThemAll) {
  ProgramBuilder p;
  p.Global("g", DataType::UINT8).GlobalArray("a", 2);
  p.Function("f").Copy(Const(0), Tmp("t")).Ret(Tmp("t"));
  p.Function("main").Copy(Const(1), Var("g")).ArrayStore("a", Const(1), Var("g"), DataType::UINT8, 2).Ret();
  ProgramIR program = p.Build();
  RemoveUntouchedGlobals(program);
  EXPECT_EQ(GlobalsLeft(program), (std::vector<std::string>{"g", "a"}));
}

} // namespace
} // namespace tevko::opt

#include <gtest/gtest.h>

#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"

using namespace tevko::testing;
using namespace tevko::ir;

TEST(IrInterpreterTest, Smoke) {
  ProgramBuilder p;
  p.Function("main").Copy(Const(3), Var("main.x")).Ret();
  auto program = p.Build();
  auto r = RunIr(program);
  EXPECT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("main.x"), 3);
}

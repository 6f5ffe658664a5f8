#include "opt/Coalescing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/IrText.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

TEST(CoalescingTest, ResultsGoStraightIntoTheCopysDestination) {
  const ValPtr a = Var("f.a");
  const ValPtr b = Var("f.b");
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  const std::vector<Case> cases = {
      {"t = a + b; v = t", B().Binary(BinaryOp::Add, a, b, Tmp("t")).Copy(Tmp("t"), Var("f.v")).Ret(Var("f.v")),
       B().Binary(BinaryOp::Add, a, b, Var("f.v")).Ret(Var("f.v"))},
      {"a widening copy stays apart",
       B().Binary(BinaryOp::Add, a, b, Tmp("t", T::UINT8)).Copy(Tmp("t", T::UINT8), Var("f.v", T::UINT16)),
       B().Binary(BinaryOp::Add, a, b, Tmp("t", T::UINT8)).Copy(Tmp("t", T::UINT8), Var("f.v", T::UINT16))},
      {"a narrowing copy merges",
       B().Binary(BinaryOp::Add, a, b, Tmp("t", T::UINT16)).Copy(Tmp("t", T::UINT16), Var("f.v", T::UINT8)),
       B().Binary(BinaryOp::Add, a, b, Var("f.v", T::UINT8))},
      {"a comparison widens safely",
       B().Binary(BinaryOp::LessThan, a, b, Tmp("t", T::UINT8)).Copy(Tmp("t", T::UINT8), Var("f.v", T::UINT16)),
       B().Binary(BinaryOp::LessThan, a, b, Var("f.v", T::UINT16))},
      {"a float conversion stays apart",
       B().Binary(BinaryOp::Add, a, b, Tmp("t", T::INT32)).Copy(Tmp("t", T::INT32), Var("f.z", T::FLOAT)),
       B().Binary(BinaryOp::Add, a, b, Tmp("t", T::INT32)).Copy(Tmp("t", T::INT32), Var("f.z", T::FLOAT))},
      {"a load converted stays apart",
       B().ArrayLoad("tab", a, Tmp("t", T::UINT8), T::UINT8, 4).Copy(Tmp("t", T::UINT8), Var("f.v", T::INT8)),
       B().ArrayLoad("tab", a, Tmp("t", T::UINT8), T::UINT8, 4).Copy(Tmp("t", T::UINT8), Var("f.v", T::INT8))},
      {"a load of the same type merges",
       B().ArrayLoad("tab", a, Tmp("t"), T::UINT8, 4).Copy(Tmp("t"), Var("f.v")),
       B().ArrayLoad("tab", a, Var("f.v"), T::UINT8, 4)},
      {"a temporary read twice stays",
       B().Binary(BinaryOp::Add, a, b, Tmp("t")).Copy(Tmp("t"), Var("f.v")).Ret(Tmp("t")),
       B().Binary(BinaryOp::Add, a, b, Tmp("t")).Copy(Tmp("t"), Var("f.v")).Ret(Tmp("t"))},
      {"a copy of another temporary stays",
       B().Binary(BinaryOp::Add, a, b, Tmp("t")).Copy(Tmp("u"), Var("f.v")),
       B().Binary(BinaryOp::Add, a, b, Tmp("t")).Copy(Tmp("u"), Var("f.v"))},
      {"a converting copy chain stays",
       B().Copy(Var("f.w", T::UINT16), Tmp("t", T::UINT8)).Copy(Tmp("t", T::UINT8), Var("f.v", T::UINT16)),
       B().Copy(Var("f.w", T::UINT16), Tmp("t", T::UINT8)).Copy(Tmp("t", T::UINT8), Var("f.v", T::UINT16))},
  };
  for (const Case& c : cases) {
    Function f = c.in.Build();
    const bool changed = CoalesceInstructions(f);
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

} // namespace
} // namespace tevko::opt

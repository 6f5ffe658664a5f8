#include "opt/RedundantArrayLoads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/Optimizer.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

TEST(RedundantArrayLoadsTest, ElementsLoadedAgainAreCopied) {
  const ValPtr i = Var("f.i");
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  auto B = [] { return IrBuilder("f"); };
  auto Load = [](IrBuilder b, const std::string& array, const ValPtr& index, const ValPtr& dst) {
    return b.ArrayLoad(array, index, dst, T::UINT8, 4);
  };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  const std::vector<Case> cases = {
      {"arr[3] twice", Load(Load(B(), "arr", Const(3), t), "arr", Const(3), u),
       Load(B(), "arr", Const(3), t).Copy(t, u)},
      {"arr[i] twice with arithmetic between",
       Load(Load(B(), "arr", i, t).Binary(BinaryOp::Add, t, Const(1), Tmp("s")), "arr", i, u),
       Load(B(), "arr", i, t).Binary(BinaryOp::Add, t, Const(1), Tmp("s")).Copy(t, u)},
      {"another element", Load(Load(B(), "arr", Const(3), t), "arr", Const(2), u),
       Load(Load(B(), "arr", Const(3), t), "arr", Const(2), u)},
      {"a line marker between", Load(Load(B(), "arr", Const(3), t).DebugLine(2), "arr", Const(3), u),
       Load(Load(B(), "arr", Const(3), t).DebugLine(2), "arr", Const(3), u)},
      {"a store to the array between",
       Load(Load(B(), "arr", Const(3), t).ArrayStore("arr", Const(1), Const(0), T::UINT8, 4), "arr", Const(3), u),
       Load(Load(B(), "arr", Const(3), t).ArrayStore("arr", Const(1), Const(0), T::UINT8, 4), "arr", Const(3), u)},
      {"a store to another array between",
       Load(Load(B(), "arr", Const(3), t).ArrayStore("other", Const(1), Const(0), T::UINT8, 4), "arr", Const(3), u),
       Load(B(), "arr", Const(3), t).ArrayStore("other", Const(1), Const(0), T::UINT8, 4).Copy(t, u)},
      {"a write to the index between", Load(Load(B(), "arr", i, t).Copy(Const(2), i), "arr", i, u),
       Load(Load(B(), "arr", i, t).Copy(Const(2), i), "arr", i, u)},
      {"a write to the holder between", Load(Load(B(), "arr", Const(3), t).Copy(Const(2), t), "arr", Const(3), u),
       Load(Load(B(), "arr", Const(3), t).Copy(Const(2), t), "arr", Const(3), u)},
      {"a load into its own index", Load(Load(B(), "arr", i, i), "arr", i, u), Load(Load(B(), "arr", i, i), "arr", i, u)},
      {"a call between", Load(Load(B(), "arr", Const(3), t).Call("h"), "arr", Const(3), u),
       Load(Load(B(), "arr", Const(3), t).Call("h"), "arr", Const(3), u)},
      {"an array an interrupt handler shares", Load(Load(B(), "buf", Const(0), t), "buf", Const(0), u),
       Load(Load(B(), "buf", Const(0), t), "buf", Const(0), u)},
  };
  for (const Case& c : cases) {
    Function f = c.in.Build();
    const bool changed = EliminateRedundantArrayLoads(f, SymbolSet{Sym("buf")});
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

TEST(RedundantArrayLoadsTest, ArraysAnInterruptHandlerReachesAreLoadedEachTime) {
  for (const bool handlerUsesBuf : {true, false}) {
    ProgramBuilder p;
    p.GlobalArray("buf", 4).GlobalArray("other", 4);
    p.Function("tick").Interrupt(3).Call("fill", {ABase(handlerUsesBuf ? "buf" : "other")}).Ret();
    p.Function("main")
        .ArrayLoad("buf", Const(0), Tmp("a"), T::UINT8, 4)
        .ArrayLoad("buf", Const(0), Tmp("b"), T::UINT8, 4)
        .Binary(BinaryOp::Add, Tmp("a"), Tmp("b"), Tmp("c"))
        .Call("foo", {Tmp("c")})
        .Ret();
    const ProgramIR out = Optimizer::Optimize(p.Build());
    int loads = 0;
    for (const Function& fn : out.Functions)
      if (fn.Name == "main")
        for (const InstrPtr& i : fn.Body) loads += i->Kind == InstrKind::ArrayLoad;
    EXPECT_EQ(loads, handlerUsesBuf ? 2 : 1);
  }
}

} // namespace
} // namespace tevko::opt

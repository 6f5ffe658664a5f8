#include "opt/RedundantArrayLoads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/IrText.h"
#include "ir/SymbolTable.h"
#include "opt/Optimizer.h"
#include "opt/ScratchArena.h"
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
  // arr[3] into t, then one element of each of `others` other arrays.
  auto ManyBetween = [&](int others) {
    IrBuilder b = Load(B(), "arr", Const(3), t);
    for (int k = 0; k < others; ++k)
      b = Load(b, std::string("o").append(std::to_string(k)), Const(0), Tmp(std::string("s").append(std::to_string(k))));
    return b;
  };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  const std::vector<Case> cases = {
      {"loads of many other arrays between", Load(ManyBetween(20), "arr", Const(3), u), ManyBetween(20).Copy(t, u)},
      {"loads of other arrays and a store between",
       Load(ManyBetween(3).ArrayStore("o1", Const(0), Const(1), T::UINT8, 4), "arr", Const(3), u),
       ManyBetween(3).ArrayStore("o1", Const(0), Const(1), T::UINT8, 4).Copy(t, u)},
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

// A holder named by number (a stem and digits, spelt only when asked) is
// compared with a constant index by its parts: a name that is the index's
// digits is a load into its own index and is never reused, one of another
// number or stem is. The names come from a table of their own, with a stem
// that leaves bare numbers and one that does not.
TEST(RedundantArrayLoadsTest, NumberedHoldersAreToldFromTheirIndexByTheirParts) {
  SymbolTable table;
  const std::uint32_t bare = table.Stem("");
  const std::uint32_t stemmed = table.Stem("n_");
  auto numbered = [&](std::uint32_t stem, std::uint32_t n) {
    return ValPtr(Make<Temporary>(table.Numbered(stem, n), T::UINT8));
  };
  const ValPtr u = Tmp("u");
  auto Load = [](IrBuilder b, const ValPtr& index, const ValPtr& dst) {
    return b.ArrayLoad("arr", index, dst, T::UINT8, 8);
  };
  struct Case {
    const char* what;
    ValPtr holder;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"the index's own digits", numbered(bare, 3), false},
      {"other digits", numbered(bare, 4), true},
      {"the digits after a stem", numbered(stemmed, 3), true},
  };
  for (const Case& c : cases) {
    Function f = Load(Load(IrBuilder("f"), Const(3), c.holder), Const(3), u).Build();
    const IrBuilder reused = Load(IrBuilder("f"), Const(3), c.holder).Copy(c.holder, u);
    const IrBuilder kept = Load(Load(IrBuilder("f"), Const(3), c.holder), Const(3), u);
    EXPECT_EQ(EliminateRedundantArrayLoads(f, SymbolSet{}), c.reused) << c.what;
    EXPECT_EQ(Texts(f.Body), Texts((c.reused ? reused : kept).Body())) << c.what;
  }
}

// Many elements held at once, in one run, then a store to one array and a
// write to one index: every element loaded again is copied unless that
// store or write ended it. Two bodies through one scratch arena: nothing
// the first left may be reused in the second.
TEST(RedundantArrayLoadsTest, ManyElementsHeldAtOnce) {
  constexpr int kArrays = 12, kIndexes = 12;
  const ValPtr i = Var("f.i");
  // Names built by appending: GCC 12 warns wrongly about "a" + std::string.
  auto array = [](int a) { return std::string("a").append(std::to_string(a)); };
  auto holder = [](int round, int a, int k) {
    std::string name("t");
    name.append(std::to_string(round)).append("_").append(std::to_string(a)).append("_").append(std::to_string(k));
    return Tmp(name);
  };
  // Index kIndexes stands for the variable i.
  auto index = [&](int k) { return k == kIndexes ? i : Const(k); };
  IrBuilder in("f"), out("f");
  for (int a = 0; a < kArrays; ++a)
    for (int k = 0; k <= kIndexes; ++k) {
      in.ArrayLoad(array(a), index(k), holder(0, a, k), T::UINT8, 16);
      out.ArrayLoad(array(a), index(k), holder(0, a, k), T::UINT8, 16);
    }
  in.ArrayStore(array(3), Const(0), Const(7), T::UINT8, 16).Copy(Const(2), i);
  out.ArrayStore(array(3), Const(0), Const(7), T::UINT8, 16).Copy(Const(2), i);
  for (int a = 0; a < kArrays; ++a)
    for (int k = 0; k <= kIndexes; ++k) {
      in.ArrayLoad(array(a), index(k), holder(1, a, k), T::UINT8, 16);
      if (a == 3 || k == kIndexes) out.ArrayLoad(array(a), index(k), holder(1, a, k), T::UINT8, 16);
      else out.Copy(holder(0, a, k), holder(1, a, k));
    }
  ScratchArena scratch;
  for (int pass = 0; pass < 2; ++pass) {
    Function f = in.Build();
    EXPECT_TRUE(ReuseArrayLoads(f, SymbolSet{}, &scratch));
    EXPECT_EQ(Texts(f.Body), Texts(out.Body())) << "pass " << pass;
    // The second body holds other elements only: none is reused.
    Function g = IrBuilder("g")
                     .ArrayLoad(array(0), Const(1), Tmp("x"), T::UINT8, 16)
                     .ArrayLoad(array(1), Const(0), Tmp("y"), T::UINT8, 16)
                     .Build();
    const std::vector<std::string> before = Texts(g.Body);
    EXPECT_FALSE(ReuseArrayLoads(g, SymbolSet{}, &scratch));
    EXPECT_EQ(Texts(g.Body), before);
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
        for (const Instr& i : fn.Body) loads += i->Kind == InstrKind::ArrayLoad;
    EXPECT_EQ(loads, handlerUsesBuf ? 2 : 1);
  }
}

} // namespace
} // namespace tevko::opt

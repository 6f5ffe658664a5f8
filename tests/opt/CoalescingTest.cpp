#include "opt/Coalescing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ir/IrText.h"
#include "opt/ConstantFolder.h"
#include "opt/CopyPropagation.h"
#include "opt/DeadCode.h"
#include "opt/DeadStores.h"
#include "opt/SymbolSet.h"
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

// What a merge says of itself, and what the pipeline builds on it: after
// merges of computations (no Copy) into variables, copy propagation, dead
// variable and local store removal, the sweep, propagation between
// variables and coalescing itself that were quiet stay quiet. A merged Copy
// can give copy propagation work (a constant the temporary's second
// assignment kept from it reaches the variable), so it does not count.
// Folding may find work: a mask merged into a narrower variable may now
// keep every bit it writes.
TEST(CoalescingTest, SaysWhenEveryMergeWroteAVariableFromNoCopy) {
  const ValPtr a = Var("f.a");
  const ValPtr b = Var("f.b");
  const ValPtr v = Var("f.v");
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    bool intoVariablesOnly;
    bool copiesFindWork; // copy propagation, after the merge
    bool foldingFindsWork = false;
  };
  const std::vector<Case> cases = {
      {"a sum into a variable", B().Binary(BinaryOp::Add, a, b, t).Copy(t, v).Ret(v), true, false},
      {"a call's result into a variable", B().Call("g", {a}, t).Copy(t, v).Call("h", {v}).Ret(v), true, false},
      {"a load into a variable read later",
       B().ArrayLoad("tab", a, t, T::UINT8, 4).Copy(t, v).Binary(BinaryOp::Add, v, b, u).Ret(u), true, false},
      {"a sum into a temporary", B().Binary(BinaryOp::Add, a, b, t).Copy(t, u).Ret(u), false, false},
      {"one merge into a variable, one into a temporary",
       B().Binary(BinaryOp::Add, a, b, t).Copy(t, v).Binary(BinaryOp::Sub, v, b, u).Copy(u, Tmp("w")).Ret(Tmp("w")),
       false, false},
      {"a copy of a constant the temporary's second assignment kept",
       B().Copy(Const(44), Tmp("t", T::UINT8))
           .Copy(Const(300), Tmp("t", T::UINT8))
           .Copy(Tmp("t", T::UINT8), Var("f.v", T::UINT8))
           .Binary(BinaryOp::Add, Var("f.v", T::UINT8), b, u)
           .Ret(u),
       false, true},
      {"a sum with a constant into a variable", B().Binary(BinaryOp::Add, a, Const(3), t).Copy(t, v).Ret(v), true, false},
      {"a mask merged into a narrower variable",
       B().Binary(BinaryOp::BitAnd, Var("f.a", T::UINT16), Const(255), Tmp("t", T::UINT16))
           .Copy(Tmp("t", T::UINT16), Var("f.v", T::UINT8))
           .Ret(Var("f.v", T::UINT8)),
       true, false, true},
  };
  const SymbolSet none;
  for (const Case& c : cases) {
    Function f = c.in.Build();
    // Both quiet before the merge, where what they do after it is asked.
    const bool asked = c.intoVariablesOnly || c.copiesFindWork;
    // Each step, run on a copy of `body`, says whether it changed it.
    const std::vector<std::pair<const char*, bool (*)(Function&)>> steps = {
        {"dead variable stores", [](Function& g) { return EliminateDeadVariableStores(g, SymbolSet{}); }},
        {"local dead stores", [](Function& g) { return EliminateLocalDeadStores(g, SymbolSet{}); }},
        {"the sweep", [](Function& g) { return SweepDeadCode(g); }},
        {"copies between variables", [](Function& g) { return PropagateVarCopies(g, SymbolSet{}); }},
    };
    auto finds = [](const Function& body, bool (*step)(Function&)) {
      Function g = body;
      return step(g);
    };
    if (asked) {
      Function before = f;
      ASSERT_FALSE(PropagateCopies(before, none, none)) << c.what;
      ASSERT_FALSE(finds(f, steps[0].second)) << c.what;
    }
    if (c.intoVariablesOnly) {
      for (const auto& [name, step] : steps) ASSERT_FALSE(finds(f, step)) << c.what << ", " << name;
      Function folded = f;
      ASSERT_FALSE(FoldConstants(folded)) << c.what;
    }
    bool intoVariablesOnly = false;
    ASSERT_TRUE(CoalesceInstructions(f, nullptr, &intoVariablesOnly)) << c.what;
    EXPECT_EQ(intoVariablesOnly, c.intoVariablesOnly) << c.what;
    if (!asked) continue;
    Function copies = f;
    EXPECT_EQ(PropagateCopies(copies, none, none), c.copiesFindWork) << c.what;
    Function folded = f;
    EXPECT_EQ(FoldConstants(folded), c.foldingFindsWork) << c.what;
    if (intoVariablesOnly) {
      for (const auto& [name, step] : steps) EXPECT_FALSE(finds(f, step)) << c.what << ", " << name;
      // Its own such merge leaves it nothing more.
      Function again = f;
      EXPECT_FALSE(CoalesceInstructions(again)) << c.what;
    }
  }
}

// Whether folding decides each merged instruction as it did before the
// merge: each body folds to nothing before, and folding finds work after
// exactly where the merge says it may.
TEST(CoalescingTest, SaysWhenFoldingDecidesTheMergedAlike) {
  const ValPtr a = Var("f.a", T::UINT16);
  const ValPtr t = Tmp("t", T::UINT16);
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    bool foldsAlike;
  };
  const std::vector<Case> cases = {
      {"a sum narrowed", B().Binary(BinaryOp::Add, a, Const(1), t).Copy(t, Var("f.v")).Ret(Var("f.v")), true},
      {"a copy narrowed", B().Copy(a, t).Copy(t, Var("f.v")).Ret(Var("f.v")), true},
      {"a mask kept at its width",
       B().Binary(BinaryOp::BitAnd, a, Const(255), t).Copy(t, Var("f.w", T::UINT16)).Ret(Var("f.w", T::UINT16)), true},
      {"a mask narrowed to its width",
       B().Binary(BinaryOp::BitAnd, a, Const(255), t).Copy(t, Var("f.v")).Ret(Var("f.v")), false},
  };
  for (const Case& c : cases) {
    Function f = c.in.Build();
    Function before = f;
    ASSERT_FALSE(FoldConstants(before)) << c.what;
    bool foldsAlike = !c.foldsAlike;
    ASSERT_TRUE(CoalesceInstructions(f, nullptr, nullptr, &foldsAlike)) << c.what;
    EXPECT_EQ(foldsAlike, c.foldsAlike) << c.what;
    EXPECT_EQ(FoldConstants(f), !c.foldsAlike) << c.what;
  }
}

// Local dead stores find nothing after any merge where they found nothing
// before, into a variable or not: the merged instruction reads what the
// computation read and writes where the copy wrote.
TEST(CoalescingTest, LeavesLocalDeadStoresNothingNew) {
  const ValPtr a = Var("f.a");
  const ValPtr b = Var("f.b");
  const ValPtr v = Var("f.v");
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  auto B = [] { return IrBuilder("f"); };
  const std::vector<std::pair<const char*, IrBuilder>> cases = {
      {"a sum into a temporary", B().Binary(BinaryOp::Add, a, b, t).Copy(t, u).Ret(u)},
      {"a copy into a temporary", B().Copy(a, t).Copy(t, u).Ret(u)},
      {"a copy into a variable written again after a read",
       B().Copy(a, t).Copy(t, v).Call("g", {v}).Copy(Const(1), v).Ret(v)},
      {"a load into a variable written again after a read",
       B().ArrayLoad("tab", a, t, T::UINT8, 4).Copy(t, v).Call("g", {v}).Copy(Const(1), v).Ret(v)},
  };
  for (const auto& [what, in] : cases) {
    Function f = in.Build();
    Function before = f;
    ASSERT_FALSE(EliminateLocalDeadStores(before, SymbolSet{})) << what;
    ASSERT_TRUE(CoalesceInstructions(f)) << what;
    EXPECT_FALSE(EliminateLocalDeadStores(f, SymbolSet{})) << what;
  }
}

// Dead variable stores find nothing after a merge where they found nothing
// before, unless a copy merged away read a float: beside raw assembly such a
// copy stays even when nothing reads its variable, and the merged one may not.
TEST(CoalescingTest, SaysWhenACopyOfAFloatWent) {
  const ValPtr v = Var("f.v");
  const ValPtr t = Tmp("t");
  const ValPtr real = Var("f.r", T::FLOAT);
  const ValPtr realTmp = Tmp("t", T::FLOAT);
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    bool noFloat;
  };
  const std::vector<Case> cases = {
      {"a copy of a variable into one read later", B().Copy(Var("f.a"), t).Copy(t, v).Call("g", {v}).Ret(), true},
      {"a sum into a variable returned", B().Binary(BinaryOp::Add, Var("f.a"), Const(1), t).Copy(t, v).Ret(v), true},
      {"a float copied beside raw assembly",
       B().InlineAsm("nop").Copy(real, realTmp).Copy(realTmp, Var("f.w", T::FLOAT)).Ret(), false},
  };
  for (const Case& c : cases) {
    Function f = c.in.Build();
    Function before = f;
    ASSERT_FALSE(EliminateDeadVariableStores(before, SymbolSet{})) << c.what;
    bool noFloat = !c.noFloat;
    ASSERT_TRUE(CoalesceInstructions(f, nullptr, nullptr, nullptr, &noFloat)) << c.what;
    EXPECT_EQ(noFloat, c.noFloat) << c.what;
    EXPECT_EQ(EliminateDeadVariableStores(f, SymbolSet{}), !c.noFloat) << c.what;
  }
}

} // namespace
} // namespace tevko::opt

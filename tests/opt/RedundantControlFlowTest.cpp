/*
 * Checks the pass that removes redundant control flow: a jump that would only fall onto its own
 * label goes, with line markers between not counting, and a label goes once nothing but assembly
 * text names it. The cases list the input positions expected to survive. The file also checks that
 * the pass reports when a second run would find nothing. It checks that the in-place pass and the
 * copying variant report, from one walk, whether the body held a label and two array loads, and
 * that both leave the same body.
 */
#include "opt/RedundantControlFlow.h"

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

// Runs the pass on a fresh build and maps each surviving instruction back to its position in the
// input. The pass only removes, so survivors keep input order and `next` only moves forward.
// Between equal instructions the scan takes the first one at or after `next`: for Jump L_1, Jump
// L_1, Label L_1, Ret, the first jump matches 0 and the label matches 2.
std::vector<std::size_t> KeptPositions(const IrBuilder& in) {
  Function f = in.Build();
  RemoveRedundantControlFlow(f);
  std::vector<std::size_t> kept;
  std::size_t next = 0;
  for (const Instr& instr : f.Body) {
    while (next < in.Body().size() && !(in.Body()[next] == instr)) ++next;
    // Fails when an instruction has no equal input at or after `next`, meaning the pass changed or
    // reordered it.
    EXPECT_LT(next, in.Body().size()) << ToText(instr);
    kept.push_back(next++);
  }
  return kept;
}

TEST(RedundantControlFlowTest, JumpsAndLabels) {
  using P = std::vector<std::size_t>;
  struct Case {
    const char* what;
    IrBuilder body;
    P kept;
  };
  // In "one walk", the second jump falls onto L_1 and goes, but the walk has already passed the
  // first jump, so it stays. L_1 stays because that jump names it, giving {0, 2, 3}.
  const std::vector<Case> cases = {
      {"a jump to the next label goes, and then its label",
       IrBuilder("f").Jump("L_1").Label("L_1").Ret(), P{2}},
      {"line markers between do not count",
       IrBuilder("f").Jump("L_1").DebugLine(3).DebugLine(4).Label("L_1").Ret(), P{1, 2, 4}},
      {"any other instruction between keeps the jump",
       IrBuilder("f").Jump("L_1").Copy(Const(1), Var("x")).Label("L_1").Ret(), P{0, 1, 2, 3}},
      {"a jump to another label stays",
       IrBuilder("f").Jump("L_2").Label("L_1").Label("L_2").Ret(), P{0, 2, 3}},
      {"one walk: a jump before a removed jump stays",
       IrBuilder("f").Jump("L_1").Jump("L_1").Label("L_1").Ret(), P{0, 2, 3}},
      {"a conditional jump to the next label stays",
       IrBuilder("f").JumpIfZero(Var("c"), "L_1").Label("L_1").Ret(), P{0, 1, 2}},
      {"a label nothing names goes", IrBuilder("f").Label("L_5").Ret(), P{1}},
      {"a label only assembly text names goes",
       IrBuilder("f").InlineAsm("rjmp L_5").Label("L_5").Ret(), P{0, 2}},
      {"a label a branch on error names stays",
       IrBuilder("f").Call("g").BranchOnError("L_5").Ret().Label("L_5").SignalError(Const(0)), P{0, 1, 2, 3, 4}},
      {"a label a caught error names stays",
       IrBuilder("f").SignalError(Const(1), "L_5").Label("L_5").Ret(), P{0, 1, 2}},
      {"a label named by a jump anywhere stays",
       IrBuilder("f").Label("L_0").Copy(Const(1), Var("x")).JumpIfZero(Var("c"), "L_0").Ret(), P{0, 1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptPositions(c.body), c.kept) << c.what;
}

// The pass says when a second one would find nothing; the pipeline then
// skips it. Where what went lay right after a jump that stays, the jump may
// now fall onto its label.
TEST(RedundantControlFlowTest, SaysWhenASecondPassFindsNothing) {
  struct Case {
    const char* what;
    IrBuilder body;
    bool settled;
  };
  // In the third case, L_1 is named by nothing and goes. Jump L_2 then lies right before Label
  // L_2, a state the single walk never saw, so the body is not settled.
  const std::vector<Case> cases = {
      {"nothing goes", IrBuilder("f").JumpIfZero(Var("c"), "L_1").Ret().Label("L_1").Ret(), true},
      {"a label nothing names, after a return", IrBuilder("f").Ret().Label("L_1").Ret(), true},
      {"a jump now falls onto its label once a label between goes",
       IrBuilder("f").Jump("L_2").Label("L_1").Label("L_2").Ret(), false},
      {"the same with line markers between",
       IrBuilder("f").Jump("L_2").DebugLine(1).Label("L_1").DebugLine(2).Label("L_2").Ret(), false},
      {"a jump now falls onto its label once a jump between goes",
       IrBuilder("f").Jump("L_1").Jump("L_1").Label("L_1").Ret(), false},
      {"a jump to the next label goes, after a computation",
       IrBuilder("f").Copy(Const(1), Var("x")).Jump("L_1").Label("L_1").Ret(), true},
      {"a label between a jump and a computation goes",
       IrBuilder("f").JumpIfZero(Var("c"), "L_2").Jump("L_3").Label("L_1").Copy(Const(1), Var("x")).Label("L_2")
           .Label("L_3").Ret(),
       false},
  };
  for (const Case& c : cases) {
    for (const bool inPlace : {true, false}) {
      Function f = c.body.Build();
      // Starts as the opposite of the expected answer, so a pass that never writes the flag fails
      // the check.
      bool settled = !c.settled;
      if (inPlace) {
        RemoveRedundantJumpsAndLabels(f, nullptr, nullptr, nullptr, &settled);
      } else {
        std::vector<Instr> copy;
        CopyWithoutRedundantJumpsAndLabels(c.body.Body(), copy, nullptr, nullptr, nullptr, &settled);
        // The copy replaces the body so the second-pass check below runs on the result.
        f.Body = copy;
      }
      EXPECT_EQ(settled, c.settled) << c.what;
      // A body said to be settled is one: the second pass finds nothing.
      if (settled) {
        EXPECT_FALSE(RemoveRedundantControlFlow(f)) << c.what;
      }
    }
  }
}

// The copy answers, from the same walk, what the pipeline would otherwise
// ask with walks of its own; so does the pass in place, leaving what the
// copy holds.
TEST(RedundantControlFlowTest, CopyTellsOfLabelsAndArrayLoads) {
  using T = DataType;
  struct Case {
    const char* what;
    IrBuilder body;
    bool label, twoLoads;
  };
  auto B = [] { return IrBuilder("f"); };
  const std::vector<Case> cases = {
      {"neither", B().Copy(Const(1), Var("x")).Ret(), false, false},
      {"a label that goes still counts", B().Label("L_1").Ret(), true, false},
      {"one load", B().ArrayLoad("a", Const(0), Tmp("t"), T::UINT8, 4).Ret(Tmp("t")), false, false},
      {"two loads", B().ArrayLoad("a", Const(0), Tmp("t"), T::UINT8, 4).ArrayLoad("a", Const(1), Tmp("u"), T::UINT8, 4).Ret(),
       false, true},
      {"a flash load counts too",
       B().Label("L_1").ArrayLoadFlash("b", Const(0), Tmp("t")).ArrayLoad("a", Const(1), Tmp("u"), T::UINT8, 4)
           .JumpIfZero(Var("c"), "L_1").Ret(),
       true, true},
  };
  for (const Case& c : cases) {
    const Function f = c.body.Build();
    std::vector<Instr> copy;
    bool label = !c.label, twoLoads = !c.twoLoads;
    // The copy reads f's unchanged body, so HoldsLabel(f) reports what the input held: in the
    // second case Label L_1 goes, yet it still counts.
    CopyWithoutRedundantJumpsAndLabels(f.Body, copy, &label, nullptr, &twoLoads);
    EXPECT_EQ(label, c.label) << c.what;
    EXPECT_EQ(twoLoads, c.twoLoads) << c.what;
    EXPECT_EQ(label, HoldsLabel(f)) << c.what;
    Function inPlace = c.body.Build();
    label = !c.label;
    twoLoads = !c.twoLoads;
    // Here the label and load flags sit in the third and fourth places, after one null; in the
    // copy call a null sits between them.
    RemoveRedundantJumpsAndLabels(inPlace, nullptr, &label, &twoLoads);
    EXPECT_EQ(label, c.label) << c.what;
    EXPECT_EQ(twoLoads, c.twoLoads) << c.what;
    // Both ways must leave the same instruction text.
    EXPECT_EQ(Texts(inPlace.Body), Texts(copy)) << c.what;
  }
}

} // namespace
} // namespace tevko::opt

/*
 * Checks UnrollConstantLoops on bodies built with IrBuilder. It either compares the rewritten
 * instruction text with a hand-built expected body, or counts the kinds of instruction that
 * remain. RangeLoop emits the shape the pass looks for: a constant copy into f.i, a head label, a
 * greater-or-equal exit test, the body, a continue label with an add of 1, a back jump and the
 * exit label. An accepted loop becomes one copy of its body per counter value, each preceded by a
 * copy of that value and with its labels suffixed by _u and the value, then a final copy of the
 * bound. A refused loop must leave the body text untouched, and the bool result must say whether
 * anything changed.
 */
#include "opt/LoopUnroller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/InstrAccess.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// Every loop here counts with this one variable, so one loop's start copy can sit right after
// another loop's final copy of the same name.
const ValPtr kI = Var("f.i");

// The generator's range loop: start copy, head, test, body, increment, back
// jump, exit label.
IrBuilder& RangeLoop(IrBuilder& b, std::int32_t start, std::int32_t bound, int bodyCalls,
                     const std::string& tag = "") {
  // The tag suffix keeps the head, continue and exit labels of several loops in one body distinct.
  b.Copy(Const(start), kI).Label("H" + tag).JumpIfGreaterOrEqual(kI, Const(bound), "X" + tag);
  for (int k = 0; k < bodyCalls; ++k) b.Call("foo", {kI});
  b.Label("C" + tag).AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H" + tag).Label("X" + tag);
  return b;
}

TEST(LoopUnrollerTest, CountedLoopsBecomeOneCopyPerValue) {
  IrBuilder in("f");
  RangeLoop(in, 0, 4, 2).Ret(kI);
  Function f = in.Build();
  ASSERT_TRUE(UnrollConstantLoops(f));
  IrBuilder out("f");
  out.Copy(Const(0), kI);
  // The original start copy stays. Each value then gets its own copy into the counter, so the body
  // sees a constant. The head, test, add, back jump and exit label are all gone.
  for (int v = 0; v < 4; ++v)
    out.Copy(Const(v), kI).Call("foo", {kI}).Call("foo", {kI}).Label("C_u" + std::to_string(v));
  // After the last copy the counter holds the bound, 4, just as the loop would leave it.
  out.Copy(Const(4), kI).Ret(kI);
  EXPECT_EQ(Texts(f.Body), Texts(out.Body()));
  // A second run finds no counted loop left and reports no change.
  EXPECT_FALSE(UnrollConstantLoops(f));
}

TEST(LoopUnrollerTest, OneTripLeavesFewerInstructionsThanTheLoop) {
  IrBuilder in("f");
  in.Call("before");
  RangeLoop(in, 3, 4, 0).Ret(kI);
  Function f = in.Build();
  ASSERT_TRUE(UnrollConstantLoops(f));
  IrBuilder out("f");
  // The loop's seven instructions (copy, head label, test, continue label, add, back jump, exit
  // label) shrink to four: the start copy, the copy of 3, the label C_u3 and the final copy of 4.
  out.Call("before").Copy(Const(3), kI).Copy(Const(3), kI).Label("C_u3").Copy(Const(4), kI).Ret(kI);
  EXPECT_EQ(Texts(f.Body), Texts(out.Body()));
}

TEST(LoopUnrollerTest, RenamesLabelsJumpsAndErrorBranchesPerCopy) {
  IrBuilder in("f");
  in.Copy(Const(2), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X")
      .JumpIfZero(Var("f.c"), "C")
      .Call("foo", {kI})
      .BranchOnError("E")
      .Jump("C")
      .Label("E")
      .SignalError(Const(1), "E")
      .Label("C")
      .DebugLine(3)
      .AugAssign(BinaryOp::Add, kI, Const(1))
      .DebugLine(4)
      .Jump("H")
      .Label("X");
  Function f = in.Build();
  ASSERT_TRUE(UnrollConstantLoops(f));
  IrBuilder out("f");
  out.Copy(Const(2), kI);
  // In each copy, every label and every JumpIfZero, Jump, BranchOnError and SignalError target
  // gets the _u suffix, so the two copies never share a label. The debug lines around the removed
  // add stay where they were.
  for (int v = 2; v < 4; ++v) {
    const std::string s = "_u" + std::to_string(v);
    out.Copy(Const(v), kI)
        .JumpIfZero(Var("f.c"), "C" + s)
        .Call("foo", {kI})
        .BranchOnError("E" + s)
        .Jump("C" + s)
        .Label("E" + s)
        .SignalError(Const(1), "E" + s)
        .Label("C" + s)
        .DebugLine(3)
        .DebugLine(4);
  }
  out.Copy(Const(4), kI);
  EXPECT_EQ(Texts(f.Body), Texts(out.Body()));
}

TEST(LoopUnrollerTest, LeavesLoopsOutsideTheLimits) {
  struct Case {
    const char* what;
    IrBuilder in;
    bool unrolled;
  };
  auto Loop = [](std::int32_t start, std::int32_t bound, int calls) {
    IrBuilder b("f");
    RangeLoop(b, start, bound, calls);
    return b;
  };
  // The first two cases differ by one body call: the pass's size count puts the first just inside
  // its limit and the second just past it. A bound of 17 is refused even with a single call.
  std::vector<Case> cases = {
      {"bound 16, 4 counted instructions: 60 added", Loop(0, 16, 3), true},
      {"bound 16, 5 counted instructions: 75 added", Loop(0, 16, 4), false},
      {"bound 17", Loop(16, 17, 1), false},
      {"start beyond the bound", Loop(5, 4, 1), false},
      {"negative start", Loop(-1, 4, 1), false},
  };
  {
    IrBuilder b("f");
    // The JumpIfZero and the Jump to the exit label from inside the body leave early, so the trip
    // count is not fixed.
    b.Copy(Const(0), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").JumpIfZero(Var("f.c"), "X")
        .Jump("X").AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H").Label("X");
    cases.push_back({"a break", b, false});
  }
  {
    // while i < 4 and c > 7: the second test leaves through the exit label.
    IrBuilder b("f");
    b.Copy(Const(0), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").JumpIfLessOrEqual(Var("c"), Const(7), "X")
        .AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H").Label("X");
    cases.push_back({"a second test of the condition", b, false});
  }
  {
    IrBuilder b("f");
    // The extra label Y between the start copy and the head could be a jump target, so that copy
    // is not taken as the loop's start.
    b.Copy(Const(0), kI).Label("Y").Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").Call("foo")
        .AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H").Label("X");
    cases.push_back({"the start copy behind a label", b, false});
  }
  {
    IrBuilder b("f");
    b.Copy(Const(0), kI);
    // Twenty calls push the start copy beyond the distance the pass looks back to find it.
    for (int k = 0; k < 20; ++k) b.Call("foo");
    b.Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").Call("foo").AugAssign(BinaryOp::Add, kI, Const(1))
        .Jump("H").Label("X");
    cases.push_back({"the start copy more than 20 positions back", b, false});
  }
  {
    IrBuilder b("f");
    // The constant copy is overwritten by a copy of f.k, and the start is taken only from the
    // nearest write before the head.
    b.Copy(Const(0), kI).Copy(Var("f.k"), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").Call("foo")
        .AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H").Label("X");
    cases.push_back({"the last write of the counter is not a constant", b, false});
  }
  {
    IrBuilder b("f");
    b.Copy(Const(0), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").Call("foo", {kI})
        .Binary(BinaryOp::Add, kI, Const(1), kI).AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H").Label("X");
    cases.push_back({"the body writes the counter", b, false});
  }
  {
    IrBuilder b("f");
    b.Copy(Const(0), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(4), "X").Call("foo")
        .AugAssign(BinaryOp::Add, kI, Const(2)).Jump("H").Label("X");
    cases.push_back({"a step of 2", b, false});
  }
  // Each refused case must leave the function's instructions exactly as the builder produced them.
  for (Case& c : cases) {
    Function f = c.in.Build();
    EXPECT_EQ(UnrollConstantLoops(f), c.unrolled) << c.what;
    if (!c.unrolled) {
      EXPECT_EQ(Texts(f.Body), Texts(c.in.Body())) << c.what;
    }
  }
}

TEST(LoopUnrollerTest, FindsTheStartAfterAnEarlierUnrolling) {
  // The second loop's own start copy stands behind the first loop's final
  // copy; with a variable start it is never unrolled.
  IrBuilder in("f");
  RangeLoop(in, 0, 2, 1, "a");
  // Unrolling the first loop ends with a copy of 2 into f.i. The second loop's nearest write is
  // still the copy of f.k, so it stays, and its test is the one JumpIfGreaterOrEqual left.
  in.Copy(Var("f.k"), kI).Label("Hb").JumpIfGreaterOrEqual(kI, Const(4), "Xb").Call("bar", {kI})
      .AugAssign(BinaryOp::Add, kI, Const(1)).Jump("Hb").Label("Xb").Ret();
  Function f = in.Build();
  ASSERT_TRUE(UnrollConstantLoops(f));
  std::size_t jge = 0;
  for (const Instr& i : f.Body) jge += i->Kind == InstrKind::JumpIfGreaterOrEqual;
  EXPECT_EQ(jge, 1u);
}

TEST(LoopUnrollerTest, UnrollsTheLastLoopAfterTestsThatStay) {
  // A counted test with no way back, and a loop with a variable start, both
  // before the loop that unrolls: each stays as it is.
  IrBuilder in("f");
  // This test jumps forward to Z and nothing jumps back to S, so it is not a loop.
  in.Label("S").JumpIfGreaterOrEqual(kI, Const(4), "Z");
  in.Copy(Var("f.k"), kI).Label("Hb").JumpIfGreaterOrEqual(kI, Const(4), "Xb").Call("bar", {kI})
      .AugAssign(BinaryOp::Add, kI, Const(1)).Jump("Hb").Label("Xb");
  RangeLoop(in, 0, 3, 1, "c");
  in.Label("Z").Ret();
  Function f = in.Build();
  ASSERT_TRUE(UnrollConstantLoops(f));
  std::size_t jge = 0, foo = 0;
  for (const Instr& i : f.Body) {
    jge += i->Kind == InstrKind::JumpIfGreaterOrEqual;
    if (const auto* call = As<Call>(i)) foo += call->FunctionName.View() == "foo";
  }
  // The S test and the Hb loop keep their two tests, while the c loop's single call becomes one
  // call for each of the values 0, 1 and 2.
  EXPECT_EQ(jge, 2u);
  EXPECT_EQ(foo, 3u);
}

TEST(LoopUnrollerTest, UnrollsNestedLoopsWithTheirCopies) {
  const ValPtr j = Var("f.j");
  IrBuilder in("f");
  // The inner loop's start copy sits inside the outer body, so every outer copy carries its own
  // inner loop.
  in.Copy(Const(0), kI).Label("H").JumpIfGreaterOrEqual(kI, Const(2), "X")
      .Copy(Const(0), j).Label("IH").JumpIfGreaterOrEqual(j, Const(3), "IX").Call("foo", {kI, j})
      .AugAssign(BinaryOp::Add, j, Const(1)).Jump("IH").Label("IX")
      .AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H").Label("X").Ret();
  Function f = in.Build();
  ASSERT_TRUE(UnrollConstantLoops(f));
  std::size_t calls = 0;
  for (const Instr& i : f.Body) {
    // Both levels must unroll: no conditional jump survives, and the call appears 2 × 3 = 6 times,
    // once per pair of counter values.
    EXPECT_FALSE(IsConditionalJump(*i)) << ToText(i);
    calls += i->Kind == InstrKind::Call;
  }
  EXPECT_EQ(calls, 6u);
}

} // namespace
} // namespace tevko::opt

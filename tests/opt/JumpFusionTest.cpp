/*
 * Tests the jump fusion passes. CollapseBoolJumps folds a comparison into a temporary that is then
 * zero-tested into one compare-and-jump. CollapseBitChecks folds a bit check that is then compared
 * with 0 or 1 into a bit jump. FuseJumps does both in one walk. Each case pairs an input body with
 * its expected body: the fused definition is left as a copy of 0 into the temporary, unless
 * FuseJumps is told to drop it. Fusion stops at labels a jump names, at line markers, at other
 * readers of the result and at variable destinations.
 */
#include "opt/JumpFusion.h"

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

// Input and expected bodies, each built from its own IrBuilder, with a message naming the case.
struct Case {
  const char* what;
  IrBuilder in;
  IrBuilder out;
};

// Runs the pass on a fresh Function built from each input and compares the result with the
// expected body as text.
void Check(const std::vector<Case>& cases, bool (*pass)(Function&)) {
  for (const Case& c : cases) {
    Function f = c.in.Build();
    const bool changed = pass(f);
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    // The pass must report a change exactly when the expected text differs from the input, so
    // every unchanged case must also return false.
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

TEST(JumpFusionTest, ComparisonsAndTheirJumpBecomeOneJump) {
  const ValPtr a = Var("f.a");
  const ValPtr b = Var("f.b");
  const ValPtr t = Tmp("t");
  // Every case starts a fresh builder because the calls chain onto and extend the builder they are
  // made on.
  auto B = [] { return IrBuilder("f"); };
  auto Cmp = [&](BinaryOp op) { return B().Binary(op, a, b, t); };
  // What fusion leaves of the comparison: t is set to 0, and only the jump still tests a and b.
  auto Zero = [&] { return B().Copy(Const(0), t); };
  // With jnz the jump keeps the comparison; with jz it takes the negation. For example, < with jz
  // becomes JumpIfGreaterOrEqual and <= with jz becomes JumpIfGreaterThan.
  std::vector<Case> cases = {
      {"== then jnz", Cmp(BinaryOp::Equal).JumpIfNotZero(t, "L"), Zero().JumpIfEqual(a, b, "L")},
      {"== then jz", Cmp(BinaryOp::Equal).JumpIfZero(t, "L"), Zero().JumpIfNotEqual(a, b, "L")},
      {"!= then jnz", Cmp(BinaryOp::NotEqual).JumpIfNotZero(t, "L"), Zero().JumpIfNotEqual(a, b, "L")},
      {"!= then jz", Cmp(BinaryOp::NotEqual).JumpIfZero(t, "L"), Zero().JumpIfEqual(a, b, "L")},
      {"< then jnz", Cmp(BinaryOp::LessThan).JumpIfNotZero(t, "L"), Zero().JumpIfLessThan(a, b, "L")},
      {"< then jz", Cmp(BinaryOp::LessThan).JumpIfZero(t, "L"), Zero().JumpIfGreaterOrEqual(a, b, "L")},
      {"<= then jnz", Cmp(BinaryOp::LessEqual).JumpIfNotZero(t, "L"), Zero().JumpIfLessOrEqual(a, b, "L")},
      {"<= then jz", Cmp(BinaryOp::LessEqual).JumpIfZero(t, "L"), Zero().JumpIfGreaterThan(a, b, "L")},
      {"> then jnz", Cmp(BinaryOp::GreaterThan).JumpIfNotZero(t, "L"), Zero().JumpIfGreaterThan(a, b, "L")},
      {"> then jz", Cmp(BinaryOp::GreaterThan).JumpIfZero(t, "L"), Zero().JumpIfLessOrEqual(a, b, "L")},
      {">= then jnz", Cmp(BinaryOp::GreaterEqual).JumpIfNotZero(t, "L"), Zero().JumpIfGreaterOrEqual(a, b, "L")},
      {">= then jz", Cmp(BinaryOp::GreaterEqual).JumpIfZero(t, "L"), Zero().JumpIfLessThan(a, b, "L")},
      {"not a comparison", Cmp(BinaryOp::Add).JumpIfNotZero(t, "L"), Cmp(BinaryOp::Add).JumpIfNotZero(t, "L")},
      {"a label nothing names is passed over", Cmp(BinaryOp::LessThan).Label("M").JumpIfZero(t, "L"),
       Zero().Label("M").JumpIfGreaterOrEqual(a, b, "L")},
      {"a label a jump names stops",
       Cmp(BinaryOp::LessThan).Label("M").JumpIfZero(t, "L").Jump("M"),
       Cmp(BinaryOp::LessThan).Label("M").JumpIfZero(t, "L").Jump("M")},
      {"a line marker stops", Cmp(BinaryOp::LessThan).DebugLine(2).JumpIfZero(t, "L"),
       Cmp(BinaryOp::LessThan).DebugLine(2).JumpIfZero(t, "L")},
      {"the jump tests another temporary", Cmp(BinaryOp::LessThan).JumpIfZero(Tmp("u"), "L"),
       Cmp(BinaryOp::LessThan).JumpIfZero(Tmp("u"), "L")},
      {"a result with another reader stays",
       Cmp(BinaryOp::LessThan).JumpIfZero(t, "L").Call("foo", {t}),
       Cmp(BinaryOp::LessThan).JumpIfZero(t, "L").Call("foo", {t})},
      {"a variable destination stays", B().Binary(BinaryOp::LessThan, a, b, Var("f.c")).JumpIfZero(Var("f.c"), "L"),
       B().Binary(BinaryOp::LessThan, a, b, Var("f.c")).JumpIfZero(Var("f.c"), "L")},
  };
  Check(cases, CollapseBoolJumps);
}

TEST(JumpFusionTest, BitChecksAndTheirJumpBecomeABitJump) {
  const ValPtr port = Mem(0x23);
  const ValPtr t = Tmp("t");
  auto B = [] { return IrBuilder("f"); };
  // A BitCheck of bit 3 of a memory operand into t, the same shape in every case.
  auto Chk = [&] { return B().BitCheck(port, 3, t); };
  auto Zero = [&] { return B().Copy(Const(0), t); };
  // A test that t is 1 or not 0 becomes JumpIfBitSet; a test that t is 0 or not 1 becomes
  // JumpIfBitClear; the constant may be on either side. Against 2, the check on a variable is
  // zeroed and the jump kept, while on a register nothing changes, because the read itself must
  // stay.
  std::vector<Case> cases = {
      {"t == 1", Chk().JumpIfEqual(t, Const(1), "L"), Zero().JumpIfBitSet(port, 3, "L")},
      {"1 == t", Chk().JumpIfEqual(Const(1), t, "L"), Zero().JumpIfBitSet(port, 3, "L")},
      {"t != 0", Chk().JumpIfNotEqual(t, Const(0), "L"), Zero().JumpIfBitSet(port, 3, "L")},
      {"t == 0", Chk().JumpIfEqual(t, Const(0), "L"), Zero().JumpIfBitClear(port, 3, "L")},
      {"0 != t... t != 1", Chk().JumpIfNotEqual(Const(1), t, "L"), Zero().JumpIfBitClear(port, 3, "L")},
      {"t == 2 on a variable: never taken, before and after",
       B().BitCheck(Var("f.x"), 3, t).JumpIfEqual(t, Const(2), "L"), Zero().JumpIfEqual(t, Const(2), "L")},
      {"t == 2 on a register keeps the read", Chk().JumpIfEqual(t, Const(2), "L"),
       Chk().JumpIfEqual(t, Const(2), "L")},
      {"no constant", Chk().JumpIfEqual(t, Var("f.y"), "L"), Chk().JumpIfEqual(t, Var("f.y"), "L")},
      {"another jump kind", Chk().JumpIfNotZero(t, "L"), Chk().JumpIfNotZero(t, "L")},
      {"a label nothing names is passed over", Chk().Label("M").JumpIfEqual(t, Const(1), "L"),
       Zero().Label("M").JumpIfBitSet(port, 3, "L")},
      {"a caught error's label stops", Chk().Label("M").JumpIfEqual(t, Const(1), "L").SignalError(Const(1), "M"),
       Chk().Label("M").JumpIfEqual(t, Const(1), "L").SignalError(Const(1), "M")},
      {"a result with another reader stays", Chk().JumpIfEqual(t, Const(1), "L").Ret(t),
       Chk().JumpIfEqual(t, Const(1), "L").Ret(t)},
  };
  Check(cases, CollapseBitChecks);
}

// Both fusions from one walk: the same as running them one after the
// other, and with the fused definitions dropped, that body without its new
// copies of 0.
TEST(JumpFusionTest, BothFusionsAtOnceMatchTheTwoPasses) {
  const ValPtr a = Var("f.a");
  const ValPtr port = Mem(0x23);
  const ValPtr t = Tmp("t");
  const ValPtr u = Tmp("u");
  auto B = [] { return IrBuilder("f"); };
  // An input and the body FuseJumps must give when it drops the fused definitions instead of
  // zeroing them.
  struct Both {
    const char* what;
    IrBuilder in;
    IrBuilder dropped; // FuseJumps with the fused definitions dropped
  };
  // The later cases show that a fused definition stays whenever its result is still read by
  // another fused or unfused jump.
  std::vector<Both> cases = {
      {"a comparison, then a bit check",
       B().Binary(BinaryOp::LessThan, a, Const(3), t).JumpIfZero(t, "L").BitCheck(port, 3, u).JumpIfEqual(u, Const(1), "M"),
       B().JumpIfGreaterOrEqual(a, Const(3), "L").JumpIfBitSet(port, 3, "M")},
      {"a bit check whose result a fused comparison also read stays",
       B().BitCheck(port, 3, u).JumpIfEqual(u, Const(1), "L").Binary(BinaryOp::Equal, u, Const(1), t).JumpIfNotZero(t, "M"),
       B().BitCheck(port, 3, u).JumpIfEqual(u, Const(1), "L").JumpIfEqual(u, Const(1), "M")},
      {"a comparison whose result a bit check's jump reads stays",
       B().Binary(BinaryOp::Equal, a, Const(1), u).JumpIfNotZero(u, "L").Label("M").BitCheck(port, 3, t).JumpIfEqual(t, u, "N"),
       B().Binary(BinaryOp::Equal, a, Const(1), u).JumpIfNotZero(u, "L").Label("M").BitCheck(port, 3, t).JumpIfEqual(t, u, "N")},
      {"a label a jump names stops both",
       B().Binary(BinaryOp::LessThan, a, Const(3), t).Label("M").JumpIfZero(t, "L").BitCheck(port, 3, u).Label("N")
           .JumpIfEqual(u, Const(1), "M").Jump("N"),
       B().Binary(BinaryOp::LessThan, a, Const(3), t).Label("M").JumpIfZero(t, "L").BitCheck(port, 3, u).Label("N")
           .JumpIfEqual(u, Const(1), "M").Jump("N")},
      {"nothing to fuse", B().Copy(a, t).Ret(t), B().Copy(a, t).Ret(t)},
  };
  for (const Both& c : cases) {
    // Each run builds its own Function from the same input, so no pass sees another pass's
    // changes.
    Function apart = c.in.Build();
    // Both passes run, each after the other, and their results are kept apart so that each side of
    // the || below is evaluated.
    const bool boolJumps = CollapseBoolJumps(apart);
    const bool bitChecks = CollapseBitChecks(apart);
    Function zeroed = c.in.Build();
    // FuseJumps without dropping must report the same change flag as the two passes together and
    // yield the same text.
    EXPECT_EQ(FuseJumps(zeroed, false), boolJumps || bitChecks) << c.what;
    EXPECT_EQ(Texts(zeroed.Body), Texts(apart.Body)) << c.what;
    Function dropped = c.in.Build();
    // With dropping, the copies of 0 disappear while the change flag stays the same.
    EXPECT_EQ(FuseJumps(dropped, true), boolJumps || bitChecks) << c.what;
    EXPECT_EQ(Texts(dropped.Body), Texts(c.dropped.Body())) << c.what;
  }
}

} // namespace
} // namespace tevko::opt

/*
 * Tests the two dead-store passes on small bodies built with IrBuilder. EliminateLocalDeadStores
 * drops a definition that is overwritten before any read within a straight run, and
 * EliminateDeadVariableStores drops copies into locals that nothing reads. Table rows go through
 * Check, which compares the rewritten body's text with the expected one and derives the expected
 * return value from whether input and output differ. The remaining tests read the passes' optional
 * out-parameters and confirm each answer by running a pass a second time.
 */
#include "opt/DeadStores.h"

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

// One table row: a label printed on failure, the body given to the pass, and the body expected
// after it.
struct Case {
  const char* what;
  IrBuilder in;
  IrBuilder out;
};

// The only name the passes are told is global; stores to g are kept by both passes, as the "a
// global stays" and "a global" rows check.
const SymbolSet kGlobals = {Sym("g")};

// Builds a fresh Function from each row's input, so no row sees another's changes, and expects
// true from the pass exactly when the row's output text differs from its input.
void Check(const std::vector<Case>& cases, bool (*pass)(Function&, const SymbolSet&)) {
  for (const Case& c : cases) {
    Function f = c.in.Build();
    const bool changed = pass(f, kGlobals);
    // The row's label tags each failure, since every row runs inside one test.
    EXPECT_EQ(Texts(f.Body), Texts(c.out.Body())) << c.what;
    EXPECT_EQ(changed, Texts(c.in.Body()) != Texts(c.out.Body())) << c.what;
  }
}

// Only three rows drop anything: the two plain overwrites and the temporary's binary. In every
// other row something between the two stores reads x or ends the straight run, so the output
// equals the input.
TEST(DeadStoresTest, OverwrittenDefinitionsGo) {
  const ValPtr x = Var("f.x");
  const ValPtr t = Tmp("t");
  auto B = [] { return IrBuilder("f"); };
  // Each row chains onto its own builder from B, so rows share no instructions.
  const std::vector<Case> cases = {
      {"x = 1; x = 2", B().Copy(Const(1), x).Copy(Const(2), x).Ret(x), B().Copy(Const(2), x).Ret(x)},
      {"line markers between do not matter", B().Copy(Const(1), x).DebugLine(3).Copy(Const(2), x).Ret(x),
       B().DebugLine(3).Copy(Const(2), x).Ret(x)},
      {"a read between keeps it", B().Copy(Const(1), x).Call("foo", {x}).Copy(Const(2), x).Ret(x),
       B().Copy(Const(1), x).Call("foo", {x}).Copy(Const(2), x).Ret(x)},
      {"a label between keeps it", B().Copy(Const(1), x).Label("L").Copy(Const(2), x).Ret(x),
       B().Copy(Const(1), x).Label("L").Copy(Const(2), x).Ret(x)},
      {"a conditional jump between keeps it", B().Copy(Const(1), x).JumpIfZero(t, "L").Copy(Const(2), x).Ret(x),
       B().Copy(Const(1), x).JumpIfZero(t, "L").Copy(Const(2), x).Ret(x)},
      {"a temporary's binary", B().Binary(BinaryOp::Add, x, Const(1), t).Copy(Const(2), t).Ret(t),
       B().Copy(Const(2), t).Ret(t)},
      {"a global stays", B().Copy(Const(1), Var("g")).Copy(Const(2), Var("g")).Ret(),
       B().Copy(Const(1), Var("g")).Copy(Const(2), Var("g")).Ret()},
      {"a call's result is never pending", B().Call("h", {}, x).Copy(Const(2), x).Ret(x),
       B().Call("h", {}, x).Copy(Const(2), x).Ret(x)},
      {"an augmented assignment reads its target",
       B().Copy(Const(1), x).AugAssign(BinaryOp::Add, x, Const(1)).Copy(Const(2), x).Ret(x),
       B().Copy(Const(1), x).AugAssign(BinaryOp::Add, x, Const(1)).Copy(Const(2), x).Ret(x)},
      {"a register read stays", B().Copy(Mem(0xC6), x).Copy(Const(2), x).Ret(x),
       B().Copy(Mem(0xC6), x).Copy(Const(2), x).Ret(x)},
      {"a bytearray access reads its pointer",
       B().Copy(Var("f.a", DataType::UINT16), Var("f.p", DataType::UINT16)).BytearrayLoad("f.p", Const(0), t)
           .Copy(Var("f.b", DataType::UINT16), Var("f.p", DataType::UINT16)).Ret(t),
       B().Copy(Var("f.a", DataType::UINT16), Var("f.p", DataType::UINT16)).BytearrayLoad("f.p", Const(0), t)
           .Copy(Var("f.b", DataType::UINT16), Var("f.p", DataType::UINT16)).Ret(t)},
      {"raw assembly may read anything", B().Copy(Const(1), x).InlineAsm("nop").Copy(Const(2), x).Ret(x),
       B().Copy(Const(1), x).InlineAsm("nop").Copy(Const(2), x).Ret(x)},
  };
  // Rows whose input equals their output also check that the pass reports no change.
  Check(cases, EliminateLocalDeadStores);
}

// Whether a removed copy followed a jump, line markers and other removed
// copies aside: only then can a jump come to stand right before its label.
TEST(DeadStoresTest, SaysWhenARemovedCopyFollowedAJump) {
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  auto B = [] { return IrBuilder("f"); };
  // afterJump is the value the pass is expected to write through its fourth argument.
  struct Flag {
    const char* what;
    IrBuilder body;
    bool afterJump;
  };
  // In the last three rows, either no removed copy follows the jump or a kept instruction
  // separates them: a call, a conditional jump, or, in the final row, the copy itself, which
  // Ret(x) reads. In the run-after-a-call row the jump comes after the removed copies, so the flag
  // stays false.
  const std::vector<Flag> cases = {
      {"right after", B().Jump("L").Copy(Const(1), x).Label("L").Ret(), true},
      {"after line markers", B().Jump("L").DebugLine(2).Copy(Const(1), x).Label("L").Ret(), true},
      {"after another removed copy",
       B().Jump("L").Copy(Const(1), x).DebugLine(2).Copy(Const(2), y).Label("L").Ret(), true},
      {"a kept instruction between", B().Jump("L").Call("g").Copy(Const(1), x).Label("L").Ret(), false},
      {"after a conditional jump", B().JumpIfZero(Var("f.c"), "L").Copy(Const(1), x).Label("L").Ret(), false},
      {"a run of removed copies after a call",
       B().Call("g").Copy(Const(1), x).DebugLine(2).Copy(Const(2), y).Copy(Const(3), x).Jump("L").Label("L").Ret(), false},
      {"a kept copy after the jump", B().Jump("L").Copy(Const(1), x).Label("L").Ret(x), false},
  };
  for (const Flag& c : cases) {
    Function f = c.body.Build();
    // Starts false, so a true result can only come from the pass setting it.
    bool afterJump = false;
    EliminateDeadVariableStores(f, kGlobals, nullptr, &afterJump);
    EXPECT_EQ(afterJump, c.afterJump) << c.what;
  }
}

// Whether a removed copy read a variable: only then can a second call find
// a variable that lost its last reader, and so more to drop.
TEST(DeadStoresTest, SaysWhenARemovedCopyReadAVariable) {
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  const ValPtr t = Tmp("t");
  auto B = [] { return IrBuilder("f"); };
  // copiedVariable is the flag expected from the first call; secondCallDrops is what a second call
  // on the body the first call left must return.
  struct Flag {
    const char* what;
    IrBuilder body;
    bool copiedVariable;
    bool secondCallDrops;
  };
  // Worked chain: the first call drops only x into f.z, because x is still read by y into x. Once
  // that copy is gone, x has no reader, so the second call drops y into x: one link per call.
  const std::vector<Flag> cases = {
      {"a constant", B().Copy(Const(1), x).Ret(), false, false},
      {"a temporary", B().Binary(BinaryOp::Add, Var("f.a"), Const(1), t).Copy(t, x).Ret(), false, false},
      {"a variable that lost its last reader", B().Copy(Var("f.p"), y).Copy(y, x).Ret(), true, true},
      {"a variable read elsewhere", B().Call("g", {}, y).Copy(y, x).Ret(y), true, false},
      {"a chain of copies, one link per call",
       B().Copy(Var("f.p"), y).Copy(y, x).Copy(x, Var("f.z")).Ret(), true, true},
  };
  for (const Flag& c : cases) {
    Function f = c.body.Build();
    bool copiedVariable = false;
    // Every row must drop something on the first call; the fifth argument receives the
    // copied-variable flag.
    EXPECT_TRUE(EliminateDeadVariableStores(f, kGlobals, nullptr, nullptr, &copiedVariable)) << c.what;
    EXPECT_EQ(copiedVariable, c.copiedVariable) << c.what;
    // Called again with no out-parameters; its return value says whether the first removal left
    // more to drop.
    EXPECT_EQ(EliminateDeadVariableStores(f, kGlobals), c.secondCallDrops) << c.what;
  }
}

// What the removed copies read, of each kind: the pipeline skips the steps
// such a removal cannot give work by it, so a kind left out would skip one
// that has work.
TEST(DeadStoresTest, SaysWhatTheRemovedCopiesRead) {
  const ValPtr x = Var("f.x");
  const ValPtr y = Var("f.y");
  const ValPtr t = Tmp("t");
  auto B = [] { return IrBuilder("f"); };
  struct Read {
    const char* what;
    IrBuilder body;
    CopiedSources copied;
  };
  // Only removed copies count. In the last row, t into x is read by Ret and kept, so only the
  // constant into y goes and every field stays false. LastReadGone is set only when no read of the
  // source survives: Ret(y) or the pointer load through f.q keeps it false.
  const std::vector<Read> cases = {
      {"a constant", B().Copy(Const(1), x).Ret(), {}},
      {"a temporary", B().Binary(BinaryOp::Add, Var("f.a"), Const(1), t).Copy(t, x).Ret(), {.Temporary = true}},
      {"a variable read elsewhere", B().Call("g", {}, y).Copy(y, x).Ret(y), {.Variable = true}},
      {"a variable read only there", B().Call("g", {}, y).Copy(y, x).Ret(), {.Variable = true, .LastReadGone = true}},
      {"a variable read by two copies that both go", B().Copy(Var("f.z"), x).Copy(Var("f.z"), y).Ret(),
       {.Variable = true, .LastReadGone = true}},
      {"a variable read by two copies, one kept", B().Copy(Var("f.z"), x).Copy(Var("f.z"), y).Ret(y),
       {.Variable = true}},
      {"a variable read through a pointer", B().Copy(Var("f.q", DataType::UINT16), x).BytearrayLoad("f.q", Const(0), t).Ret(t),
       {.Variable = true}},
      {"an array by its base", B().Copy(ABase("f.a"), Var("f.p", DataType::UINT16)).Ret(), {.Array = true}},
      {"each of several", B().Copy(ABase("f.a"), Var("f.p", DataType::UINT16)).Copy(t, x).Copy(Var("f.b"), y).Ret(),
       {.Variable = true, .LastReadGone = true, .Temporary = true, .Array = true}},
      {"a copy kept counts for nothing", B().Copy(t, x).Copy(Const(2), y).Ret(x), {}},
  };
  for (const Read& c : cases) {
    Function f = c.body.Build();
    CopiedSources copied;
    // The seventh argument receives the sources; every argument before it is null.
    EXPECT_TRUE(EliminateDeadVariableStores(f, kGlobals, nullptr, nullptr, nullptr, nullptr, &copied)) << c.what;
    EXPECT_EQ(copied.Variable, c.copied.Variable) << c.what;
    EXPECT_EQ(copied.LastReadGone, c.copied.LastReadGone) << c.what;
    EXPECT_EQ(copied.Temporary, c.copied.Temporary) << c.what;
    EXPECT_EQ(copied.Array, c.copied.Array) << c.what;
  }
}

// Whether each name a dropped definition or copy read is read again in its
// run before it is written: only then does a second removal of local dead
// stores find nothing the first left, and only then does dropping unread
// copies leave that removal nothing. Each answer is checked by running it.
TEST(DeadStoresTest, SaysWhenWhatTheDroppedReadIsReadAgain) {
  const ValPtr a = Var("f.a");
  const ValPtr x = Var("f.x");
  const ValPtr v = Var("f.v");
  auto B = [] { return IrBuilder("f"); };
  struct Dropped {
    const char* what;
    IrBuilder body;
    bool repeated;
  };
  // The definition of x from a goes.
  const std::vector<Dropped> local = {
      {"a constant", B().Copy(Const(1), x).Copy(Const(2), x).Ret(x), true},
      {"a name read again", B().Copy(Const(1), a).Copy(a, x).Copy(Const(2), x).Call("g", {a}).Copy(Const(3), a).Ret(x),
       true},
      {"a name whose run ends first",
       B().Copy(Const(1), a).Copy(a, x).Copy(Const(2), x).Label("L").Copy(Const(3), a).Ret(x), true},
      {"a name written next", B().Copy(Const(1), a).Copy(a, x).Copy(Const(2), x).Copy(Const(3), a).Ret(x), false},
  };
  for (const Dropped& c : local) {
    Function f = c.body.Build();
    // Starts at the opposite of the expected answer, so a pass that never writes the flag fails
    // the check.
    bool settled = !c.repeated;
    // Each row must drop the definition of x from a, or the flag would describe nothing.
    ASSERT_TRUE(EliminateLocalDeadStores(f, kGlobals, nullptr, &settled)) << c.what;
    EXPECT_EQ(settled, c.repeated) << c.what;
    // Worked: in "a name written next", dropping a into x leaves a = 1 followed directly by a = 3.
    // The second removal therefore drops a = 1 and returns true, matching a false flag.
    EXPECT_EQ(EliminateLocalDeadStores(f, kGlobals), !c.repeated) << c.what << ", a second removal";
  }
  // The copies into v (and w) go, nothing reading them.
  const std::vector<Dropped> unread = {
      {"a constant", B().Copy(Const(1), v).Ret(), true},
      {"a name read again", B().Copy(Const(1), a).Copy(a, v).Call("g", {a}).Copy(Const(3), a).Ret(a), true},
      {"a name written next", B().Copy(Const(1), a).Copy(a, v).Copy(Const(3), a).Ret(a), false},
      {"a name read next by a copy that goes too",
       B().Copy(Const(1), a).Copy(a, v).Copy(a, Var("f.w")).Copy(Const(3), a).Ret(a), false},
  };
  for (const Dropped& c : unread) {
    Function f = c.body.Build();
    // A copy, so the local pass can be tried without touching f; every row must give it nothing to
    // do before the copies go.
    Function before = f;
    ASSERT_FALSE(EliminateLocalDeadStores(before, kGlobals)) << c.what;
    CopiedSources copied;
    ASSERT_TRUE(EliminateDeadVariableStores(f, kGlobals, nullptr, nullptr, nullptr, nullptr, &copied)) << c.what;
    EXPECT_EQ(copied.ReadsRepeatedInRun, c.repeated) << c.what;
    // Worked: in the last row both copies out of a go, leaving a = 1 and a = 3 with no read
    // between. The local pass then has work, so ReadsRepeatedInRun must be false.
    EXPECT_EQ(EliminateLocalDeadStores(f, kGlobals), !c.repeated) << c.what << ", local dead stores after";
  }
}

TEST(DeadStoresTest, CopiesNothingReadsGo) {
  const ValPtr x = Var("f.x");
  auto B = [] { return IrBuilder("f"); };
  // Raw assembly keeps a copy only when it names the variable's short name in braces: {x} keeps
  // the store to main.x, while {y} lets it go. A bytearray load keeps the copy into the pointer it
  // reads.
  const std::vector<Case> cases = {
      {"never read", B().Copy(Const(1), x).Ret(), B().Ret()},
      {"read somewhere", B().Copy(Const(1), x).Label("L").Call("foo", {x}).Ret(),
       B().Copy(Const(1), x).Label("L").Call("foo", {x}).Ret()},
      {"a global", B().Copy(Const(1), Var("g")).Ret(), B().Copy(Const(1), Var("g")).Ret()},
      {"a function reference", B().Copy(FRef("h"), Var("f.r", DataType::FUNCREF)).Ret(),
       B().Copy(FRef("h"), Var("f.r", DataType::FUNCREF)).Ret()},
      {"a register read", B().Copy(Mem(0xC6), x).Ret(), B().Copy(Mem(0xC6), x).Ret()},
      {"a float temporary with raw assembly", B().Copy(Tmp("t", DataType::FLOAT), Var("f.z", DataType::FLOAT)).InlineAsm("nop").Ret(),
       B().Copy(Tmp("t", DataType::FLOAT), Var("f.z", DataType::FLOAT)).InlineAsm("nop").Ret()},
      {"named by raw assembly", B().Copy(Const(5), Var("main.x")).InlineAsm("ldi r24, {x}").Ret(),
       B().Copy(Const(5), Var("main.x")).InlineAsm("ldi r24, {x}").Ret()},
      {"not named by raw assembly", B().Copy(Const(5), Var("main.x")).InlineAsm("ldi r24, {y}").Ret(),
       B().InlineAsm("ldi r24, {y}").Ret()},
      {"a bytearray pointer", B().Copy(Tmp("t", DataType::UINT16), Var("f.p", DataType::UINT16)).BytearrayLoad("f.p", Const(0), Tmp("u")).Ret(Tmp("u")),
       B().Copy(Tmp("t", DataType::UINT16), Var("f.p", DataType::UINT16)).BytearrayLoad("f.p", Const(0), Tmp("u")).Ret(Tmp("u"))},
  };
  Check(cases, EliminateDeadVariableStores);
}

} // namespace
} // namespace tevko::opt

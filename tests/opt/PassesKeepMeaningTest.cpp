// Every pass alone, the whole per-function pipeline and the whole optimiser
// on generated bodies in the generator's style (temporaries written once and
// just before their read, structured labels, counted loops, expansion
// markers): the interpreter sees the same calls and the same end, and the
// result stays well formed. A fault shows in the pass that makes it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ir/IrSerializer.h"
#include "opt/Coalescing.h"
#include "opt/ConstantFolder.h"
#include "opt/CopyPropagation.h"
#include "opt/DeadCode.h"
#include "opt/DeadStores.h"
#include "opt/FunctionNames.h"
#include "opt/FunctionPipeline.h"
#include "opt/InstrAccess.h"
#include "opt/JumpFusion.h"
#include "opt/LoopUnroller.h"
#include "opt/Optimizer.h"
#include "opt/RedundantArrayLoads.h"
#include "opt/RedundantControlFlow.h"
#include "opt/RedundantMasks.h"
#include "opt/ScratchArena.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrChecker.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// Builds a main in the generator's style: every variable starts at a constant, 3 to 10 random
// statements follow, and the last call passes every variable, so the final values appear in the
// interpreter's trace.
class BodyMaker {
public:
  explicit BodyMaker(std::uint32_t seed) : rng_(seed) {}

  ProgramIR Make() {
    ProgramBuilder p;
    IrBuilder& f = p.Function("main");
    // Each variable gets a constant from 0 to 199 before any statement can read it.
    for (const VariablePtr& v : vars_) f.Copy(Const(Pick(200)), v);
    Statements(f, 0, 3 + static_cast<int>(Pick(8)));
    std::vector<ValPtr> all(vars_.begin(), vars_.end());
    f.Call("check", all).Ret();
    return p.Build();
  }

private:
  // Returns a value from 0 to n-1.
  std::uint32_t Pick(std::uint32_t n) { return rng_() % n; }
  ValPtr AnyVar() { return vars_[Pick(static_cast<std::uint32_t>(vars_.size()))]; }
  // One operand in three is a constant from -40 to 259, which covers negative values and values
  // wider than a byte.
  ValPtr Operand() { return Pick(3) == 0 ? Const(static_cast<std::int32_t>(Pick(300)) - 40) : AnyVar(); }
  // A fresh name for each temporary, so every temporary is written exactly once.
  ValPtr NewTmp(DataType type = DataType::UINT8) { return Tmp(NumberedName("tmp_", temps_++), type); }
  std::string NewLabel() { return NumberedName("L_", labels_++); }

  void Statements(IrBuilder& f, int depth, int count) {
    for (int k = 0; k < count; ++k) Statement(f, depth);
  }

  void Statement(IrBuilder& f, int depth) {
    static const BinaryOp kOps[] = {BinaryOp::Add, BinaryOp::Sub, BinaryOp::Mul, BinaryOp::BitAnd,
                                    BinaryOp::BitOr, BinaryOp::BitXor, BinaryOp::LessThan, BinaryOp::Equal};
    // Below depth 2 all ten forms are possible; deeper down only the six straight-line forms are,
    // which bounds how far ifs and loops nest.
    switch (Pick(depth < 2 ? 10 : 6)) {
    case 0: f.Copy(Operand(), AnyVar()); break;
    case 1: f.Copy(AnyVar(), AnyVar()); break;
    case 2: {
      const ValPtr t = NewTmp(Pick(2) == 0 ? DataType::UINT8 : DataType::UINT16);
      // The temporary is read right after its only write, as the generator's style requires.
      f.Binary(kOps[Pick(8)], Operand(), Operand(), t).Copy(t, AnyVar());
      break;
    }
    case 3: {
      const ValPtr t = NewTmp();
      // Masks with 0x0F or 0xFF give EliminateRedundantMasks something to find.
      f.Binary(BinaryOp::BitAnd, AnyVar(), Const(static_cast<std::int32_t>(Pick(2) == 0 ? 0x0F : 0xFF)), t)
          .Call("foo", {t});
      break;
    }
    case 4: f.Call("foo", {Operand()}); break;
    case 5: {
      const ValPtr t = NewTmp();
      // The divisor is 1 to 7, never zero.
      f.Binary(BinaryOp::FloorDiv, AnyVar(), Const(1 + static_cast<std::int32_t>(Pick(7))), t).Copy(t, AnyVar());
      break;
    }
    case 6: {
      // if / else
      const std::string otherwise = NewLabel(), end = NewLabel();
      const ValPtr c = NewTmp();
      f.Binary(BinaryOp::LessThan, AnyVar(), Operand(), c).JumpIfZero(c, otherwise);
      Statements(f, depth + 1, 1 + static_cast<int>(Pick(3)));
      f.Jump(end).Label(otherwise);
      Statements(f, depth + 1, static_cast<int>(Pick(3)));
      f.Label(end);
      break;
    }
    case 7: {
      // A counted loop, its counter written by nothing else.
      const std::string top = NewLabel(), exit = NewLabel();
      // The counter's name takes the label count, so every loop has its own counter. It starts at
      // 0 or 1 and stops at a limit of 1 to 4, so each loop ends after at most four turns.
      const VariablePtr i = Var(NumberedName("main.i", labels_));
      f.Copy(Const(static_cast<std::int32_t>(Pick(2))), i).Label(top).JumpIfGreaterOrEqual(
          i, Const(static_cast<std::int32_t>(1 + Pick(4))), exit);
      Statements(f, depth + 1, 1 + static_cast<int>(Pick(2)));
      // The counter is sometimes passed to a call, so its value at each turn appears in the trace.
      if (Pick(3) == 0) f.Call("foo", {i});
      f.AugAssign(BinaryOp::Add, i, Const(1)).Jump(top).Label(exit);
      break;
    }
    case 8: {
      // An expansion of an inline function.
      f.Begin("@inl:h");
      const ValPtr t = NewTmp();
      const ValPtr v = AnyVar();
      f.Binary(BinaryOp::Add, v, Const(static_cast<std::int32_t>(Pick(3))), t).Call("foo", {t}).Call("foo", {v}).Call(
          "bar", {t});
      f.End("@inl:h");
      break;
    }
    default: {
      // A while loop on a variable that counts down.
      const std::string top = NewLabel(), exit = NewLabel();
      const VariablePtr n = Var(NumberedName("main.n", labels_));
      const ValPtr t = NewTmp();
      // n starts at 0 to 3 and drops by one each turn until it equals 0, so the loop always ends.
      f.Copy(Const(static_cast<std::int32_t>(Pick(4))), n).Label(top).JumpIfEqual(n, Const(0), exit);
      Statements(f, depth + 1, 1);
      f.Binary(BinaryOp::Sub, n, Const(1), t).Copy(t, n).Jump(top).Label(exit);
      break;
    }
    }
  }

  std::mt19937 rng_;
  const std::vector<VariablePtr> vars_ = {Var("main.a"), Var("main.b"), Var("main.c"),
                                          Var("main.w", DataType::UINT16), Var("main.s", DataType::INT8)};
  int temps_ = 0, labels_ = 0;
};

// One pass under test: its name for failure messages, and a function that changes the body in
// place.
struct Pass {
  const char* name;
  std::function<void(Function&)> run;
};

// The empty symbol set passed wherever a pass takes one.
const SymbolSet kNone;

// Every entry runs one pass on its own, except the last, which runs the whole per-function
// pipeline.
std::vector<Pass> Passes() {
  return {
      {"RemoveRedundantControlFlow", [](Function& f) { RemoveRedundantControlFlow(f); }},
      {"PropagateCopies", [](Function& f) { PropagateCopies(f, kNone, kNone); }},
      {"PropagateVarCopies", [](Function& f) { PropagateVarCopies(f, kNone); }},
      {"FoldConstants", [](Function& f) { FoldConstants(f); }},
      {"EliminateRedundantMasks", [](Function& f) { EliminateRedundantMasks(f, kNone, kNone); }},
      {"EliminateRedundantArrayLoads", [](Function& f) { EliminateRedundantArrayLoads(f, kNone); }},
      {"EliminateLocalDeadStores", [](Function& f) { EliminateLocalDeadStores(f, kNone); }},
      {"EliminateDeadVariableStores", [](Function& f) { EliminateDeadVariableStores(f, kNone); }},
      {"CoalesceInstructions", [](Function& f) { CoalesceInstructions(f); }},
      {"SweepDeadCode", [](Function& f) { SweepDeadCode(f); }},
      {"UnrollConstantLoops", [](Function& f) { UnrollConstantLoops(f); }},
      {"CollapseBoolJumps", [](Function& f) { CollapseBoolJumps(f); }},
      {"CollapseBitChecks", [](Function& f) { CollapseBitChecks(f); }},
      {"OptimizeFunction", [](Function& f) { OptimizeFunction(f, kNone, kNone); }},
  };
}

TEST(PassesKeepMeaningTest, EveryPassKeepsWhatGeneratedBodiesDo) {
  const IrCheckOptions open{.AllowOpenMarkers = true};
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const ProgramIR original = BodyMaker(seed).Make();
    // The generated program must pass the checker without open markers allowed, and must return,
    // before any pass runs.
    ASSERT_EQ(CheckProgramIr(original), std::vector<std::string>{}) << seed;
    const RunResult expected = RunIr(original);
    ASSERT_EQ(expected.outcome.ToText(), "returned") << seed;
    for (const Pass& pass : Passes()) {
      // Each pass gets a fresh copy of the original, so a failure points at that pass alone.
      ProgramIR changed = original;
      pass.run(changed.Functions[0]);
      EXPECT_EQ(CheckProgramIr(changed, open), std::vector<std::string>{}) << pass.name << ", seed " << seed;
      const RunResult got = RunIr(changed);
      EXPECT_EQ(got.outcome.ToText(), expected.outcome.ToText()) << pass.name << ", seed " << seed;
      // The traces of calls must match exactly; the original body is printed so the failure can be
      // reproduced.
      ASSERT_EQ(got.TraceText(), expected.TraceText()) << pass.name << ", seed " << seed << "\n"
                                                      << ::testing::PrintToString(Texts(original.Functions[0].Body));
    }
    // The whole optimiser, outlining and all, twice: the same calls, and
    // the same text both times.
    const ProgramIR once = Optimizer::Optimize(original);
    EXPECT_EQ(CheckProgramIr(once, open), std::vector<std::string>{}) << seed;
    EXPECT_EQ(RunIr(once).TraceText(), expected.TraceText()) << seed;
    // Optimising the same input twice must serialize to the same text.
    EXPECT_EQ(IrSerializer::SerializeToString(Optimizer::Optimize(original)), IrSerializer::SerializeToString(once))
        << seed;
  }
}

// Bodies of no particular style: temporaries written several times and
// copied into each other, jumps anywhere, array loads. Only the shapes
// matter, for the rules the pipeline relies on to skip a step's turn.
ir::Function WildBody(std::uint32_t seed) {
  // Seeded so that each seed gives the same body every time.
  std::mt19937 rng(seed);
  auto pick = [&](std::uint32_t n) { return rng() % n; };
  // Temporaries appear among the destinations, so they may be written several times, unlike
  // BodyMaker's.
  const std::vector<ValPtr> names = {Var("f.a"), Var("f.b"), Var("f.w", DataType::UINT16), Tmp("tmp_1"), Tmp("tmp_2"),
                                     Tmp("tmp_3"), Tmp("tmp_4", DataType::UINT16)};
  auto name = [&] { return names[pick(static_cast<std::uint32_t>(names.size()))]; };
  auto operand = [&] { return pick(3) == 0 ? Const(static_cast<std::int32_t>(pick(300))) : name(); };
  static const BinaryOp kOps[] = {BinaryOp::Add, BinaryOp::Sub, BinaryOp::BitAnd, BinaryOp::BitOr, BinaryOp::LessThan};
  auto label = [&] { return NumberedName("L_", static_cast<int>(pick(4))); };
  IrBuilder f("f");
  // Ten to forty-nine random instructions before the labels and the return.
  const int length = 10 + static_cast<int>(pick(40));
  for (int k = 0; k < length; ++k) {
    switch (pick(10)) {
    case 0:
    case 1: f.Copy(operand(), name()); break;
    case 2:
    case 3: f.Binary(kOps[pick(5)], operand(), operand(), name()); break;
    case 4: f.Label(label()); break;
    case 5: f.JumpIfZero(name(), label()); break;
    case 6: f.Jump(label()); break;
    // Half the calls write a result and half write none.
    case 7: f.Call("foo", {operand()}, pick(2) == 0 ? name() : NoneV()); break;
    case 8: f.ArrayLoad("arr", operand(), name(), DataType::UINT8, 8); break;
    default: f.Binary(BinaryOp::BitAnd, name(), Const(pick(2) == 0 ? 0x0F : 0xFF), name()); break;
    }
  }
  // Every label a jump may name exists.
  for (int k = 0; k < 4; ++k) f.Label(NumberedName("L_", k));
  f.Ret(name());
  return f.Build();
}

TEST(PassesKeepMeaningTest, PipelineSkipsOnlyTurnsThatWouldChangeNothing) {
  for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
    // One seed in eight uses a generator-style body; the rest use wild ones.
    const Function original = seed % 8 == 0 ? BodyMaker(seed).Make().Functions[0] : WildBody(seed);
    Function skipping = original, running = original;
    OptimizeFunction(skipping, kNone, kNone);
    // The trailing false gives the run the test compares against; skipping must leave the same
    // text.
    OptimizeFunction(running, kNone, kNone, nullptr, false);
    ASSERT_EQ(Texts(skipping.Body), Texts(running.Body)) << seed << "\n"
                                                         << ::testing::PrintToString(Texts(original.Body));
  }
}

// A sweep that says it settled the body is trusted to skip the next one.
TEST(PassesKeepMeaningTest, SettledSweepLeavesWhatASecondSweepWouldLeave) {
  for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
    Function f = seed % 8 == 0 ? BodyMaker(seed).Make().Functions[0] : WildBody(seed);
    ScratchArena scratch;
    // Sweeps until one reports the body settled, up to eight times; a seed that never settles in
    // eight sweeps checks nothing.
    for (int round = 0; round < 8; ++round) {
      bool settled = false;
      const bool changed = SweepDeadCode(f, &scratch, &settled);
      if (!settled) continue;
      const std::vector<std::string> left = Texts(f.Body);
      // After a settled sweep, another sweep must report no change and leave the text as it was.
      EXPECT_FALSE(SweepDeadCode(f, &scratch)) << seed << ", round " << round << (changed ? ", after a change" : "");
      ASSERT_EQ(Texts(f.Body), left) << seed;
      break;
    }
  }
}

// The passes that number names through the function's shared numbering
// leave what they leave with a numbering of their own, and say the same of
// it, however the shared one was started: by other names first (so the
// body's numbers are neither small nor dense), and kept from one call to the
// next while the body shrinks, as the pipeline keeps it.
TEST(PassesKeepMeaningTest, SharedNumberingGivesWhatAPassOwnGives) {
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    const Function original = seed % 4 == 0 ? BodyMaker(seed).Make().Functions[0] : WildBody(seed);
    Function own = original, shared = original;
    ScratchArena scratch;
    // The shared numbering, kept in scratch for all three rounds as the pipeline keeps it.
    FunctionNames names(&scratch);
    // Names of another body first, then this body's in its own order.
    for (const Instr& instr : WildBody(seed + 7919).Body)
      RegisterUses(*instr, [&](const ValPtr& v) {
        if (const ir::NameOfVal name = NameOf(v)) names.Number(*name);
      });
    for (int round = 0; round < 3; ++round) {
      bool ownJump = false, sharedJump = false, ownCopied = false, sharedCopied = false;
      // The first call numbers names itself. The second uses the shared scratch and numbering.
      // Their return values and every out flag must agree.
      EXPECT_EQ(EliminateDeadVariableStores(own, kNone, nullptr, &ownJump, &ownCopied),
                EliminateDeadVariableStores(shared, kNone, &scratch, &sharedJump, &sharedCopied, &names))
          << seed;
      EXPECT_EQ(ownJump, sharedJump) << seed;
      EXPECT_EQ(ownCopied, sharedCopied) << seed;
      bool ownSettled = false, sharedSettled = false, ownReachable = false, sharedReachable = false;
      SweepRemovals ownRemoved, sharedRemoved;
      // The same comparison for SweepDeadCode: its return value, its settled and reachable flags,
      // and each field of what it reports removing.
      EXPECT_EQ(SweepDeadCode(own, nullptr, &ownSettled, &ownReachable, &ownRemoved),
                SweepDeadCode(shared, &scratch, &sharedSettled, &sharedReachable, &sharedRemoved, nullptr, &names))
          << seed;
      EXPECT_EQ(ownSettled, sharedSettled) << seed;
      EXPECT_EQ(ownReachable, sharedReachable) << seed;
      EXPECT_EQ(ownRemoved.ResultsUnread, sharedRemoved.ResultsUnread) << seed;
      EXPECT_EQ(ownRemoved.NoArrayReads, sharedRemoved.NoArrayReads) << seed;
      EXPECT_EQ(ownRemoved.ReadsRepeatedInRun, sharedRemoved.ReadsRepeatedInRun) << seed;
      EXPECT_EQ(ownRemoved.VariablesStillRead, sharedRemoved.VariablesStillRead) << seed;
      EXPECT_EQ(ownRemoved.NoNewNeighbours, sharedRemoved.NoNewNeighbours) << seed;
      ASSERT_EQ(Texts(own.Body), Texts(shared.Body)) << seed << ", round " << round << "\n"
                                                     << ::testing::PrintToString(Texts(original.Body));
      // Copies of constants reach further reads, for the next round to find more.
      PropagateCopies(own, kNone, kNone);
      PropagateCopies(shared, kNone, kNone);
    }
  }
}

// A second PropagateCopies on its own output must report no change and leave the text as it was.
TEST(PassesKeepMeaningTest, CopyPropagationLeavesWhatItWouldLeave) {
  for (std::uint32_t seed = 1; seed <= 4000; ++seed) {
    Function f = seed % 8 == 0 ? BodyMaker(seed).Make().Functions[0] : WildBody(seed);
    PropagateCopies(f, kNone, kNone);
    const std::vector<std::string> once = Texts(f.Body);
    EXPECT_FALSE(PropagateCopies(f, kNone, kNone)) << seed;
    ASSERT_EQ(Texts(f.Body), once) << seed;
  }
}

} // namespace
} // namespace tevko::opt

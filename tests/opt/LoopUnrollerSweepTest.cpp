// The unroller tells the pipeline when a body the dead-code sweep had
// nothing left to do on stays so once unrolled, and the pipeline then skips
// the sweep. A wrong "yes" leaves dead computations in the output, so every
// "yes" is checked against a real sweep: on hand-made loops whose copies
// do leave dead code, and on generated bodies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/DeadCode.h"
#include "opt/LoopUnroller.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

const ValPtr kI = Var("f.i");

// Sweeps until nothing changes (a few times at most).
void SweepUntilSettled(Function& f) {
  for (int k = 0; k < 8 && SweepDeadCode(f); ++k) {
  }
}

struct Outcome {
  bool Unrolled = false;
  bool Claimed = false;    // the unroller said the sweep stays settled
  bool SweepFound = false; // a sweep of the unrolled body changed it
};

Outcome UnrollAndSweep(Function f) {
  SweepUntilSettled(f);
  Outcome out;
  out.Unrolled = UnrollConstantLoops(f, nullptr, &out.Claimed);
  out.SweepFound = SweepDeadCode(f);
  return out;
}

// The head, test and start of a loop of `trips` trips over f.i; the caller
// adds the body, then LoopEnd.
IrBuilder& LoopStart(IrBuilder& b, int trips, const std::string& tag = "") {
  return b.Copy(Const(0), kI).Label("H" + tag).JumpIfGreaterOrEqual(kI, Const(trips), "X" + tag);
}
IrBuilder& LoopEnd(IrBuilder& b, const std::string& tag = "") {
  return b.AugAssign(BinaryOp::Add, kI, Const(1)).Jump("H" + tag).Label("X" + tag);
}

struct Case {
  const char* what;
  IrBuilder body;
  bool claimed;    // what the unroller must say
  bool sweepFinds; // what a sweep of the unrolled body then does
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    // What the generator makes of `total += T[k]`: each copy reads its own load.
    IrBuilder b("f");
    LoopStart(b, 4).ArrayLoad("T", kI, Tmp("tmp_0"), DataType::UINT8, 4).Call("use", {Tmp("tmp_0")});
    LoopEnd(b).Ret();
    cases.push_back({"temporary read within its trip", b, true, false});
  }
  {
    // The last copy's write is read by no later trip.
    IrBuilder b("f");
    b.Copy(Const(0), Tmp("tmp_0"));
    LoopStart(b, 3).Call("use", {Tmp("tmp_0")}).Binary(BinaryOp::Add, kI, Const(1), Tmp("tmp_0"));
    LoopEnd(b).Ret();
    cases.push_back({"temporary carried to the next trip", b, false, true});
  }
  {
    // Read after the loop: only the last copy's write reaches the read.
    IrBuilder b("f");
    b.Copy(Const(0), Tmp("tmp_0"));
    LoopStart(b, 3).Binary(BinaryOp::Add, kI, Const(1), Tmp("tmp_0"));
    LoopEnd(b).Call("use", {Tmp("tmp_0")}).Ret();
    cases.push_back({"temporary read after the loop", b, false, true});
  }
  {
    // The same read, past a jump the look after the loop does not follow.
    IrBuilder b("f");
    b.Copy(Const(0), Tmp("tmp_0"));
    LoopStart(b, 3).Binary(BinaryOp::Add, kI, Const(1), Tmp("tmp_0"));
    LoopEnd(b).JumpIfZero(Var("f.c"), "Y").Call("other").Label("Y").Call("use", {Tmp("tmp_0")}).Ret();
    cases.push_back({"temporary read after the loop, past a branch", b, false, true});
  }
  {
    // Written again right after the loop before any read: every copy's
    // write is read in its own trip.
    IrBuilder b("f");
    LoopStart(b, 3).Binary(BinaryOp::Add, kI, Const(1), Tmp("tmp_0")).Call("use", {Tmp("tmp_0")});
    LoopEnd(b).Copy(Const(7), Tmp("tmp_0")).Call("use", {Tmp("tmp_0")}).Ret();
    cases.push_back({"temporary written again after the loop", b, true, false});
  }
  {
    // Read in the body only on the path that skipped the write.
    IrBuilder b("f");
    b.Copy(Const(0), Tmp("tmp_0"));
    LoopStart(b, 3)
        .JumpIfZero(Var("f.c"), "S")
        .Binary(BinaryOp::Add, kI, Const(1), Tmp("tmp_0"))
        .Label("S")
        .Call("use", {Tmp("tmp_0")})
        .Binary(BinaryOp::Add, kI, Const(2), Tmp("tmp_0"));
    LoopEnd(b).Ret();
    cases.push_back({"temporary read after a label in the body", b, false, true});
  }
  {
    // A handler outside the loop reads what the trip before wrote: the last
    // copy's write is read by no handler, and the code after the loop
    // writes the temporary again before reading it.
    IrBuilder b("f");
    LoopStart(b, 3).Call("may_fail").BranchOnError("E").Binary(BinaryOp::Add, kI, Const(1), Tmp("tmp_0"));
    LoopEnd(b).Copy(Const(5), Tmp("tmp_0")).Call("use", {Tmp("tmp_0")}).Ret().Label("E").Call("use", {Tmp("tmp_0")})
        .Ret();
    cases.push_back({"temporary read by a handler outside the loop", b, false, true});
  }
  {
    // The write before the loop reached the read after it only when no
    // trip ran; the copies always run, and each writes the result of a call
    // (in a block of its own: there the sweep counts that as a write).
    IrBuilder b("f");
    b.Copy(Const(0), Tmp("tmp_1"));
    LoopStart(b, 2).Label("C").Call("get", {}, Tmp("tmp_1"));
    LoopEnd(b).Call("use", {Tmp("tmp_1")}).Ret();
    cases.push_back({"call result read after the loop", b, false, true});
  }
  {
    // A jump from before the loop into its body: the copies rename the
    // label, and the first write no longer reaches the read on that path.
    IrBuilder b("f");
    b.Copy(Const(2), Tmp("tmp_0")).JumpIfZero(Var("f.c"), "M").ArrayLoad("T", Var("f.j"), Tmp("tmp_0"), DataType::UINT8, 8);
    LoopStart(b, 2).Label("M");
    LoopEnd(b).Call("use", {Tmp("tmp_0")}).Ret();
    cases.push_back({"jump into the body from outside", b, false, true});
  }
  {
    // A body with labels of its own, which only its jumps name.
    IrBuilder b("f");
    LoopStart(b, 3)
        .ArrayLoad("T", kI, Tmp("tmp_0"), DataType::UINT8, 4)
        .JumpIfZero(Tmp("tmp_0"), "C")
        .Call("use", {Tmp("tmp_0")})
        .Label("C");
    LoopEnd(b).Ret();
    cases.push_back({"labels named only inside the body", b, true, false});
  }
  return cases;
}

TEST(LoopUnrollerSweepTest, SaysSettledOnlyWhereTheSweepFindsNothing) {
  for (const Case& c : Cases()) {
    const Outcome out = UnrollAndSweep(c.body.Build());
    ASSERT_TRUE(out.Unrolled) << c.what;
    EXPECT_EQ(out.Claimed, c.claimed) << c.what;
    EXPECT_EQ(out.SweepFound, c.sweepFinds) << c.what;
  }
}

TEST(LoopUnrollerSweepTest, SaysNothingWithoutAnUnrolling) {
  IrBuilder b("f");
  b.Copy(Const(0), kI).Label("H").JumpIfGreaterOrEqual(kI, Var("f.n"), "X").Call("use", {kI});
  LoopEnd(b).Ret();
  Function f = b.Build();
  bool claimed = true;
  EXPECT_FALSE(UnrollConstantLoops(f, nullptr, &claimed));
  EXPECT_FALSE(claimed);
}

// Bodies of nested loops whose computations into a few temporaries are read
// within a trip, across trips, after loops and by handlers, among branches,
// labels, calls and returns.
class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Function Body() {
    IrBuilder b("f");
    for (int t = 0; t < kTemps; ++t)
      if (Pick(2) == 0) b.Copy(Const(t), Temp());
    Block(b, 0);
    b.Call("use", {Temp()}).Ret();
    if (handler_) b.Label("E").Call("use", {Temp()}).Ret();
    return b.Build();
  }

private:
  static constexpr int kTemps = 3;

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  ValPtr Temp() { return Tmp(tevko::testing::NumberedName("tmp_", Pick(kTemps))); }
  ValPtr Counter() { return Pick(3) == 0 ? ValPtr(Var("f.j")) : ValPtr(Var("f.i")); }
  std::string Mark() { return tevko::testing::NumberedName("M", Pick(4)); }

  void Block(IrBuilder& b, int depth) {
    const int items = 1 + Pick(4);
    for (int k = 0; k < items; ++k) {
      switch (Pick(depth < 2 ? 12 : 10)) {
      case 0: b.Binary(BinaryOp::Add, Pick(2) == 0 ? Temp() : Counter(), Const(1), Temp()); break;
      case 1: b.Copy(Pick(2) == 0 ? Temp() : Counter(), Temp()); break;
      case 2: b.Call("use", {Temp()}); break;
      case 3: b.Call("get", {}, Temp()); break;
      case 4: b.Label(Mark()); break;
      case 5: b.JumpIfZero(Pick(2) == 0 ? Temp() : Var("f.c"), Mark()); break;
      case 6:
        b.Call("may_fail").BranchOnError("E");
        handler_ = true;
        break;
      case 7:
        if (Pick(4) == 0) b.Ret(Temp());
        else b.DebugLine(1 + Pick(9));
        break;
      case 8: b.ArrayLoad("T", Counter(), Temp(), DataType::UINT8, 8); break;
      case 9: b.Call("use", {Temp()}).Binary(BinaryOp::Sub, Temp(), Counter(), Temp()); break;
      default: Loop(b, depth); break;
      }
    }
  }

  void Loop(IrBuilder& b, int depth) {
    const std::string tag = std::to_string(next_++);
    const ValPtr c = Counter();
    b.Copy(Const(Pick(3)), c);
    b.Label("H" + tag).JumpIfGreaterOrEqual(c, Const(1 + Pick(5)), "X" + tag);
    Block(b, depth + 1);
    b.Label("C" + tag);
    b.AugAssign(BinaryOp::Add, c, Const(1));
    b.Jump("H" + tag).Label("X" + tag);
  }

  std::mt19937 rng_;
  int next_ = 0;
  bool handler_ = false;
};

TEST(LoopUnrollerSweepTest, GeneratedBodiesAgreeWithTheSweep) {
  int claimed = 0, found = 0;
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    const Function body = Generator(seed).Body();
    const Outcome out = UnrollAndSweep(body);
    if (out.Claimed) {
      ASSERT_TRUE(out.Unrolled) << "seed " << seed;
      EXPECT_FALSE(out.SweepFound) << "seed " << seed << "\n" << ::testing::PrintToString(Texts(body.Body));
    }
    claimed += out.Claimed;
    found += out.Unrolled && out.SweepFound;
  }
  // The generator reaches both answers.
  EXPECT_GT(claimed, 100);
  EXPECT_GT(found, 100);
}

} // namespace
} // namespace tevko::opt

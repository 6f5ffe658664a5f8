#include "opt/FunctionPipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/ScratchArena.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

Function Optimized(const IrBuilder& in) {
  Function f = in.Build();
  OptimizeFunction(f, SymbolSet{}, SymbolSet{});
  return f;
}

TEST(FunctionPipelineTest, EmptyBodyPassesThrough) {
  EXPECT_TRUE(Optimized(IrBuilder("f")).Body.empty());
}

TEST(FunctionPipelineTest, HeapBlockSizeSurvives) {
  const IrBuilder in = IrBuilder("f")
                           .Binary(BinaryOp::Add, Var("n"), Const(2), Tmp("tmp_1"))
                           .GcAlloc(Tmp("tmp_1"), Tmp("tmp_2", T::GC_REF))
                           .Copy(Tmp("tmp_2", T::GC_REF), Var("xs", T::GC_REF))
                           .Ret(Var("xs", T::GC_REF));
  EXPECT_EQ(Texts(Optimized(in).Body), Texts(in.Body()));
}

TEST(FunctionPipelineTest, DeviceRegisterReadSurvivesAndPlainReadGoes) {
  const IrBuilder in = IrBuilder("f")
                           .Copy(Mem(198, T::UINT8), Tmp("tmp_3"))
                           .Copy(Var("x"), Tmp("tmp_4"))
                           .Ret();
  EXPECT_EQ(Texts(Optimized(in).Body), Texts({in.Body()[0], in.Body()[2]}));
}

TEST(FunctionPipelineTest, DeadCodeAndLabelsGo) {
  const IrBuilder in = IrBuilder("f")
                           .DebugLine(1)
                           .Jump("L_1")
                           .DebugLine(2)
                           .Label("L_1")
                           .Copy(Var("f.x"), Tmp("tmp_1"))
                           .Label("L_2")
                           .Ret()
                           .Copy(Const(1), Var("f.y"));
  EXPECT_EQ(Texts(Optimized(in).Body), Texts({in.Body()[0], in.Body()[2], in.Body()[6]}));
}

TEST(FunctionPipelineTest, StoppingAtAFixedPointGivesTheSameBody) {
  const std::vector<IrBuilder> bodies = {
      // Each round frees one more definition across a block boundary.
      IrBuilder("f")
          .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
          .JumpIfZero(Var("f.c"), "L_1")
          .Binary(BinaryOp::Mul, Tmp("tmp_1"), Const(2), Tmp("tmp_2"))
          .JumpIfZero(Var("f.d"), "L_1")
          .Copy(Tmp("tmp_2"), Tmp("tmp_3"))
          .Label("L_1")
          .Ret(),
      // A jump to the next label goes only once the code between is gone.
      IrBuilder("f")
          .DebugLine(1)
          .Jump("L_2")
          .Copy(Var("f.x"), Tmp("tmp_1"))
          .Jump("L_2")
          .Label("L_2")
          .Ret(),
      IrBuilder("f").Label("L_0").Copy(Tmp("tmp_1"), Var("x")).Copy(Const(5), Tmp("tmp_1")).Jump("L_0"),
      IrBuilder("f").Call("g", {}, Tmp("tmp_0")).BranchOnError("L_3").Ret(Tmp("tmp_0")).Label("L_3").SignalError(Const(0)),
      // Unread copies between variables go one link of the chain at a time.
      IrBuilder("f")
          .Call("g", {}, Var("f.a"))
          .Copy(Var("f.a"), Var("f.b"))
          .Call("g", {Var("f.b")})
          .Copy(Var("f.b"), Var("f.c"))
          .Copy(Var("f.c"), Var("f.d"))
          .Ret(),
      // The same after a loop that unrolls, and a constant its copies leave.
      IrBuilder("f")
          .Copy(Const(0), Var("f.i"))
          .Label("L_1")
          .JumpIfGreaterOrEqual(Var("f.i"), Const(3), "L_2")
          .Call("g", {Var("f.i")}, Var("f.a"))
          .Copy(Var("f.a"), Var("f.b"))
          .Copy(Var("f.i"), Var("f.k"))
          .AugAssign(BinaryOp::Add, Var("f.i"), Const(1))
          .Jump("L_1")
          .Label("L_2")
          .Copy(Var("f.b"), Var("f.c"))
          .Copy(Var("f.k"), Var("f.m"))
          .Ret(Var("f.i")),
      // Loops that unroll after the main rounds settled: each copy reads
      // its own load, so the sweep waits for work; the second loop's last
      // copy writes a temporary only the next trip read, which the sweep
      // still removes.
      IrBuilder("f")
          .Copy(Const(0), Var("f.i"))
          .Label("L_1")
          .JumpIfGreaterOrEqual(Var("f.i"), Const(4), "L_2")
          .ArrayLoad("T", Var("f.i"), Tmp("tmp_0"), DataType::UINT8, 4)
          .AugAssign(BinaryOp::Add, Var("f.t"), Tmp("tmp_0"))
          .AugAssign(BinaryOp::Add, Var("f.i"), Const(1))
          .Jump("L_1")
          .Label("L_2")
          .Call("get", {}, Tmp("tmp_1"))
          .Copy(Const(0), Var("f.i"))
          .Label("L_3")
          .JumpIfGreaterOrEqual(Var("f.i"), Const(3), "L_4")
          .Call("g", {Tmp("tmp_1")})
          .Call("h", {}, Var("f.v"))
          .Binary(BinaryOp::Add, Var("f.v"), Const(1), Tmp("tmp_1"))
          .AugAssign(BinaryOp::Add, Var("f.i"), Const(1))
          .Jump("L_3")
          .Label("L_4")
          .Ret(Var("f.t")),
      // A remainder by 256 folds to a mask that a byte-wide result folds
      // again, and a mask merged into a byte-wide variable keeps every bit.
      IrBuilder("f")
          .Binary(BinaryOp::Mod, Var("f.a", DataType::UINT16), Const(256), Tmp("tmp_1"))
          .Call("g", {Tmp("tmp_1")})
          .Binary(BinaryOp::BitAnd, Var("f.a", DataType::UINT16), Const(255), Tmp("tmp_2", DataType::UINT16))
          .Copy(Tmp("tmp_2", DataType::UINT16), Var("f.v"))
          .Ret(Var("f.v")),
      // Constants folded after the first sweep are propagated in the next
      // round: the copy left unread goes with them, and the one whose
      // temporary a block after a label still reads stays for the sweep,
      // which finds it dead.
      IrBuilder("f")
          .Binary(BinaryOp::Add, Const(2), Const(3), Tmp("tmp_2"))
          .Call("g", {Tmp("tmp_2")})
          .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
          .JumpIfZero(Var("f.c"), "L_1")
          .Binary(BinaryOp::Add, Const(2), Const(3), Tmp("tmp_1"))
          .Call("g", {Tmp("tmp_1")})
          .Jump("L_2")
          .Label("L_1")
          .Call("g", {Tmp("tmp_1")})
          .Label("L_2")
          .Ret(),
  };
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    Function early = bodies[k].Build(), full = bodies[k].Build();
    OptimizeFunction(early, SymbolSet{}, SymbolSet{});
    OptimizeFunction(full, SymbolSet{}, SymbolSet{}, nullptr, false);
    EXPECT_EQ(Texts(early.Body), Texts(full.Body)) << k;
  }
  Function f = bodies[0].Build();
  OptimizeFunction(f, SymbolSet{}, SymbolSet{});
  EXPECT_EQ(Texts(f.Body), Texts({bodies[0].Body()[1], bodies[0].Body()[3], bodies[0].Body()[5], bodies[0].Body()[6]}))
      << "the chain goes, one link per round";
}

TEST(FunctionPipelineTest, UnchangedInstructionsStayAsTheyWere) {
  // Nothing here is known, so no pass has anything to rewrite.
  const IrBuilder in = IrBuilder("f").Params({"f.a"}).DebugLine(1).Call("foo", {Var("f.a")}).Ret(Var("f.a"));
  const Function out = Optimized(in);
  ASSERT_EQ(out.Body.size(), in.Body().size());
  for (std::size_t k = 0; k < out.Body.size(); ++k) EXPECT_EQ(out.Body[k], in.Body()[k]) << k;
}

TEST(FunctionPipelineTest, BodiesMadeInOneArenaAreTheBodiesMadeAlone) {
  // Long and short in turn: each body is made in the buffer the one before
  // left in the arena, longer or shorter than itself, and must neither keep
  // any of it nor be cut to its length. The loop unrolls, growing the body
  // past the generated one.
  const IrBuilder loop = IrBuilder("f")
                             .Copy(Const(0), Var("f.i"))
                             .Label("L_1")
                             .JumpIfGreaterOrEqual(Var("f.i"), Const(4), "L_2")
                             .Call("g", {Var("f.i")})
                             .AugAssign(BinaryOp::Add, Var("f.i"), Const(1))
                             .Jump("L_1")
                             .Label("L_2")
                             .Ret(Var("f.i"));
  const IrBuilder dead = IrBuilder("f")
                             .DebugLine(1)
                             .Jump("L_1")
                             .DebugLine(2)
                             .Label("L_1")
                             .Copy(Var("f.x"), Tmp("tmp_1"))
                             .Ret()
                             .Copy(Const(1), Var("f.y"));
  const IrBuilder kept = IrBuilder("f").Params({"f.a"}).Call("foo", {Var("f.a")}, Var("f.b")).Ret(Var("f.b"));
  const IrBuilder empty("f");
  const std::vector<const IrBuilder*> order = {&loop, &dead, &kept, &loop, &empty, &kept, &dead};
  ScratchArena shared;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Function generated = order[k]->Build();
    Function alone = order[k]->Build();
    OptimizeFunction(alone, SymbolSet{}, SymbolSet{});
    Function made = order[k]->Build();
    OptimizeFunction(made, generated.Body, SymbolSet{}, SymbolSet{}, &shared);
    EXPECT_EQ(Texts(made.Body), Texts(alone.Body)) << k;
    EXPECT_EQ(made.Body.capacity(), made.Body.size()) << k << ": the function keeps only what it holds";
  }
}

} // namespace
} // namespace tevko::opt

/*
 * Tests for building a control-flow graph from a function body with `BuildCfg`. The tests check
 * block names, instruction counts, successor order and block positions. They also check how
 * unreachable code is dropped from `Body()`, that predecessor lists still name removed blocks, how
 * the entry block is judged entered from outside, and that `Connect` adds each edge only once.
 */
#include "opt/ControlFlowGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// "name(instructions)->succ,succ" for every block, in block order.
std::string Describe(const ControlFlowGraph& g) {
  // Blocks are joined by spaces, and a block with no successors ends in a bare "->".
  std::string out;
  for (const BasicBlock* b : g.Blocks) {
    if (!out.empty()) out += ' ';
    out += b->LabelName + "(" + std::to_string(b->Instructions.size()) + ")->";
    for (std::size_t k = 0; k < b->Succs.size(); ++k) out += (k > 0 ? "," : "") + b->Succs[k]->LabelName;
  }
  return out;
}

TEST(ControlFlowGraphTest, BlocksAndEdges) {
  struct Case {
    const char* what;
    IrBuilder body;
    const char* graph;
  };
  // Blocks are named "entry", after their label, or "bb_" plus a number, and a label block counts
  // its Label instruction. Code between a return, jump or uncaught error and the next label is
  // dropped. A conditional jump lists its target before the fall-through block. With two labels of
  // one name, jumps reach the later one. A jump to a missing label, or to the runtime's
  // unhandled-error handler, adds no edge.
  const std::vector<Case> cases = {
      {"straight line", IrBuilder("f").DebugLine(1).Copy(Const(1), Var("x")).Ret(), "entry(3)->"},
      {"a body starting with a label drops the empty entry block",
       IrBuilder("f").Label("L_0").Copy(Const(1), Var("x")).Jump("L_0"), "L_0(3)->L_0"},
      {"code after a return up to the next label is unreachable",
       IrBuilder("f").JumpIfZero(Var("c"), "L_1").Ret().Copy(Const(1), Var("x")).Label("L_1").Ret(),
       "entry(1)->L_1,bb_1 bb_1(1)-> L_1(2)->"},
      {"code after a jump up to the next label is unreachable",
       IrBuilder("f").Jump("L_1").Copy(Const(1), Var("x")).Label("L_1").Ret(), "entry(1)->L_1 L_1(2)->"},
      {"jumps lead to the later of two labels of one name",
       IrBuilder("f").Jump("L_1").Label("L_1").Copy(Const(1), Var("x")).Ret().Label("L_1").Ret(),
       "entry(1)->L_1 L_1(2)->"},
      {"a jump to a missing label has no successor", IrBuilder("f").Jump("L_9").Label("L_1").Ret(),
       "entry(1)->"},
      {"a conditional jump to a missing label only falls through",
       IrBuilder("f").JumpIfNotZero(Var("c"), "L_9").Ret(), "entry(1)->bb_1 bb_1(1)->"},
      {"a conditional jump: target first, then the next block",
       IrBuilder("f").JumpIfEqual(Var("a"), Const(1), "L_2").Copy(Const(1), Var("x")).Label("L_2").Ret(),
       "entry(1)->L_2,bb_1 bb_1(1)->L_2 L_2(2)->"},
      {"a caught error goes to its handler only",
       IrBuilder("f").SignalError(Const(1), "L_3").Copy(Const(1), Var("x")).Label("L_3").Ret(),
       "entry(1)->L_3 L_3(2)->"},
      {"an uncaught error leaves the function",
       IrBuilder("f").JumpIfZero(Var("c"), "L_1").SignalError(Const(1)).Label("L_1").Ret(),
       "entry(1)->L_1,bb_1 bb_1(1)-> L_1(2)->"},
      {"a branch on error is conditional",
       IrBuilder("f").Call("g").BranchOnError("L_4").Ret().Label("L_4").SignalError(Const(0)),
       "entry(2)->L_4,bb_1 bb_1(1)-> L_4(2)->"},
      {"a branch to the runtime's handler only falls through",
       IrBuilder("f").Call("g").BranchOnError("__tevko_unhandled_exn").Ret(), "entry(2)->bb_1 bb_1(1)->"},
      {"block numbers keep their gaps",
       IrBuilder("f")
           .JumpIfZero(Var("c"), "L_1")
           .Label("L_1")
           .JumpIfZero(Var("d"), "L_2")
           .Copy(Const(1), Var("x"))
           .Label("L_2")
           .Ret(),
       "entry(1)->L_1 L_1(2)->L_2,bb_3 bb_3(1)->L_2 L_2(2)->"},
      {"a label block reached by falling through",
       IrBuilder("f").Copy(Const(1), Var("x")).Label("L_1").Ret(), "entry(1)->L_1 L_1(2)->"},
  };
  for (const Case& c : cases) {
    // For every case the entry must be the first block and each block's `Position` must equal its
    // index in `Blocks`.
    const ControlFlowGraph g = BuildCfg(c.body.Build());
    EXPECT_EQ(Describe(g), c.graph) << c.what;
    ASSERT_FALSE(g.Blocks.empty()) << c.what;
    EXPECT_EQ(g.Entry, g.Blocks.front()) << c.what;
    for (std::size_t k = 0; k < g.Blocks.size(); ++k) EXPECT_EQ(g.Blocks[k]->Position, k) << c.what;
  }
}

TEST(ControlFlowGraphTest, EmptyBody) {
  // An empty body gives a null entry and no blocks.
  const ControlFlowGraph g = BuildCfg(std::vector<Instr>{});
  EXPECT_EQ(g.Entry, nullptr);
  EXPECT_TRUE(g.Blocks.empty());
  EXPECT_TRUE(g.Body().empty());
}

TEST(ControlFlowGraphTest, BodyOfTheGraphDropsOnlyUnreachableCode) {
  // The DebugLine and Copy after the first Ret are unreachable, which is why the expected body
  // skips indices 3 and 4 and keeps the rest in order.
  const IrBuilder f = IrBuilder("f")
                          .DebugLine(1)
                          .JumpIfZero(Var("c"), "L_1")
                          .Ret()
                          .DebugLine(2)
                          .Copy(Const(1), Var("x"))
                          .Label("L_1")
                          .Ret();
  const std::vector<Instr> body = BuildCfg(f.Build()).Body();
  const std::vector<Instr> expected = {f.Body()[0], f.Body()[1], f.Body()[2], f.Body()[5], f.Body()[6]};
  ASSERT_EQ(body.size(), expected.size());
  for (std::size_t k = 0; k < body.size(); ++k) EXPECT_EQ(body[k], expected[k]) << k;
}

TEST(ControlFlowGraphTest, PredecessorsMayNameRemovedBlocks) {
  // The dead block after the return jumps to L_1; L_1 keeps it as a predecessor.
  const ControlFlowGraph g =
      BuildCfg(IrBuilder("f").JumpIfZero(Var("c"), "L_1").Ret().Jump("L_1").Label("L_1").Ret().Build());
  const BasicBlock* l1 = g.Blocks.back();
  ASSERT_EQ(l1->LabelName, "L_1");
  ASSERT_EQ(l1->Preds.size(), 2u);
  EXPECT_TRUE(l1->Preds[0]->InGraph());
  EXPECT_EQ(l1->Preds[0]->LabelName, "entry");
  EXPECT_FALSE(l1->Preds[1]->InGraph());
  EXPECT_EQ(l1->Preds[1]->LabelName, "bb_2");
}

TEST(ControlFlowGraphTest, EntryIsEnteredFromOutsideEvenWhenALoopReturnsToIt) {
  // The loop's back edge gives L_0 one predecessor, but as the entry it is still entered from
  // outside.
  const ControlFlowGraph g =
      BuildCfg(IrBuilder("f").Label("L_0").Copy(Tmp("tmp_1"), Var("x")).Jump("L_0").Build());
  ASSERT_NE(g.Entry, nullptr);
  EXPECT_EQ(g.Entry->LabelName, "L_0");
  EXPECT_EQ(g.Entry->Preds.size(), 1u) << "the back edge";
  EXPECT_TRUE(g.EnteredFromOutside(*g.Entry));
}

TEST(ControlFlowGraphTest, ConnectAddsAnEdgeOnce) {
  BasicBlock a("a"), b("b");
  // Connecting the same pair a second time adds nothing, and only the two ends' successor and
  // predecessor lists change.
  Connect(a, b);
  Connect(a, b);
  EXPECT_EQ(std::vector<BasicBlock*>(a.Succs.begin(), a.Succs.end()), std::vector<BasicBlock*>{&b});
  EXPECT_EQ(std::vector<BasicBlock*>(b.Preds.begin(), b.Preds.end()), std::vector<BasicBlock*>{&a});
  EXPECT_TRUE(a.Preds.empty());
}

} // namespace
} // namespace tevko::opt

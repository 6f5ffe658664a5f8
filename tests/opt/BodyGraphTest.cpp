/*
 * Tests BodyGraph, which splits a function body into basic blocks and links their successors,
 * against the ControlFlowGraph that BuildCfg makes of the same body. Both graphs are turned into
 * one text form, an entry per reachable block with its start position, length and successors'
 * starts, so they compare as strings. A BodyGraph is built either from the whole body by Build or
 * by being told labels and exits position by position and then FinishAt; both ways must give the
 * same graph, on fixed cases and on random bodies. Compact's removal of instructions is tested
 * last.
 */
#include "opt/BodyGraph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "opt/ControlFlowGraph.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// Builds the graph the way a walk that counts positions itself does: only
// labels and terminators are told.
void BuildFromPositions(BodyGraph& g, const std::vector<Instr>& body) {
  for (std::size_t k = 0; k < body.size(); ++k) {
    const Instruction& instr = *body[k];
    const auto position = static_cast<std::uint32_t>(k);
    // Jumps, returns, error signals and conditional jumps end a block; other instructions are not
    // told, so the graph works from positions alone.
    if (instr.Kind == InstrKind::Label) g.LabelAt(static_cast<const Label&>(instr), position);
    else if (instr.Kind == InstrKind::Jump || instr.Kind == InstrKind::Return || instr.Kind == InstrKind::SignalError ||
             IsConditionalJump(instr.Kind))
      g.ExitAt(instr, position);
  }
  // FinishAt gives the end of the body, closing the last block.
  g.FinishAt(static_cast<std::uint32_t>(body.size()));
}

// "first(count)->first,first" for every reachable block in body order, by
// the body position of each block's first instruction.
std::string Describe(const std::vector<Instr>& body, bool fromPositions = false) {
  // The graph takes its storage from this resource, freed when Describe returns.
  std::pmr::monotonic_buffer_resource memory;
  BodyGraph g(&memory, body.size());
  if (fromPositions) BuildFromPositions(g, body);
  else g.Build(body);
  std::string out;
  for (const std::uint32_t b : g.Reachables()) {
    if (!out.empty()) out += ' ';
    // Block length is End minus Begin, e.g. 0(3) for three instructions starting at position 0.
    out += std::to_string(g.Begin(b)) + "(" + std::to_string(g.End(b) - g.Begin(b)) + ")->";
    bool first = true;
    g.ForEachSucc(b, [&](std::uint32_t s) {
      if (!first) out += ',';
      out += std::to_string(g.Begin(s));
      first = false;
    });
  }
  return out;
}

// The same description of the graph BuildCfg makes of the body.
std::string DescribeCfg(const std::vector<Instr>& body) {
  const ControlFlowGraph g = BuildCfg(body);
  // Blocks are named by the body position where they start, as in Describe.
  auto position = [](const BasicBlock& b) { return std::to_string(b.BodyStart); };
  std::string out;
  for (const BasicBlock* b : g.Blocks) {
    if (!out.empty()) out += ' ';
    out += position(*b) + "(" + std::to_string(b->Instructions.size()) + ")->";
    for (std::size_t k = 0; k < b->Succs.size(); ++k) {
      if (k > 0) out += ',';
      out += position(*b->Succs[k]);
    }
  }
  return out;
}

TEST(BodyGraphTest, BlocksAndEdges) {
  struct Case {
    const char* what;
    IrBuilder body;
    const char* graph;
  };
  // In the return case, the block at 0 holds only the conditional jump and goes to L_1 at 3 and to
  // the fall-through at 1; the return at 1 has no successor; the copy at 2 is unreachable and left
  // out; L_1 and its return make 3(2).
  const std::vector<Case> cases = {
      {"straight line", IrBuilder("f").DebugLine(1).Copy(Const(1), Var("x")).Ret(), "0(3)->"},
      {"a body starting with a label", IrBuilder("f").Label("L_0").Copy(Const(1), Var("x")).Jump("L_0"), "0(3)->0"},
      {"code after a return up to the next label is unreachable",
       IrBuilder("f").JumpIfZero(Var("c"), "L_1").Ret().Copy(Const(1), Var("x")).Label("L_1").Ret(),
       "0(1)->3,1 1(1)-> 3(2)->"},
      {"jumps lead to the later of two labels of one name",
       IrBuilder("f").Jump("L_1").Label("L_1").Copy(Const(1), Var("x")).Ret().Label("L_1").Ret(), "0(1)->4 4(2)->"},
      {"a jump to a missing label has no successor", IrBuilder("f").Jump("L_9").Label("L_1").Ret(), "0(1)->"},
      {"a conditional jump onto the next block has one edge",
       IrBuilder("f").JumpIfZero(Var("c"), "L_1").Label("L_1").Ret(), "0(1)->1 1(2)->"},
      {"a caught error goes to its handler only",
       IrBuilder("f").SignalError(Const(1), "L_3").Copy(Const(1), Var("x")).Label("L_3").Ret(), "0(1)->2 2(2)->"},
      {"a branch on error is conditional",
       IrBuilder("f").Call("g").BranchOnError("L_4").Ret().Label("L_4").SignalError(Const(0)),
       "0(2)->3,2 2(1)-> 3(2)->"},
      {"labels not of the generator's shape", IrBuilder("f").JumpIfZero(Var("c"), "end").Ret().Label("end").Ret(),
       "0(1)->2,1 1(1)-> 2(2)->"},
  };
  for (const Case& c : cases) {
    const std::vector<Instr> body = c.body.Build().Body;
    EXPECT_EQ(Describe(body), c.graph) << c.what;
    // The graph must also match BuildCfg's on each case.
    EXPECT_EQ(Describe(body), DescribeCfg(body)) << c.what;
    EXPECT_EQ(Describe(body, true), c.graph) << c.what << ", told labels and terminators only";
  }
}

// An empty body has no entry block, only kNone, and nothing reachable.
TEST(BodyGraphTest, EmptyBodyHasNoEntry) {
  std::pmr::monotonic_buffer_resource memory;
  BodyGraph g(&memory, 0);
  g.Build({});
  EXPECT_EQ(g.Entry(), BodyGraph::kNone);
  EXPECT_TRUE(g.Reachables().empty());
}

// Random bodies of labels, jumps of every exit kind and plain copies: the
// graph is the one BuildCfg makes, label names of either shape included.
// The last rounds are long, with more blocks than the graph's lists first
// have room for.
TEST(BodyGraphTest, MatchesTheListGraphOnRandomBodies) {
  // A fixed-seed linear congruential generator, so every run sees the same bodies; dropping the
  // low 8 bits avoids their short cycles.
  std::uint32_t state = 12345;
  auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  for (int round = 0; round < 303; ++round) {
    IrBuilder f("f");
    // Rounds 300 to 302 are 1000 to 1499 instructions long.
    const std::uint32_t length = round < 300 ? 1 + next(40) : 1000 + next(500);
    // One label in four uses the x prefix instead of the L_ shape.
    auto label = [&] { return next(4) == 0 ? NumberedName("x", next(6)) : NumberedName("L_", next(12)); };
    for (std::uint32_t k = 0; k < length; ++k) {
      switch (next(8)) {
      case 0: f.Label(label()); break;
      case 1: f.Jump(label()); break;
      case 2: f.JumpIfZero(Var("c"), label()); break;
      case 3: f.Ret(); break;
      // Half the error signals name a handler label and the rest have none.
      case 4: f.SignalError(Const(1), next(2) == 0 ? std::optional<std::string>(label()) : std::nullopt); break;
      case 5: f.BranchOnError(label()); break;
      default: f.Copy(Const(static_cast<std::int32_t>(k)), Var("x")); break;
      }
    }
    const std::vector<Instr> body = f.Build().Body;
    ASSERT_EQ(Describe(body), DescribeCfg(body)) << "round " << round;
    ASSERT_EQ(Describe(body, true), DescribeCfg(body)) << "round " << round << ", told labels and terminators only";
  }
}

TEST(BodyGraphTest, CompactKeepsTheReachableBlocksInOrder) {
  std::vector<Instr> body = IrBuilder("f")
                                   .Copy(Const(1), Var("x"))
                                   .Jump("L_2")
                                   .Copy(Const(2), Var("x")) // unreachable
                                   .Label("L_2")
                                   .Copy(Const(3), Var("x"))
                                   .Ret()
                                   .Build()
                                   .Body;
  const std::vector<Instr> original = body;
  std::pmr::monotonic_buffer_resource memory;
  BodyGraph g(&memory, body.size());
  g.Build(body);
  // Positions are 0 copy, 1 jump, 2 unreachable copy, 3 label, 4 copy, 5 return; the predicate
  // drops 4 and the unreachable 2 goes too, leaving 0, 1, 3 and 5, and Compact reports true since
  // something was dropped.
  EXPECT_TRUE(g.Compact(body, [](std::uint32_t p) { return p != 4; }));
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[0], original[0]);
  EXPECT_EQ(body[1], original[1]);
  EXPECT_EQ(body[2], original[3]);
  EXPECT_EQ(body[3], original[5]);

  std::vector<Instr> whole = IrBuilder("f").Copy(Const(1), Var("x")).Ret().Build().Body;
  BodyGraph h(&memory, whole.size());
  h.Build(whole);
  // With every position kept and every block reachable, Compact reports false and the body keeps
  // both instructions.
  EXPECT_FALSE(h.Compact(whole, [](std::uint32_t) { return true; })) << "nothing dropped";
  EXPECT_EQ(whole.size(), 2u);
}

} // namespace
} // namespace tevko::opt

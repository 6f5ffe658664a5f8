/*
 * Checks SweepDeadCode, which removes from a function body the instructions whose results are
 * never read and the code no path reaches, and EliminateDeadCodeCfg, which does the same on a
 * ControlFlowGraph's blocks. A straight-line body is swept directly; a body with a branch is swept
 * on a graph of its blocks, so most cases run both ways. KeptPositions maps what survives back to
 * input positions, the settled test checks the flag saying a second sweep would find nothing, and
 * the random test checks that a BodyGraph kept between sweeps, through a KeptBodyGraph sharing a
 * ScratchArena with FunctionNames, gives the same sweep as one built from the body again.
 */
#include "opt/DeadCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/BodyGraph.h"
#include "opt/FunctionNames.h"
#include "opt/KeptBodyGraph.h"
#include "opt/ScratchArena.h"
#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

// Positions of the input instructions that the sweep kept, in order; every
// kept instruction equals the input instruction at that position.
std::vector<std::size_t> KeptPositions(const IrBuilder& in) {
  // The builder is kept unswept so its body can be compared with the result.
  Function f = in.Build();
  SweepDeadCode(f);
  std::vector<std::size_t> kept;
  // The sweep only removes, so each kept instruction must match an input instruction at or past
  // the previous match; when equal instructions repeat, the earliest unmatched one is taken.
  std::size_t next = 0;
  for (const Instr& instr : f.Body) {
    while (next < in.Body().size() && !(in.Body()[next] == instr)) ++next;
    // If no match is found, next equals the input size, the failure is recorded and that size is
    // pushed, so the positions list shows where matching broke.
    EXPECT_LT(next, in.Body().size()) << "not an input record, or out of order: " << ToText(instr);
    kept.push_back(next++);
  }
  return kept;
}

// Each case lists the input positions expected to survive, counting every instruction, labels and
// returns included.
TEST(DeadCodeTest, SweepKeepsWhatIsRead) {
  using P = std::vector<std::size_t>;
  struct Case {
    const char* what;
    IrBuilder body;
    P kept;
  };
  // In "a chain of dead computations" only position 3, the return, survives: removing the negation
  // leaves tmp_2 unread, then tmp_1, all in one sweep. Writes into variables, calls, register
  // reads, loads through pointers, allocations, error codes and roots stay even when nothing reads
  // them.
  const std::vector<Case> cases = {
      {"a temporary loaded from an array and never read goes",
       IrBuilder("f").ArrayLoad("f.a", Var("f.i"), Tmp("tmp_0"), T::UINT8, 4).Ret(), P{1}},
      {"the same load into a variable stays",
       IrBuilder("f").ArrayLoad("f.a", Var("f.i"), Var("f.y"), T::UINT8, 4).Ret(), P{0, 1}},
      {"a call whose result is never read stays", IrBuilder("f").Call("g", {}, Tmp("tmp_0")).Ret(), P{0, 1}},
      {"a chain of dead computations goes in one sweep",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .Binary(BinaryOp::Mul, Tmp("tmp_1"), Const(2), Tmp("tmp_2"))
           .Unary(UnaryOp::Neg, Tmp("tmp_2"), Tmp("tmp_3"))
           .Ret(),
       P{3}},
      {"a computation read by the return stays",
       IrBuilder("f").Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1")).Ret(Tmp("tmp_1")), P{0, 1}},
      {"a store into a variable is never removed here", IrBuilder("f").Copy(Const(1), Var("f.x")).Ret(),
       P{0, 1}},
      {"a temporary read in a later block stays",
       IrBuilder("f")
           .Copy(Var("f.x"), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Copy(Const(2), Var("f.y"))
           .Label("L_1")
           .Ret(Tmp("tmp_1")),
       P{0, 1, 2, 3, 4}},
      {"a temporary read around a loop's back edge stays",
       IrBuilder("f")
           .Copy(Const(0), Tmp("tmp_1"))
           .Label("L_0")
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_1"))
           .JumpIfLessThan(Tmp("tmp_1"), Const(10), "L_0")
           .Ret(),
       P{0, 1, 2, 3, 4, 5}},
      {"a value overwritten before any read goes",
       IrBuilder("f")
           .Copy(Var("f.a"), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Copy(Var("f.b"), Tmp("tmp_1"))
           .Ret(Tmp("tmp_1")),
       P{1, 2, 3, 4}},
      {"a temporary read blocks later, past blocks that do not touch it, stays",
       IrBuilder("f")
           .Copy(Var("f.x"), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Copy(Const(2), Var("f.y"))
           .Label("L_1")
           .Copy(Const(3), Var("f.z"))
           .JumpIfZero(Var("f.d"), "L_2")
           .Label("L_2")
           .Ret(Tmp("tmp_1")),
       P{0, 1, 2, 3, 4, 5, 6, 7}},
      {"a value the next block writes over goes, though blocks after that read it",
       IrBuilder("f")
           .Copy(Var("f.x"), Tmp("tmp_1"))
           .Jump("L_1")
           .Label("L_1")
           .Copy(Var("f.b"), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_2")
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .Label("L_2")
           .Ret(Tmp("tmp_1")),
       P{1, 2, 3, 4, 5, 6, 7}},
      {"the placeholder copies constant folding leaves behind go",
       IrBuilder("f").Copy(Const(0), Tmp("__dead_jmp__")).Ret(), P{1}},
      {"unreachable code goes", IrBuilder("f").Ret().Copy(Const(1), Var("f.x")).Ret(), P{0}},
      // A register read only to clear a flag is an effect of its own.
      {"a never-read read of a device register stays", IrBuilder("f").Copy(Mem(198), Tmp("tmp_3")).Ret(),
       P{0, 1}},
      {"a never-read read of a variable goes", IrBuilder("f").Copy(Var("x"), Tmp("tmp_4")).Ret(), P{1}},
      {"a never-read load through a pointer stays",
       IrBuilder("f").Add(Make<LoadIndirect>(Var("f.p", T::UINT16), Tmp("tmp_1"), T::UINT8)).Ret(), P{0, 1}},
      {"what a kept register read uses stays",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .Binary(BinaryOp::BitAnd, Mem(0x2B), Tmp("tmp_1"), Tmp("tmp_2"))
           .Ret(),
       P{0, 1, 2}},
      // The size of a heap block is read by the allocation.
      {"the size computed for an allocation stays",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.n"), Const(2), Tmp("tmp_1"))
           .GcAlloc(Tmp("tmp_1"), Tmp("tmp_2", T::GC_REF))
           .Copy(Tmp("tmp_2", T::GC_REF), Var("f.xs", T::GC_REF))
           .Ret(),
       P{0, 1, 2, 3}},
      // An indirect call's result is not a definition the sweep knows of,
      // so an earlier write of the same temporary stays alive across it.
      {"an indirect call does not define its result temporary",
       IrBuilder("f")
           .Copy(Const(1), Tmp("tmp_1"))
           .IndirectCall(Var("f.cb", T::FUNCREF), {}, Tmp("tmp_1"))
           .Ret(Tmp("tmp_1")),
       P{0, 1, 2}},
      {"an indirect call whose result is never read stays",
       IrBuilder("f").IndirectCall(Var("f.cb", T::FUNCREF), {}, Tmp("tmp_1")).Ret(), P{0, 1}},
      {"an error code stays", IrBuilder("f").Copy(Const(3), Tmp("tmp_1")).SignalError(Tmp("tmp_1")), P{0, 1}},
      // After a branch the sweep works on the graph.
      {"after a branch, a temporary unread to the end of its block goes",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Ret(),
       P{1, 2, 3}},
      {"after a branch, a chain of dead computations goes in one sweep",
       IrBuilder("f")
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .Binary(BinaryOp::Mul, Tmp("tmp_1"), Const(2), Tmp("tmp_2"))
           .Ret(),
       P{0, 1, 4}},
      {"after a branch, a never-read read of a device register stays",
       IrBuilder("f").JumpIfZero(Var("f.c"), "L_1").Label("L_1").Copy(Mem(198), Tmp("tmp_3")).Ret(), P{0, 1, 2, 3}},
      {"after a branch, a value written over in its block before any read goes",
       IrBuilder("f")
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Copy(Var("f.a"), Tmp("tmp_1"))
           .Copy(Var("f.b"), Tmp("tmp_1"))
           .Ret(Tmp("tmp_1")),
       P{0, 1, 3, 4}},
      // A call's result is no definition the walk removes or ends liveness at.
      {"after a branch, a value a call writes over stays when read after the call",
       IrBuilder("f")
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .Call("g", {}, Tmp("tmp_1"))
           .Ret(Tmp("tmp_1")),
       P{0, 1, 2, 3, 4}},
      {"a root keeps its value", IrBuilder("f").Copy(Var("f.p", T::GC_REF), Tmp("tmp_1", T::GC_REF))
                                      .Add(Make<GcRoot>(Tmp("tmp_1", T::GC_REF)))
                                      .Ret(),
       P{0, 1, 2}},
  };
  // The positions are compared whole, so an extra or missing survivor both fail.
  for (const Case& c : cases) EXPECT_EQ(KeptPositions(c.body), c.kept) << c.what;
}

// Every operand through which an instruction reads a temporary keeps the
// temporary's definition, whether the read is in the definition's block or
// in a later one (a body with a label, so that the sweep works on the
// graph): a read the walk misses would let the definition go.
TEST(DeadCodeTest, EveryReadOfATemporaryKeepsItsDefinition) {
  using Reader = void (*)(IrBuilder&);
  // Every reader uses a 16-bit tmp_1, the same name and type that this lambda defines.
  auto t = [] { return Tmp("tmp_1", T::UINT16); };
  struct Case {
    const char* what;
    Reader read;
  };
  const std::vector<Case> cases = {
      {"a copy", [](IrBuilder& b) { b.Copy(Tmp("tmp_1", T::UINT16), Var("f.y", T::UINT16)); }},
      {"a binary's second operand",
       [](IrBuilder& b) { b.Binary(BinaryOp::Add, Const(1), Tmp("tmp_1", T::UINT16), Var("f.y", T::UINT16)); }},
      {"a unary", [](IrBuilder& b) { b.Unary(UnaryOp::Neg, Tmp("tmp_1", T::UINT16), Var("f.y", T::UINT16)); }},
      {"an array load's index",
       [](IrBuilder& b) { b.ArrayLoad("f.a", Tmp("tmp_1", T::UINT16), Var("f.y"), T::UINT8, 4); }},
      {"an array store's index",
       [](IrBuilder& b) { b.ArrayStore("f.a", Tmp("tmp_1", T::UINT16), Const(1), T::UINT8, 4); }},
      {"an array store's value",
       [](IrBuilder& b) { b.ArrayStore("f.a", Const(0), Tmp("tmp_1", T::UINT16), T::UINT8, 4); }},
      {"a load's pointer",
       [](IrBuilder& b) { b.LoadIndirect(Tmp("tmp_1", T::UINT16), Var("f.y"), T::UINT8); }},
      {"a store's value",
       [](IrBuilder& b) { b.StoreIndirect(Tmp("tmp_1", T::UINT16), Var("f.p", T::UINT16), T::UINT8); }},
      {"a store's pointer", [](IrBuilder& b) { b.StoreIndirect(Const(1), Tmp("tmp_1", T::UINT16), T::UINT8); }},
      {"an augmented assignment's operand",
       [](IrBuilder& b) { b.AugAssign(BinaryOp::Add, Var("f.y", T::UINT16), Tmp("tmp_1", T::UINT16)); }},
      {"a test for zero", [](IrBuilder& b) { b.JumpIfNotZero(Tmp("tmp_1", T::UINT16), "L_2").Label("L_2"); }},
      {"a comparison's first operand",
       [](IrBuilder& b) { b.JumpIfEqual(Tmp("tmp_1", T::UINT16), Const(3), "L_2").Label("L_2"); }},
      {"a comparison's second operand",
       [](IrBuilder& b) { b.JumpIfGreaterOrEqual(Const(3), Tmp("tmp_1", T::UINT16), "L_2").Label("L_2"); }},
      {"a call's argument", [](IrBuilder& b) { b.Call("g", {Tmp("tmp_1", T::UINT16)}); }},
      {"a return", [](IrBuilder& b) { b.Ret(Tmp("tmp_1", T::UINT16)); }},
  };
  // Each reader is tried twice: with the branch first, the definition and the read share a block
  // of a body with a label; with the branch in between, the read is in the next block.
  for (const Case& c : cases)
    for (const bool laterBlock : {false, true}) {
      IrBuilder in("f");
      // The branch comes first so the sweep works on the graph even when the read is in the
      // definition's block.
      if (!laterBlock) in.JumpIfZero(Var("f.c"), "L_1").Label("L_1");
      in.Binary(BinaryOp::Add, Var("f.x", T::UINT16), Const(1), t());
      if (laterBlock) in.JumpIfZero(Var("f.c"), "L_1").Label("L_1");
      c.read(in);
      // A return is added unless the reader was one, so every body ends in a return.
      if (in.Body().back()->Kind != InstrKind::Return) in.Ret();
      Function f = in.Build();
      SweepDeadCode(f);
      // Nothing may be removed: the branch, the label, the definition, the reader and the return
      // all stay, so the sizes match.
      EXPECT_EQ(f.Body.size(), in.Body().size()) << c.what << (laterBlock ? ", in a later block" : "");
    }
}

// A sweep that says the body is settled must be right: a second sweep then
// removes nothing. It is also told when a removal leaves more to remove (a
// temporary whose last read went, possibly across blocks): then the second
// sweep must run, and does remove something.
TEST(DeadCodeTest, SettledSweepLeavesNothingForTheNext) {
  // settled is the flag the sweep sets when a second sweep would remove nothing.
  struct Case {
    const char* what;
    IrBuilder body;
    bool settled;
  };
  // "a call's result is never removed" is settled: the read of tmp_1 goes, but the call stays, so
  // nothing new becomes dead. In the loop case the only read of tmp_1 is removed, so Copy(0,
  // tmp_1) goes on the next sweep.
  const std::vector<Case> cases = {
      {"a computation read only by one removed in a later block goes next",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Ret(),
       false},
      {"a later read in the removed one's block keeps it",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .Ret(),
       true},
      {"a read on another path keeps it",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .Label("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Ret(),
       true},
      {"a call's result is never removed",
       IrBuilder("f")
           .Call("g", {}, Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Ret(),
       true},
      {"a block that writes before it reads ends the liveness",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Copy(Const(5), Tmp("tmp_1"))
           .Ret(Tmp("tmp_1")),
       false},
      {"a loop's only read of a temporary, across the back edge, goes",
       IrBuilder("f")
           .Copy(Const(0), Tmp("tmp_1"))
           .Label("L_0")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_0")
           .Ret(),
       false},
      {"a loop that reads it again keeps it",
       IrBuilder("f")
           .Copy(Const(0), Tmp("tmp_1"))
           .Label("L_0")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_1"))
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .JumpIfZero(Var("f.c"), "L_0")
           .Ret(),
       true},
      {"a removed computation that reads only variables leaves nothing",
       IrBuilder("f")
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_2"))
           .Ret(),
       true},
      {"dropping unreachable code leaves the rest as it was",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .Jump("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(2), Tmp("tmp_3"))
           .Label("L_1")
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .Ret(),
       true},
      {"with unreachable code dropped, a computation read only by one removed goes next",
       IrBuilder("f")
           .Binary(BinaryOp::Add, Var("f.x"), Const(1), Tmp("tmp_1"))
           .JumpIfZero(Var("f.c"), "L_1")
           .Label("L_1")
           .Binary(BinaryOp::Add, Tmp("tmp_1"), Const(1), Tmp("tmp_2"))
           .Jump("L_2")
           .Copy(Tmp("tmp_1"), Var("f.y"))
           .Label("L_2")
           .Ret(),
       false},
  };
  for (const Case& c : cases) {
    Function f = c.body.Build();
    bool settled = false;
    // Every case has something to remove, so the first sweep must report a change.
    ASSERT_TRUE(SweepDeadCode(f, nullptr, &settled)) << c.what;
    EXPECT_EQ(settled, c.settled) << c.what;
    // The second sweep must change the body exactly when the first said it was not settled.
    const bool again = SweepDeadCode(f);
    EXPECT_EQ(again, !c.settled) << c.what;
  }
}

TEST(DeadCodeTest, EmptyBodyStaysEmpty) {
  Function f = IrBuilder("f").Build();
  SweepDeadCode(f);
  EXPECT_TRUE(f.Body.empty());
}

// Three blocks: the copy and branch, the copy into tmp_2, and the label with the return.
TEST(DeadCodeTest, EliminationOnTheGraphRewritesBlocksOnly) {
  const IrBuilder in = IrBuilder("f")
                           .Copy(Var("f.x"), Tmp("tmp_1"))
                           .JumpIfZero(Var("f.c"), "L_1")
                           .Copy(Var("f.y"), Tmp("tmp_2"))
                           .Label("L_1")
                           .Ret();
  // BuildCfg cuts the body at the branch and at the label.
  ControlFlowGraph g = BuildCfg(in.Build());
  ASSERT_EQ(g.Blocks.size(), 3u);
  EliminateDeadCodeCfg(g);
  // Neither temporary is read, so block 0 keeps only its branch.
  EXPECT_EQ(g.Blocks[0]->Instructions.size(), 1u);
  EXPECT_EQ(g.Blocks[1]->Instructions.size(), 0u) << "an emptied block stays in the graph";
  // Block 2 keeps its label and return.
  EXPECT_EQ(g.Blocks[2]->Instructions.size(), 2u);
}

// The check is on the result; the size is there so that work growing with blocks times temporaries
// would show as a slow run.
TEST(DeadCodeTest, ManyBlocksAndTemporariesStayLinear) {
  // 20,000 blocks, each computing a temporary that the next block reads:
  // every temporary crosses one block boundary.
  IrBuilder f("f");
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    f.Label("L_" + std::to_string(k));
    // The read of the previous block's temporary writes a variable, so it is never removed and
    // keeps that temporary alive across the boundary.
    if (k > 0) f.Binary(BinaryOp::Add, Tmp("tmp_" + std::to_string(k - 1)), Const(1), Var("f.x"));
    f.Copy(Var("f.x"), Tmp("tmp_" + std::to_string(k)));
    f.JumpIfZero(Var("f.c"), "L_" + std::to_string(k + 1));
  }
  f.Label("L_" + std::to_string(n)).Ret();
  Function fn = f.Build();
  SweepDeadCode(fn);
  // Only the last block's temporary is never read.
  EXPECT_EQ(fn.Body.size(), f.Body().size() - 1);
}

// Every block of a graph: its range, whether it is reachable, its successors.
std::string Describe(const BodyGraph& g) {
  // Gives "entry E" then, for each block, "begin-end", "r->" if reachable or "->" if not, and each
  // successor followed by a comma.
  std::string out = "entry ";
  out += std::to_string(g.Entry());
  for (std::uint32_t b = 0; b < g.BlockCount(); ++b) {
    out += ' ';
    out += std::to_string(g.Begin(b));
    out += '-';
    out += std::to_string(g.End(b));
    out += g.Reachable(b) ? "r->" : "->";
    g.ForEachSucc(b, [&](std::uint32_t s) {
      out += std::to_string(s);
      out += ',';
    });
  }
  return out;
}

// The pipeline keeps the graph a sweep built while passes only replace
// reads, and the next sweep takes it instead of building one. On random
// bodies: once a sweep leaves the body as it was (so keeps its graph) and
// reads are replaced, the graph kept is the one built again from the body,
// and the sweep that takes it leaves the body, and says of it, what a
// sweep building its own does.
TEST(DeadCodeTest, SweepOnAKeptGraphAfterReadsWereReplacedIsASweepOnARebuiltOne) {
  // A fixed seed for a linear congruential generator, so every run builds the same 300 bodies and
  // a failing round number can be reproduced.
  std::uint32_t state = 2024;
  auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // The low eight bits are dropped before taking the remainder, since a power-of-two modulus
    // generator repeats quickly in its low bits.
    return (state >> 8) % n;
  };
  // A few variables and temporaries, named once.
  const std::vector<ValPtr> variables = {Var("f.a"), Var("f.b"), Var("f.c")};
  const std::vector<ValPtr> temporaries = {Tmp("tmp_0"), Tmp("tmp_1"), Tmp("tmp_2"), Tmp("tmp_3"),
                                           Tmp("tmp_4"), Tmp("tmp_5"), Tmp("tmp_6"), Tmp("tmp_7")};
  const std::vector<std::string> labels = {"L_0", "L_1", "L_2", "L_3", "L_4"};
  auto variable = [&] { return variables[next(3)]; };
  auto temporary = [&] { return temporaries[next(8)]; };
  // An operand is a variable, a constant from 0 to 4 or a temporary, each about a third of the
  // time.
  auto operand = [&]() -> ValPtr {
    switch (next(3)) {
    case 0: return variable();
    case 1: return Const(static_cast<std::int32_t>(next(5)));
    default: return temporary();
    }
  };
  for (int round = 0; round < 300; ++round) {
    // Never a straight line, which is swept without a graph.
    IrBuilder in("f");
    // The leading branch to L_end gives every body at least one branch, so the sweep always builds
    // a graph.
    in.JumpIfZero(variable(), "L_end");
    // Bodies hold 4 to 63 random instructions between the first branch and L_end.
    const std::uint32_t length = 4 + next(60);
    for (std::uint32_t k = 0; k < length; ++k) {
      const std::string& label = labels[next(5)];
      // Out of ten draws: one label, one jump, one conditional jump, one return, two copies and
      // four additions.
      switch (next(10)) {
      case 0: in.Label(label); break;
      case 1: in.Jump(label); break;
      case 2: in.JumpIfZero(operand(), label); break;
      case 3: in.Ret(); break;
      case 4:
      case 5: in.Copy(operand(), next(2) == 0 ? variable() : temporary()); break;
      default: in.Binary(BinaryOp::Add, operand(), operand(), temporary()); break;
      }
    }
    // L_end closes the body, so the first branch always has its target.
    in.Label("L_end").Ret();
    Function f = in.Build();
    // The kept graph and the names share the scratch arena the sweeps are given, so they must live
    // no longer than it.
    ScratchArena scratch;
    KeptBodyGraph kept(scratch);
    FunctionNames names(&scratch);
    auto sweep = [&] { return SweepDeadCode(f, &scratch, nullptr, nullptr, nullptr, &kept, &names); };
    // Sweeps run until one changes nothing, at most 20 times; only the last, unchanged sweep
    // leaves a graph in kept.
    for (int sweeps = 0; sweeps < 20 && sweep(); ++sweeps) {
    }
    ASSERT_NE(kept.Get(), nullptr) << "round " << round << ": a sweep that changed nothing keeps its graph";

    // Reads replaced in place: every instruction keeps its kind, labels and targets.
    for (std::uint32_t k = 0; k < 4 && !f.Body.empty(); ++k) {
      // Up to four random slots have one read replaced with a random operand, through With;
      // labels, jumps and targets keep their place, so block shape and successors stay as they
      // were.
      Instr& slot = f.Body[next(static_cast<std::uint32_t>(f.Body.size()))];
      if (const auto* bin = As<ir::Binary>(slot))
        slot = With(*bin, next(2) == 0 ? &ir::Binary::Src1 : &ir::Binary::Src2, operand());
      else if (const auto* copy = As<ir::Copy>(slot)) slot = With(*copy, &ir::Copy::Src, operand());
      else if (const auto* jump = As<JumpIfZero>(slot)) slot = With(*jump, &JumpIfZero::Condition, operand());
    }
    // The rebuilt graph takes its memory from a buffer of its own, not from the scratch arena that
    // holds the kept graph.
    std::pmr::monotonic_buffer_resource memory;
    BodyGraph rebuilt(&memory, f.Body.size());
    rebuilt.Build(f.Body);
    // The kept graph must describe the changed body exactly as one built from it again would: same
    // entry, ranges, reachability and successors.
    ASSERT_EQ(Describe(*kept.Get()), Describe(rebuilt)) << "round " << round;

    // g copies the body before the sweep on f, so both sweeps start from the same instructions.
    Function g = f;
    bool settledKept = false, reachableKept = false, settledBuilt = false, reachableBuilt = false;
    SweepRemovals removedKept, removedBuilt;
    // This sweep takes the kept graph; the one on g gets no scratch and builds its own, and every
    // result and removal flag must match.
    const bool changedKept = SweepDeadCode(f, &scratch, &settledKept, &reachableKept, &removedKept, &kept, &names);
    const bool changedBuilt = SweepDeadCode(g, nullptr, &settledBuilt, &reachableBuilt, &removedBuilt);
    EXPECT_EQ(changedKept, changedBuilt) << "round " << round;
    EXPECT_EQ(f.Body, g.Body) << "round " << round;
    EXPECT_EQ(settledKept, settledBuilt) << "round " << round;
    EXPECT_EQ(reachableKept, reachableBuilt) << "round " << round;
    EXPECT_EQ(removedKept.ResultsUnread, removedBuilt.ResultsUnread) << "round " << round;
    EXPECT_EQ(removedKept.NoArrayReads, removedBuilt.NoArrayReads) << "round " << round;
    EXPECT_EQ(removedKept.ReadsRepeatedInRun, removedBuilt.ReadsRepeatedInRun) << "round " << round;
    EXPECT_EQ(removedKept.VariablesStillRead, removedBuilt.VariablesStillRead) << "round " << round;
    EXPECT_EQ(removedKept.NoNewNeighbours, removedBuilt.NoNewNeighbours) << "round " << round;
    // The graph stays kept only when the sweep left the body as it was; any change must clear it
    // so a stale graph is never reused.
    EXPECT_EQ(kept.Get() != nullptr, !changedKept) << "round " << round << ": a change forgets the graph";
  }
}

} // namespace
} // namespace tevko::opt

/*
 * Tests how inline-expansion regions are found, ranked and canonicalized before outlining.
 * FindInnermostTaggedRegions finds the innermost "@inl:" begin/end pairs. PromoteInnermostRegions
 * removes those markers, so the enclosing pairs become innermost. TryCanonicalizeRegion turns one
 * region into a text key, abstracted constants, inputs, an optional result and a pruned body.
 * Canon calls these in the order the outliner needs: a one-function program, jump counts per label
 * in the round tables, lazy liveness over a fixed name set, then canonicalization of the first
 * region. Two seeded random tests compare the fast liveness, loop test and pruning with plain
 * versions recomputed from scratch.
 */
#include "opt/OutlineRegions.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ir/IrText.h"
#include "opt/InstrAccess.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// The only global the tests pass. A region that writes "g" is rejected in WhichRegionsCanMove,
// while one that only reads it as a call argument can still be canonicalized.
const SymbolSet kGlobals = {Sym("g")};

// Returns nullopt when the function has no tagged region, and otherwise canonicalizes only
// regions[0]. The round is taken by value, so the label counts added here stay local to one call.
std::optional<RegionCanon> Canon(const Function& f, OutlineRound round = {}) {
  ProgramIR program;
  program.Functions.push_back(f);
  const std::vector<RegionBounds> regions = FindInnermostTaggedRegions(program.Functions[0]);
  if (regions.empty()) return std::nullopt;
  // Counts, over the whole program, how many jumps name each label. The canonicalizer sees these
  // counts through the round, and they are how it can tell a label inside the region that is also
  // jumped to from outside.
  for (const Function& fn : program.Functions)
    for (const Instr& instr : fn.Body)
      if (const ir::PackedName* target = JumpTargetOf(*instr)) ++round.LabelRefs[*target];
  // Liveness is asked only about these names, so every name whose liveness the cases depend on
  // must be listed here.
  const RegionNames names = {Sym("f.a"), Sym("f.b"), Sym("f.r"), Sym("t"), Sym("u")};
  // Built on program.Functions[0] rather than on f, because TryCanonicalizeRegion gets the program
  // and function index 0 and must see the same body the liveness was computed on.
  LazyFunctionLiveness liveness(program.Functions[0], names);
  return TryCanonicalizeRegion(program, 0, regions[0].Start, regions[0].End, regions[0].Callee, kGlobals, round,
                               liveness);
}

TEST(OutlineRegionsTest, InnermostTaggedRegions) {
  // Positions: 0 begin outer, 1 begin a, 2 call, 3 end a, 4 begin m, 5 begin b, 6 end whatever, 7
  // end m, 8 end outer, 9 end stray, 10 ret. So region a spans 1..3 and region b spans 5..6, even
  // though m encloses b. Each Callee is the tag with "@inl:" removed.
  const Function f = IrBuilder("f")
                         .Begin("@inl:outer")
                         .Begin("@inl:a")
                         .Call("x")
                         .End("@inl:a")
                         .Begin("m") // untagged: never a bound
                         .Begin("@inl:b")
                         .End("@inl:whatever") // end names are not compared
                         .End("m")
                         .End("@inl:outer")
                         .End("@inl:stray") // no open begin: ignored
                         .Ret()
                         .Build();
  const std::vector<RegionBounds> regions = FindInnermostTaggedRegions(f);
  ASSERT_EQ(regions.size(), 2U);
  EXPECT_EQ(regions[0].Start, 1U);
  EXPECT_EQ(regions[0].End, 3U);
  EXPECT_EQ(regions[0].Callee, "a");
  EXPECT_EQ(regions[1].Start, 5U);
  EXPECT_EQ(regions[1].End, 6U);
  EXPECT_EQ(regions[1].Callee, "b");

  // Promotion removes the innermost markers; the enclosing region is next.
  ProgramIR p;
  p.Functions.push_back(f);
  // The first promotion removes the markers of a and b. The second removes outer's markers, and
  // the third finds nothing left and returns false.
  ASSERT_TRUE(PromoteInnermostRegions(p));
  const std::vector<RegionBounds> next = FindInnermostTaggedRegions(p.Functions[0]);
  ASSERT_EQ(next.size(), 1U);
  EXPECT_EQ(next[0].Callee, "outer");
  ASSERT_TRUE(PromoteInnermostRegions(p));
  EXPECT_FALSE(PromoteInnermostRegions(p));
}

// Each case is one body; movable says whether Canon should produce a canonical form for its first
// region.
TEST(OutlineRegionsTest, WhichRegionsCanMove) {
  const ValPtr a = Var("f.a"), b = Var("f.b"), r = Var("f.r"), t = Tmp("t");
  // Starts a builder for function "f" with the "@inl:h" marker already at position 0, so each case
  // only adds the region's inside and what follows it.
  auto R = [] { return IrBuilder("f").Begin("@inl:h"); };
  struct Case {
    const char* what;
    IrBuilder body;
    bool movable;
  };
  // The two loop cases show the rule: a backward jump is accepted only when every instruction from
  // its label to the jump is a label or a jump. The result cases hinge on what is read after the
  // region ends: one name read afterwards becomes the result, and two are rejected.
  const std::vector<Case> cases = {
      {"plain calls", R().Call("x", {a}).Call("x", {a}).End("@inl:h").Ret(), true},
      {"only a line marker", R().DebugLine(3).End("@inl:h").Ret(), false},
      {"a jump out of the region", R().Call("x").JumpIfZero(a, "out").End("@inl:h").Label("out").Ret(), false},
      {"a label jumped to from outside",
       IrBuilder("f").JumpIfZero(a, "in").Begin("@inl:h").Call("x").Label("in").Call("y").End("@inl:h").Ret(), false},
      {"a loop doing something", R().Label("top").Call("x").JumpIfZero(a, "top").End("@inl:h").Ret(), false},
      {"a loop of labels and jumps", R().Call("x").Label("top").JumpIfZero(a, "top").End("@inl:h").Ret(), true},
      {"a write of a global", R().Copy(a, Var("g")).Call("x").End("@inl:h").Ret(), false},
      {"a load", R().ArrayLoad("tab", Const(0), t, DataType::UINT8, 4).Call("x", {t}).End("@inl:h").Ret(), false},
      {"an array argument", R().Call("x", {ABase("tab")}).Call("x").End("@inl:h").Ret(), false},
      {"a method expanded in place inside", R().Begin("m").Call("x").End("m").End("@inl:h").Ret(), false},
      {"two results", R().Copy(Const(1), a).Copy(Const(2), b).End("@inl:h").Call("x", {a, b}).Ret(), false},
      {"a name read before it is written", R().Call("x", {a}).Copy(Const(1), a).End("@inl:h").Call("y", {a}).Ret(),
       false},
      {"one result", R().Binary(BinaryOp::Add, a, Const(1), t).Copy(t, r).End("@inl:h").Call("y", {r}).Ret(), true},
  };
  // Each case's description goes into the failure message, so a failing expectation names its
  // case.
  for (const Case& c : cases) EXPECT_EQ(Canon(c.body.Build()).has_value(), c.movable) << c.what;
}

// f.dead is never read, so its copy is pruned, and f.b, which only that copy read, drops out of
// the inputs. That leaves f.a as the one input. The added 5 goes to Constants, while the compared
// 9 stays in the text. r is read after the region, so it becomes the result.
TEST(OutlineRegionsTest, CanonicalForm) {
  const ValPtr a = Var("f.a"), r = Var("f.r"), t = Tmp("t");
  // A result: the Return of the last definition, a copy nobody reads pruned
  // with the input only it read.
  const std::optional<RegionCanon> canon = Canon(IrBuilder("f")
                                                     .Begin("@inl:h")
                                                     .Copy(Var("f.b"), Var("f.dead"))
                                                     .Binary(BinaryOp::Add, a, Const(5), t)
                                                     .JumpIfEqual(t, Const(9), "L")
                                                     .Call("x", {Var("g")})
                                                     .Label("L")
                                                     .Copy(t, r)
                                                     .End("@inl:h")
                                                     .Call("y", {r})
                                                     .Ret()
                                                     .Build());
  ASSERT_TRUE(canon);
  // The exact text is pinned because the outliner groups regions whose callee and text are equal;
  // any change in spelling changes which regions group together.
  EXPECT_EQ(canon->Text, "t1:0=bin0,p0:0,#:0,;jeq,t1:0,k9,->L0;_=call:x/1,G:g,;L0:;t2:0=cp,t1:0,;ret,t2:0;");
  EXPECT_EQ(canon->Constants, std::vector<std::int64_t>{5});
  EXPECT_EQ(canon->InputValues.size(), 1U);
  EXPECT_EQ(ToText(canon->InputValues[0]), ToText(a));
  ASSERT_TRUE(canon->Result);
  EXPECT_EQ(ToText(canon->Result), ToText(r));
  EXPECT_EQ(canon->Callee, "h");
}

TEST(OutlineRegionsTest, ConstantsAbstractedOrKept) {
  // Builds one region shape whose added and copied constant is `added` and whose compared constant
  // is `compared`, so the three calls below differ in exactly one of the two.
  auto region = [](std::int32_t added, std::int32_t compared) {
    const ValPtr a = Var("f.a"), t = Tmp("t");
    return IrBuilder("f")
        .Begin("@inl:h")
        .Binary(BinaryOp::Add, a, Const(added), t)
        .JumpIfEqual(t, Const(compared), "L")
        .Call("x", {t})
        .Label("L")
        .Copy(Const(added), Var("f.k"))
        .Call("x", {Var("f.k")})
        .End("@inl:h")
        .Ret()
        .Build();
  };
  // region(5,9) and region(7,9) differ only in the added constant, so their texts match and only
  // Constants differ. region(5,10) changes the compared value, so its text differs.
  const auto first = Canon(region(5, 9));
  const auto added = Canon(region(7, 9));
  const auto compared = Canon(region(5, 10));
  ASSERT_TRUE(first && added && compared);
  // Added constants and copied ones become "#"; compared ones stay.
  EXPECT_EQ(first->Text, added->Text);
  // Two entries: the constant of the Add and the same value copied into f.k. Both are abstracted,
  // in body order.
  EXPECT_EQ(first->Constants, (std::vector<std::int64_t>{5, 5}));
  EXPECT_EQ(added->Constants, (std::vector<std::int64_t>{7, 7}));
  EXPECT_NE(first->Text, compared->Text);
}

// A register read whose value nobody uses still happens: it stays in the
// region's body.
TEST(OutlineRegionsTest, RegisterReadsAreNotPruned) {
  // t is never read, but the read of Mem is kept, so the body still holds both the copy and the
  // call.
  const auto canon = Canon(IrBuilder("f")
                               .Begin("@inl:h")
                               .Copy(Mem(0xC6), Tmp("t"))
                               .Call("x", {Var("f.a")})
                               .End("@inl:h")
                               .Ret()
                               .Build());
  ASSERT_TRUE(canon);
  EXPECT_EQ(canon->Body.size(), 2U);
  EXPECT_EQ(canon->Text, "t0:0=cp,M198.0,;_=call:x/1,p1:0,;");
}

// One function serves two regions only when their operands have the same
// widths.
TEST(OutlineRegionsTest, TextsCarryTypes) {
  // The same region built around a variable of the given width. Comparing UINT8 with UINT16 shows
  // that widths enter the text, and rebuilding with UINT8 shows that the text is the same each
  // time.
  auto region = [](DataType type) {
    const ValPtr v = Var("f.v", type);
    return IrBuilder("f").Begin("@inl:spin").Call("foo", {v}).Call("foo", {v}).End("@inl:spin").Ret().Build();
  };
  const auto narrow = Canon(region(DataType::UINT8));
  const auto wide = Canon(region(DataType::UINT16));
  ASSERT_TRUE(narrow && wide);
  EXPECT_NE(narrow->Text, wide->Text);
  EXPECT_EQ(Canon(region(DataType::UINT8))->Text, narrow->Text);
}

TEST(OutlineRegionsTest, CostsOfLoops) {
  // The loop a..JumpIfZero holds only labels and a jump, so it counts as empty. In the second body
  // a Call lies inside the loop range. In the third the Calls lie outside the range from label a
  // to the back jump, so it is empty again.
  EXPECT_TRUE(LoopBodiesAreEmpty(IrBuilder().Label("a").Jump("b").Label("b").JumpIfZero(Var("x"), "a").Body()));
  EXPECT_FALSE(LoopBodiesAreEmpty(IrBuilder().Label("a").Call("x").JumpIfZero(Var("x"), "a").Body()));
  EXPECT_TRUE(LoopBodiesAreEmpty(IrBuilder().Call("x").Label("a").JumpIfZero(Var("x"), "a").Call("y").Body()));
}

// The block liveness of whole functions against the plain per-position sets.
TEST(OutlineRegionsTest, FunctionLivenessAgreesWithThePlainSetsOnGeneratedBodies) {
  // A fixed seed, so the round and position in a failure message can be reproduced.
  std::mt19937 rng(7);
  const std::vector<ValPtr> vals = {Var("f.a"), Var("f.b"), Tmp("t"), Tmp("u"), Var("f.c")};
  // Only these names are compared; FunctionLiveness::Of is asked about the same set that the plain
  // sets are checked for.
  const RegionNames names = {Sym("f.a"), Sym("f.b"), Sym("t"), Sym("u"), Sym("f.c")};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 2000; ++round) {
    IrBuilder b("f");
    // Bodies of 2 to 31 random instructions, with labels L0 to L3 drawn at random, so labels
    // repeat, jumps go both ways and some labels are never jumped to.
    const int length = 2 + static_cast<int>(pick(30));
    for (int k = 0; k < length; ++k) {
      const ValPtr v = vals[pick(vals.size())], w = vals[pick(vals.size())];
      const std::string label = NumberedName("L", pick(4));
      switch (pick(9)) {
      case 0: b.Copy(v, w); break;
      case 1: b.Binary(BinaryOp::Add, v, Const(1), w); break;
      case 2: b.Label(label); break;
      case 3: b.JumpIfZero(v, label); break;
      case 4: b.Jump(label); break;
      case 5: b.Call("x", {v}, w); break;
      case 6: b.Ret(v); break;
      // Error signals, with and without a label, and BranchOnError add control edges beyond plain
      // jumps.
      case 7: b.SignalError(Const(3), pick(2) == 0 ? std::optional<std::string>(label) : std::nullopt); break;
      default: b.BranchOnError(label); break;
      }
    }
    // Every label that a jump may name is defined at the end, so no jump is left without a target.
    for (int l = 0; l < 4; ++l) b.Label(NumberedName("L", l));
    const Function f = b.Build();
    const std::vector<RegionNames> plain = Liveness(f.Body);
    const std::optional<FunctionLiveness> blocks = FunctionLiveness::Of(f, names);
    ASSERT_TRUE(blocks);
    // Positions go up to Body.size() inclusive: Liveness gives one set per position plus one for
    // the point after the last instruction.
    for (std::size_t i = 0; i <= f.Body.size(); ++i)
      for (const Symbol name : names)
        ASSERT_EQ(blocks->LiveAt(i, name), plain[i].contains(name))
            << "round " << round << " position " << i << " " << name << "\n"
            << ::testing::PrintToString(Texts(f.Body));
  }
}

// The loop test by prefix counts, and the pruning of a whole round of dead
// definitions per liveness sweep, against their plain forms: a scan of each
// back jump's range, and one removal per sweep.
bool PlainLoopBodiesAreEmpty(const std::vector<Instr>& list) {
  // Quadratic reference for LoopBodiesAreEmpty: for each jump it finds the target label by a full
  // scan.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ir::PackedName* target = JumpTargetOf(*list[i]);
    if (target == nullptr) continue;
    std::optional<std::size_t> at;
    for (std::size_t t = 0; t < list.size(); ++t)
      if (const auto* label = As<Label>(list[t]); label != nullptr && label->Name == *target) at = t;
    // Only backward jumps are checked; a label after the jump, or no label at all, makes no loop.
    // For example, Call at 0, Label at 1 and a jump at 2 back to 1 checks only 1..2 and is empty.
    if (!at || *at >= i) continue;
    for (std::size_t k = *at; k <= i; ++k)
      if (!Is<Label>(list[k]) && JumpTargetOf(*list[k]) == nullptr) return false;
  }
  return true;
}

// Reference pruning: each sweep recomputes liveness and removes at most one dead pure definition.
// The loop ends after the first sweep that removes nothing.
std::vector<Instr> PlainPrune(std::vector<Instr> list) {
  for (bool removed = true; removed;) {
    removed = false;
    const std::vector<RegionNames> live = Liveness(list);
    for (std::size_t i = 0; i < list.size() && !removed; ++i) {
      const Instr& instr = list[i];
      // Only side-effect-free kinds count as pure; calls, loads and jumps are never removed here.
      const bool pure = Is<Copy>(instr) || Is<Binary>(instr) || Is<Unary>(instr) || Is<Bitcast>(instr);
      const ir::NameOfVal dst = NameOf(GetDst(*instr));
      // A definition that reads a volatile location is kept even when its result is dead, matching
      // RegisterReadsAreNotPruned.
      if (!pure || dst == nullptr || HasVolatileRead(*instr)) continue;
      // A definition's only successor is the next position.
      if (!live[i + 1].contains(*dst)) {
        // After the erase, the liveness vector is out of date. Stopping the inner loop and
        // recomputing on the next sweep keeps every check using fresh sets.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      }
    }
  }
  return list;
}

// Random region bodies feed both the loop test and canonicalization, and are compared with the
// plain reference forms above.
TEST(OutlineRegionsTest, LoopTestAndPruningAgreeWithThePlainFormsOnGeneratedRegions) {
  std::mt19937 rng(5);
  // Mem(0x30) is only ever read: destinations are drawn from the first four values, so pruning
  // meets a volatile read without a volatile write.
  const std::vector<ValPtr> vals = {Var("f.a"), Var("f.b"), Tmp("t"), Tmp("u"), Mem(0x30)};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    IrBuilder b("f");
    b.Begin("@inl:h");
    std::vector<Instr> kept;
    const int length = 1 + static_cast<int>(pick(12));
    for (int k = 0; k < length; ++k) {
      const ValPtr v = vals[pick(vals.size())], w = vals[pick(4)];
      // Labels L0 to L2 are drawn at random and not all of them are defined, so some jumps have no
      // target. The plain loop test skips those jumps.
      const std::string label = NumberedName("L", static_cast<long long>(pick(3)));
      switch (pick(6)) {
      case 0: b.Copy(v, w); break;
      case 1: b.Binary(BinaryOp::Add, v, Const(1), w); break;
      case 2: b.Label(label); break;
      case 3: b.JumpIfZero(v, label); break;
      case 4: b.Call("x", {v}); break;
      default: b.Unary(UnaryOp::Neg, v, w); break;
      }
      // kept collects the region's inside without its markers: exactly the instructions generated
      // in this round.
      kept.push_back(b.Body().back());
    }
    b.End("@inl:h").Ret();
    // Checked on every round, including regions the canonicalizer later rejects.
    EXPECT_EQ(LoopBodiesAreEmpty(kept), PlainLoopBodiesAreEmpty(kept)) << round;
    const std::optional<RegionCanon> canon = Canon(b.Build());
    if (!canon) continue;
    // Nothing is used after the region: the result is absent, and the
    // labels no jump names were dropped before pruning.
    ASSERT_FALSE(canon->Result);
    std::set<std::string> targets;
    for (const Instr& j : kept)
      if (const ir::PackedName* target = JumpTargetOf(*j)) targets.insert(std::string((*target).Text()));
    // Labels that no jump names are removed from the reference before pruning, as the
    // canonicalizer removes them.
    std::erase_if(kept, [&](const Instr& i) {
      const auto* label = As<Label>(i);
      return label != nullptr && !targets.contains(std::string(label->Name.Text()));
    });
    ++checked;
    ASSERT_EQ(Texts(canon->Body), Texts(PlainPrune(kept))) << round;
  }
  // At least one region must have been canonicalized, so the body comparison did run.
  EXPECT_GT(checked, 0);
}

} // namespace
} // namespace tevko::opt

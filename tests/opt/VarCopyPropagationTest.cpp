/*
 * Tests PropagateVarCopies, which replaces reads of a copy's destination with its source wherever
 * that copy holds on every path. It is tested first against hand-written before and after bodies,
 * then against Plain on 3000 generated bodies. Plain is a direct reimplementation that marks
 * unsafe names, numbers one fact per distinct trackable (destination, source) pair and returns
 * early when no destination is read. Otherwise it solves an intersection data-flow over the
 * control-flow graph and rewrites each instruction from the facts that are on there. Results are
 * compared as instruction texts, so code dropped when the body is rebuilt from the graph must
 * match as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "opt/ConstantFolder.h"
#include "opt/ControlFlowGraph.h"
#include "opt/CopyPropagation.h"
#include "opt/InstrAccess.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// Only "g" counts as global here; RandomBody draws "g" among its variables so that the refusal to
// track globals is exercised.
const SymbolSet kGlobals = {Sym("g")};

// Copies of `b` into nine variables, then a return of `value`.
IrBuilder ManyCopies(const ValPtr& b, const ValPtr& value) {
  IrBuilder builder("f");
  // Nine copies of one source give nine facts, so the read check must find a destination that
  // belongs to the last fact, not just the first.
  for (int k = 0; k < 9; ++k) builder.Copy(b, Var("f.v" + std::to_string(k)));
  builder.Ret(value);
  return builder;
}

TEST(VarCopyPropagationTest, FollowsCopiesThatHoldOnEveryPath) {
  const ValPtr a = Var("f.a");
  const ValPtr b = Var("f.b");
  const ValPtr c = Var("f.c");
  const ValPtr x = Var("f.x");
  const ValPtr wide = Var("f.w", DataType::UINT16);
  auto B = [] { return IrBuilder("f"); };
  struct Case {
    const char* what;
    IrBuilder in;
    IrBuilder out;
  };
  // Each case pairs an input body with the expected body; when the two are identical, the pass
  // must also report no change.
  const std::vector<Case> cases = {
      {"a copy of a copy reads the first source", B().Copy(b, a).Copy(a, c).Ret(c), B().Copy(b, a).Copy(b, c).Ret(c)},
      {"a source written between the copies stops it", B().Copy(b, a).Copy(Const(1), b).Copy(a, c).Ret(c),
       B().Copy(b, a).Copy(Const(1), b).Copy(a, c).Ret(a)},
      {"a destination written in between too", B().Copy(b, a).Binary(BinaryOp::Add, x, x, a).Copy(a, c).Ret(c),
       B().Copy(b, a).Binary(BinaryOp::Add, x, x, a).Copy(a, c).Ret(a)},
      {"a load into the source ends the copy",
       B().Copy(b, a).ArrayLoad("tab", Const(0), b, DataType::UINT8, 4).Ret(a),
       B().Copy(b, a).ArrayLoad("tab", Const(0), b, DataType::UINT8, 4).Ret(a)},
      {"as does an indirect call's result", B().Copy(b, a).IndirectCall(FRef("h"), {}, b).Ret(a),
       B().Copy(b, a).IndirectCall(FRef("h"), {}, b).Ret(a)},
      {"it holds across a label that all paths reach with it",
       B().Copy(b, a).JumpIfZero(x, "L").Call("h").Label("L").Ret(a),
       B().Copy(b, a).JumpIfZero(x, "L").Call("h").Label("L").Ret(b)},
      {"a copy made on one path only is not used after the join",
       B().JumpIfZero(x, "L").Copy(b, a).Label("L").Ret(a), B().JumpIfZero(x, "L").Copy(b, a).Label("L").Ret(a)},
      {"two different copies into one name conflict",
       B().JumpIfZero(x, "L").Copy(b, a).Jump("M").Label("L").Copy(c, a).Label("M").Ret(a),
       B().JumpIfZero(x, "L").Copy(b, a).Jump("M").Label("L").Copy(c, a).Label("M").Ret(a)},
      {"the same copy on both paths holds",
       B().JumpIfZero(x, "L").Copy(b, a).Jump("M").Label("L").Copy(b, a).Label("M").Ret(a),
       B().JumpIfZero(x, "L").Copy(b, a).Jump("M").Label("L").Copy(b, a).Label("M").Ret(b)},
      {"a loop that writes the source ends the copy at its head",
       B().Copy(b, a).Label("L").Call("h", {a}).Copy(x, b).JumpIfZero(x, "L").Ret(a),
       B().Copy(b, a).Label("L").Call("h", {a}).Copy(x, b).JumpIfZero(x, "L").Ret(a)},
      {"a loop that leaves both alone keeps it",
       B().Copy(b, a).Label("L").Call("h", {a}).JumpIfZero(x, "L").Ret(a),
       B().Copy(b, a).Label("L").Call("h", {b}).JumpIfZero(x, "L").Ret(b)},
      // The function is entered with nothing known, though a jump leads
      // back to its first label.
      {"the first block starts with no copies",
       B().Label("L").Copy(a, c).Copy(b, a).JumpIfNotZero(x, "L").Ret(c),
       B().Label("L").Copy(a, c).Copy(b, a).JumpIfNotZero(x, "L").Ret(c)},
      {"copies with a global are never followed", B().Copy(Var("g"), a).Ret(a), B().Copy(Var("g"), a).Ret(a)},
      {"nor copies between sizes", B().Copy(b, wide).Ret(wide), B().Copy(b, wide).Ret(wide)},
      {"nor of collected references", B().Copy(Var("f.r", DataType::GC_REF), Var("f.q", DataType::GC_REF)).Ret(Var("f.q", DataType::GC_REF)),
       B().Copy(Var("f.r", DataType::GC_REF), Var("f.q", DataType::GC_REF)).Ret(Var("f.q", DataType::GC_REF))},
      {"nor of a variable whose bits are stored", B().Copy(b, a).BitSet(b, 1).Ret(a), B().Copy(b, a).BitSet(b, 1).Ret(a)},
      {"nor of one assembly operands name", B().Copy(b, a).InlineAsm("inc {0}", std::vector<ValPtr>{b}).Ret(a),
       B().Copy(b, a).InlineAsm("inc {0}", std::vector<ValPtr>{b}).Ret(a)},
      {"raw assembly ends every copy", B().Copy(b, a).InlineAsm("inc f_b").Ret(a), B().Copy(b, a).InlineAsm("inc f_b").Ret(a)},
      {"a call given an array ends every copy", B().Copy(b, a).Call("h", {ABase("f.buf")}).Ret(a),
       B().Copy(b, a).Call("h", {ABase("f.buf")}).Ret(a)},
      {"a plain call keeps copies between locals", B().Copy(b, a).Call("h").Ret(a), B().Copy(b, a).Call("h").Ret(b)},
      {"unreachable code goes once some copy is followed", B().Copy(b, a).Ret(a).Call("h"), B().Copy(b, a).Ret(b)},
      {"without copies the body stays", B().Ret(a).Call("h"), B().Ret(a).Call("h")},
      {"as it does when nothing reads a copy's destination", B().Copy(b, a).Ret(b).Call("h"),
       B().Copy(b, a).Ret(b).Call("h")},
      {"or only an error signal does", B().Copy(b, a).SignalError(a).Call("h"),
       B().Copy(b, a).SignalError(a).Call("h")},
      // Whether any destination is read at all is asked first, of every
      // operand a read may be replaced in.
      {"a call's argument reads the source", B().Copy(b, a).Call("h", {a}).Ret(x),
       B().Copy(b, a).Call("h", {b}).Ret(x)},
      {"as does a conditional jump", B().Copy(b, a).JumpIfZero(a, "L").Label("L").Ret(x),
       B().Copy(b, a).JumpIfZero(b, "L").Label("L").Ret(x)},
      {"among many copies, the last one's read", ManyCopies(b, Var("f.v8")), ManyCopies(b, b)},
  };
  for (const Case& k : cases) {
    Function f = k.in.Build();
    const bool changed = PropagateVarCopies(f, kGlobals);
    EXPECT_EQ(Texts(f.Body), Texts(k.out.Body())) << k.what;
    // The returned flag must equal whether the expected text differs from the input, so it also
    // covers changes that only drop unreachable code.
    EXPECT_EQ(changed, Texts(k.in.Body()) != Texts(k.out.Body())) << k.what;
  }
}

// ----------------------------------------------------------------------
// The pass against the plain data-flow: flag vectors of every fact for
// every block, iterated over the blocks in order until nothing changes,
// and the destination map rebuilt from all available facts at each
// instruction.

struct Plain {
  // Held by reference, so the referenced set must outlive this Plain.
  const SymbolSet& globals;
  // Holds names whose value may change without a plain write: bit-store and indirect-store
  // targets, assembly operands, and arrays whose base appears as an operand.
  std::set<std::string> unsafe;
  // Holds one entry per distinct (destination, source) pair in first-seen body order; an entry's
  // position is its bit in every flag vector.
  std::vector<std::pair<std::string, ValPtr>> facts;
  // Maps a (destination, source) pair to its position in facts, so a repeated copy reuses its
  // first number.
  std::map<std::pair<std::string, std::string>, std::size_t> index;

  // A null argument list counts as passing no array.
  static bool HasArray(const ValList& args) {
    if (!args) return false;
    for (const ValPtr& v : *args)
      if (Is<ArrayBase>(v)) return true;
    return false;
  }
  // Raw assembly with no operands, and any direct or indirect call that is given an array base,
  // clears every fact.
  bool KillsAll(const Instruction& i) const {
    if (const auto* a = As<InlineAsm>(&i)) return !a->Operands || a->Operands->empty();
    if (const auto* c = As<Call>(&i)) return HasArray(c->Args);
    if (const auto* c = As<IndirectCall>(&i)) return HasArray(c->Args);
    return false;
  }
  // Tracks only copies between two distinct variables where neither is a GC reference, a global or
  // unsafe. The copy must also keep its representation; for example, UINT8 b into UINT16 w is
  // refused.
  bool Trackable(const Variable& d, const ValPtr& src) const {
    const auto* s = As<Variable>(src);
    return s != nullptr && d.Type != DataType::GC_REF && s->Type != DataType::GC_REF && !globals.Contains(d.Name) &&
           !globals.Contains(s->Name) && !unsafe.contains(std::string(d.Name.Text())) && !unsafe.contains(std::string(s->Name.Text())) && d.Name != s->Name &&
           !ChangesRepr(src, d.Type);
  }
  // Returns the fact number the instruction's copy turns on, or -1 for a non-copy, an untracked
  // copy, or a pair that index lacks.
  long CopyFact(const Instruction& i) const {
    const auto* c = As<Copy>(&i);
    if (c == nullptr) return -1;
    const auto* d = As<Variable>(c->Dst);
    if (d == nullptr || !Trackable(*d, c->Src)) return -1;
    auto it = index.find({std::string(d->Name.Text()), std::string(As<Variable>(c->Src)->Name.Text())});
    return it == index.end() ? -1 : static_cast<long>(it->second);
  }
  // Order matters: a kill-all clears everything, then each written variable turns off every fact
  // naming it on either side, and last the copy's own fact turns on. So a := b first clears (a, b)
  // as a write of a and then sets it again. When kill is given, every cleared fact is also
  // recorded in the block's kill summary.
  void Step(const Instruction& i, std::vector<bool>& on, std::vector<bool>* kill) const {
    if (KillsAll(i)) {
      on.assign(on.size(), false);
      if (kill != nullptr) kill->assign(kill->size(), true);
    }
    ForEachWrittenOperand(i, [&](const ValPtr& v) {
      const auto* var = As<Variable>(v);
      if (var == nullptr) return;
      for (std::size_t f = 0; f < facts.size(); ++f)
        if (facts[f].first == var->Name || As<Variable>(facts[f].second)->Name == var->Name) {
          on[f] = false;
          if (kill != nullptr) (*kill)[f] = true;
        }
    });
    if (const long f = CopyFact(i); f >= 0) on[static_cast<std::size_t>(f)] = true;
  }

  // Run only on a fresh Plain, because unsafe, facts and index keep what earlier runs added.
  void Run(Function& fn) {
    // Unsafe names are gathered over the whole body before any fact is numbered, so a bit store
    // placed after a copy still blocks that copy.
    for (const Instr& i : fn.Body) {
      auto mark = [&](const ValPtr& v) {
        if (const auto* var = As<Variable>(v)) unsafe.insert(std::string(var->Name.Text()));
      };
      if (const auto* s = As<BitSet>(i)) mark(s->Target);
      if (const auto* s = As<BitClear>(i)) mark(s->Target);
      if (const auto* s = As<BitWrite>(i)) mark(s->Target);
      if (const auto* s = As<StoreIndirect>(i)) mark(s->DstPtr);
      if (const auto* s = As<InlineAsm>(i); s != nullptr && s->Operands)
        for (const ValPtr& v : *s->Operands) mark(v);
      RegisterUses(*i, [&](const ValPtr& v) {
        if (const auto* base = As<ArrayBase>(v)) unsafe.insert(std::string(base->ArrayName.Text()));
      });
    }
    for (const Instr& i : fn.Body)
      if (const auto* c = As<Copy>(i))
        if (const auto* d = As<Variable>(c->Dst); d != nullptr && Trackable(*d, c->Src))
          if (index.emplace(std::make_pair(d->Name, As<Variable>(c->Src)->Name), facts.size()).second)
            facts.emplace_back(d->Name, c->Src);
    // With no facts the body is returned untouched, so unreachable code stays.
    if (facts.empty()) return;
    // Copies nobody reads the destination of leave the body to the sweep.
    bool read = false;
    // Error signals and indirect calls are skipped, and an augmented assignment's target is not
    // counted. A destination read only in those places leaves the body alone.
    for (const Instr& i : fn.Body) {
      if (Is<SignalError>(i) || Is<IndirectCall>(i)) continue;
      const auto* aug = As<AugAssign>(i);
      RegisterUses(*i, [&](const ValPtr& v) {
        if (aug != nullptr && &v == &aug->Target) return;
        if (const auto* var = As<Variable>(v))
          for (const auto& fact : facts) read = read || fact.first == var->Name;
      });
    }
    // Returning here, before the graph is built, is what keeps unreachable code when no
    // destination is read.
    if (!read) return;
    ControlFlowGraph g = BuildCfg(fn.Body);
    const std::size_t n = g.Blocks.size(), m = facts.size();
    // gen and kill summarize each block. out starts all true, the top of the intersection lattice,
    // so iteration can only turn bits off. in keeps each block's entry flags for the rewrite pass.
    std::vector<std::vector<bool>> gen(n, std::vector<bool>(m)), kill = gen, in = gen,
                                                                  out(n, std::vector<bool>(m, true));
    for (std::size_t b = 0; b < n; ++b)
      for (const Instr& i : g.Blocks[b]->Instructions) Step(*i, gen[b], &kill[b]);
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t b = 0; b < n; ++b) {
        std::vector<bool> inb(m, false);
        bool first = true;
        // A block entered from outside, such as the first, keeps inb all false even when jumps
        // also reach it.
        if (!g.EnteredFromOutside(*g.Blocks[b]))
          for (const BasicBlock* p : g.Blocks[b]->Preds) {
            if (!p->InGraph()) continue;
            // The meet is intersection: the first counted predecessor's out is copied and later
            // ones are ANDed in, so a fact holds only if every path brings it.
            for (std::size_t f = 0; f < m; ++f) inb[f] = first ? out[p->Position][f] : (inb[f] && out[p->Position][f]);
            first = false;
          }
        in[b] = inb;
        std::vector<bool> o(m);
        // Transfer is gen OR (in AND NOT kill). For example, a block with a := b followed by a
        // write of b has (a, b) in kill but not in gen.
        for (std::size_t f = 0; f < m; ++f) o[f] = gen[b][f] || (inb[f] && !kill[b][f]);
        // Blocks are swept in order until no out changes; this ends because bits only go from true
        // to false.
        if (o != out[b]) {
          out[b] = o;
          changed = true;
        }
      }
    }
    // Each block is replayed from its in flags, with Step applied after each instruction so the
    // following one sees its effect.
    for (std::size_t b = 0; b < n; ++b) {
      std::vector<bool> on = in[b];
      for (Instr& i : g.Blocks[b]->Instructions) {
        // The map is rebuilt per instruction. If two facts that are on give one destination
        // different sources, such as (a, b) and (a, c), that destination is dropped and stays out
        // for this instruction.
        std::map<std::string, ValPtr> map;
        std::set<std::string> conflicting;
        for (std::size_t f = 0; f < m; ++f) {
          if (!on[f] || conflicting.contains(facts[f].first)) continue;
          auto it = map.find(facts[f].first);
          if (it != map.end() && !(*it->second == *facts[f].second)) {
            map.erase(it);
            conflicting.insert(facts[f].first);
          } else {
            map[facts[f].first] = facts[f].second;
          }
        }
        // Only a non-null result from ReplaceUses replaces the instruction.
        if (!map.empty())
          if (Instr now = ReplaceUses(i, [&](const ValPtr& v) -> ValPtr {
                if (const auto* var = As<Variable>(v))
                  if (auto it = map.find(std::string(var->Name.Text())); it != map.end()) return it->second;
                return v;
              }))
            i = std::move(now);
        // Step sees the rewritten instruction, so a rewritten copy is looked up in index under its
        // new pair.
        Step(*i, on, nullptr);
      }
    }
    // Rebuilding the body from the graph is what drops unreachable code once some fact is read.
    fn.Body = g.Body();
  }
};

// Bodies in the generator's style: a few locals copied among themselves and
// changed by arithmetic, loads and calls, with forward and backward jumps
// between structured labels; now and then a bit store, a call given an
// array or raw assembly, which end copies in their own ways.
Function RandomBody(std::mt19937& rng) {
  IrBuilder b("f");
  const std::vector<ValPtr> vars = {Var("f.a"), Var("f.b"), Var("f.c"), Var("f.d"), Var("g"),
                                    Var("f.w", DataType::UINT16)};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto var = [&] { return vars[pick(vars.size())]; };
  // Between one and five label names are used, and jumps may name any of them, whether it is
  // placed earlier, later or not at all.
  const int labels = 1 + static_cast<int>(pick(5));
  std::vector<int> placed;
  const int length = 5 + static_cast<int>(pick(40));
  for (int k = 0; k < length; ++k) {
    // Cases 0 to 3 make copies, a quarter of all draws; 15 falls to the default return, which can
    // leave code after it unreachable.
    switch (pick(16)) {
    case 0:
    case 1:
    case 2:
    case 3: b.Copy(var(), var()); break;
    case 4: b.Binary(BinaryOp::Add, var(), Const(1), var()); break;
    case 5: b.Label(NumberedName("L", pick(static_cast<std::size_t>(labels)))); break;
    case 6: b.JumpIfZero(var(), NumberedName("L", pick(static_cast<std::size_t>(labels)))); break;
    case 7: b.Call("h", {var()}); break;
    case 8: b.Jump(NumberedName("L", pick(static_cast<std::size_t>(labels)))); break;
    case 9: b.ArrayLoad("tab", Const(0), var(), DataType::UINT8, 4); break;
    case 10: b.Copy(Const(static_cast<std::int32_t>(pick(9))), var()); break;
    case 11: b.Unary(UnaryOp::Neg, var(), var()); break;
    case 12: b.BitSet(var(), 1); break;
    case 13: b.Call("h", {ABase("f.buf")}); break;
    case 14: b.InlineAsm("nop"); break;
    default: b.Ret(var()); break;
    }
  }
  // Each label is placed again after the loop with a chance of two in three, which gives jumps
  // forward targets.
  for (int l = 0; l < labels; ++l)
    if (pick(3) != 0) b.Label(NumberedName("L", l));
  // The body always ends in a return.
  b.Ret(var());
  return b.Build();
}

TEST(VarCopyPropagationTest, AgreesWithThePlainDataFlowOnGeneratedBodies) {
  // The fixed seed gives the same bodies on every run, so a failing round number reproduces the
  // failure.
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    const Function original = RandomBody(rng);
    Function fast = original;
    Function plain = original;
    PropagateVarCopies(fast, kGlobals);
    // A fresh Plain is needed each round, because its sets grow on every Run.
    Plain plainPass{kGlobals, {}, {}, {}};
    plainPass.Run(plain);
    // Stops at the first disagreement and prints that round's original body.
    ASSERT_EQ(Texts(fast.Body), Texts(plain.Body)) << "round " << round << "\n"
                                                   << ::testing::PrintToString(Texts(original.Body));
  }
}

} // namespace
} // namespace tevko::opt

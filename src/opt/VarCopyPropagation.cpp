// Copies between local variables followed across blocks: where `a = b` still
// holds on every path to a read of a, the read takes b instead.
//
// The available copies are the greatest fixed point of the usual forward
// equations (in = AND of the predecessors' out, out = gen OR (in AND NOT
// kill)). That point is unique, so it is computed here on sparse sets: each
// block holds the sorted numbers of the copies available at its ends, and
// a block not yet computed counts as "every copy" for its successors. The
// work is the body plus the sizes of the sets that are actually available,
// never blocks times copies.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opt/ConstantFolder.h"
#include "opt/BodyGraph.h"
#include "opt/CopyPropagation.h"
#include "opt/InstrAccess.h"
#include "opt/Prefetch.h"
#include "opt/RecordIdCache.h"
#include "opt/NameIndex.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

using Id = std::uint32_t;
using IdList = std::pmr::vector<Id>;
template <class T>
using List = std::pmr::vector<T>;
// A yes-or-no per name, block or fact: a byte each, which a look reads
// with one load (a vector of bools costs a shift and a mask).
using Flag = std::uint8_t;

// A copy between two local variables: Dst holds the value of Src.
struct Fact {
  Id DstName;
  Id SrcName;
  ValPtr Src;
};

// What an instruction does to the copies, read off once.
struct Effect {
  // Every copy ends here (raw assembly, a call that is given an array).
  bool KillsAll = false;
  // The name (numbered) the instruction writes that some copy involves,
  // or kNone. Only assembly operands can be several, and those are never
  // in a copy.
  Id Def = kNone;
  // The copy it makes, or kNone.
  Id Generates = kNone;

  static constexpr Id kNone = static_cast<Id>(-1);
};

// Whether ReplaceUses may change what the instruction reads.
bool MayReplaceReads(const Instruction& instr) {
  switch (instr.Kind) {
  case InstrKind::IndirectCall:
  case InstrKind::VirtualCall:
  case InstrKind::SignalError:
  case InstrKind::GcRoot:
  case InstrKind::GcUnroot: return false;
  default: return true;
  }
}

bool HasArrayArgument(const ValList& args) {
  if (!args) return false;
  for (const ValPtr& a : *args)
    if (Is<ArrayBase>(a)) return true;
  return false;
}

// Every table lives in one memory resource (the pipeline's scratch arena):
// a long body's tables then reuse memory an earlier pass faulted in, and
// the per-block lists are ranges of one pool rather than a vector each.
class VarCopies {
public:
  VarCopies(const NameSet& globals, std::pmr::memory_resource* memory)
      : memory_(memory), globals_(globals), names_(memory), unsafe_(memory), hasFacts_(memory),
        replaceableRead_(memory), dstCount_(memory), dstXor_(memory), killMark_(memory), facts_(memory),
        factIndex_(memory), effects_(memory), effectStart_(memory), pool_(memory), gen_(memory), killsAll_(memory),
        in_(memory), out_(memory), computed_(memory), on_(memory), current_(memory), availableOf_(memory),
        touched_(memory), inWork_(memory), bothWork_(memory), outWork_(memory), keptWork_(memory) {}

  // Steps 1 to 3: the names no fact may involve, and the facts. False when
  // there is none.
  bool FindFacts(const std::vector<InstrPtr>& body) {
    // One walk: the unsafe names, the variables read where a read may be
    // replaced, and the copies between two variables (looked at again
    // without a second walk over every record).
    List<const ir::Copy*> copies(memory_);
    RecordIdCache readIds; // the body is not changed during the walk
    for (std::size_t i = 0; i < body.size(); ++i) {
      PrefetchAhead(body, i);
      const Instruction& instr = *body[i];
      MarkUnsafeAndReads(instr, readIds);
      if (const auto* copy = As<ir::Copy>(&instr); copy != nullptr && Is<Variable>(copy->Dst) && Is<Variable>(copy->Src))
        copies.push_back(copy);
    }
    // A copy whose destination nothing reads can replace nothing; then the
    // graph is not worth building (the dead-code sweep drops what it would).
    bool read = false;
    for (const ir::Copy* copy : copies) {
      const auto& dst = static_cast<const Variable&>(*copy->Dst);
      if (!Trackable(dst, copy->Src)) continue;
      const auto& src = static_cast<const Variable&>(*copy->Src);
      const Id d = NameId(dst.Name);
      const Id s = NameId(src.Name);
      const auto [it, added] = factIndex_.try_emplace(PairKey(d, s), static_cast<Id>(facts_.size()));
      if (!added) continue;
      facts_.push_back(Fact{d, s, copy->Src});
      hasFacts_[d] = true;
      hasFacts_[s] = true;
      read = read || replaceableRead_[d];
    }
    return read;
  }

  // Steps 4 to 8. True when the body changed.
  bool Rewrite(Function& f) {
    BodyGraph graph(memory_, f.Body.size());
    graph.Build(f.Body);
    const std::size_t blocks = graph.BlockCount();
    effects_.clear();
    effects_.reserve(f.Body.size());
    effectStart_.assign(blocks + 1, 0);
    gen_.assign(blocks, {});
    killsAll_.assign(blocks, false);
    // Every walk leaves these as it found them (all off, lists empty).
    on_.assign(facts_.size(), false);
    availableOf_.resize(names_.size());
    for (const std::uint32_t b : graph.Reachables()) Summarise(f.Body, graph, b);

    Solve(graph);

    bool changed = false;
    for (const std::uint32_t b : graph.Reachables()) changed |= RewriteBlock(f.Body, graph, b);
    // The reachable blocks become the body.
    const bool shorter = graph.Compact(f.Body, [](std::uint32_t) { return true; });
    return changed || shorter;
  }

private:
  Id NameId(std::string_view name) {
    const auto [id, added] = names_.Insert(name, static_cast<Id>(names_.size()));
    if (added) {
      unsafe_.push_back(false);
      hasFacts_.push_back(false);
      replaceableRead_.push_back(false);
      dstCount_.push_back(0);
      dstXor_.push_back(0);
      killMark_.push_back(0);
    }
    return id;
  }
  Id FindName(std::string_view name) const { return names_.Find(name); }
  // FindName for a variable operand, remembered by its record: the
  // generator shares one record per variable within a function, so the
  // walks below meet the same few again and again. The entry holds the
  // record, so its address cannot come back as another record while the
  // rewrite replaces instructions; no name is numbered after FindFacts.
  Id FindVariable(const ValPtr& v, const Variable& var) const {
    KnownVariable& known = known_[(reinterpret_cast<std::uintptr_t>(&var) >> 4) & (kKnownSlots - 1)];
    if (known.Record.get() != &var) {
      known.Record = v;
      known.Number = FindName(var.Name);
    }
    return known.Number;
  }

  static std::uint64_t PairKey(Id d, Id s) { return (std::uint64_t{d} << 32) | s; }

  // The names the instruction makes unsafe, and the variables it reads
  // where ReplaceUses may substitute (an AugAssign's target is never).
  void MarkUnsafeAndReads(const Instruction& instr, RecordIdCache& readIds) {
    auto unsafe = [&](const ValPtr& v) {
      if (const auto* var = As<Variable>(v)) unsafe_[NameId(var->Name)] = true;
    };
    const ValPtr* target = nullptr;
    switch (instr.Kind) {
    case InstrKind::BitSet: unsafe(static_cast<const BitSet&>(instr).Target); break;
    case InstrKind::BitClear: unsafe(static_cast<const BitClear&>(instr).Target); break;
    case InstrKind::BitWrite: unsafe(static_cast<const BitWrite&>(instr).Target); break;
    case InstrKind::StoreIndirect: unsafe(static_cast<const StoreIndirect&>(instr).DstPtr); break;
    case InstrKind::InlineAsm:
      if (const auto& operands = static_cast<const ir::InlineAsm&>(instr).Operands)
        for (const ValPtr& v : *operands) unsafe(v);
      break;
    case InstrKind::AugAssign: target = &static_cast<const AugAssign&>(instr).Target; break;
    // Nothing read, nothing made unsafe.
    case InstrKind::DebugLine:
    case InstrKind::Label:
    case InstrKind::Jump: return;
    default: break;
    }
    const bool replaceable = MayReplaceReads(instr);
    RegisterUses(instr, [&](const ValPtr& v) {
      if (const auto* base = As<ArrayBase>(v)) unsafe_[NameId(base->ArrayName)] = true;
      else if (const auto* var = As<Variable>(v); var != nullptr && replaceable && &v != target)
        replaceableRead_[readIds.Get(var, [&] { return NameId(var->Name); })] = true;
    });
  }

  bool Trackable(const Variable& dst, const ValPtr& src) const {
    const auto* s = As<Variable>(src);
    if (s == nullptr) return false;
    if (dst.Type == DataType::GC_REF || s->Type == DataType::GC_REF) return false;
    if (dst.Name == s->Name || globals_.contains(dst.Name) || globals_.contains(s->Name)) return false;
    const Id d = names_.Find(dst.Name);
    const Id sn = names_.Find(s->Name);
    if ((d != NameIndex::kAbsent && unsafe_[d]) || (sn != NameIndex::kAbsent && unsafe_[sn])) return false;
    return !ChangesRepr(src, dst.Type);
  }

  // The registered fact a copy makes, or kNone.
  Id CopyFact(const Instruction& instr) const {
    const auto* copy = As<ir::Copy>(&instr);
    if (copy == nullptr) return Effect::kNone;
    const auto* dst = As<Variable>(copy->Dst);
    const auto* src = As<Variable>(copy->Src);
    if (dst == nullptr || src == nullptr) return Effect::kNone;
    const Id d = FindVariable(copy->Dst, *dst);
    if (d == NameIndex::kAbsent || !hasFacts_[d]) return Effect::kNone;
    const Id s = FindVariable(copy->Src, *src);
    if (s == NameIndex::kAbsent) return Effect::kNone;
    const auto it = factIndex_.find(PairKey(d, s));
    if (it == factIndex_.end()) return Effect::kNone;
    // A fact of these names means they are distinct, local and safe (what
    // Trackable asks of names); what is left is about this copy's types.
    if (dst->Type == DataType::GC_REF || src->Type == DataType::GC_REF || ChangesRepr(copy->Src, dst->Type))
      return Effect::kNone;
    return it->second;
  }

  Effect EffectOf(const Instruction& instr) const {
    Effect e;
    auto def = [&](const ValPtr& v) {
      if (const auto* var = As<Variable>(v)) {
        const Id id = FindVariable(v, *var);
        if (id == NameIndex::kAbsent || !hasFacts_[id]) return;
        if (e.Def != Effect::kNone && e.Def != id) e.KillsAll = true;
        e.Def = id;
      }
    };
    // Whatever the instruction writes, through any member.
    ForEachWritten(instr, def);
    if (const auto* a = As<ir::InlineAsm>(&instr); a != nullptr && (!a->Operands || a->Operands->empty()))
      e.KillsAll = true;
    else if (const auto* call = As<ir::Call>(&instr)) e.KillsAll = HasArrayArgument(call->Args);
    else if (const auto* icall = As<IndirectCall>(&instr)) e.KillsAll = HasArrayArgument(icall->Args);
    else if (const auto* vcall = As<VirtualCall>(&instr)) e.KillsAll = HasArrayArgument(vcall->Args);
    e.Generates = CopyFact(instr);
    return e;
  }

  // --- the set of facts that hold at the current point of a walk.
  void TurnOn(Id f) {
    if (on_[f]) return;
    on_[f] = true;
    current_.push_back(f);
    const Fact& fact = facts_[f];
    availableOf_[fact.DstName].push_back(f);
    availableOf_[fact.SrcName].push_back(f);
    touched_.push_back(fact.DstName);
    touched_.push_back(fact.SrcName);
    ++dstCount_[fact.DstName];
    dstXor_[fact.DstName] ^= f;
  }
  void TurnOff(Id f) {
    if (!on_[f]) return;
    on_[f] = false;
    const Fact& fact = facts_[f];
    --dstCount_[fact.DstName];
    dstXor_[fact.DstName] ^= f;
  }
  // Every fact naming `name` ends. Each entry of a name's list is looked at
  // once, so a walk costs what was turned on.
  void Define(Id name) {
    IdList& list = availableOf_[name];
    for (Id f : list) TurnOff(f);
    list.clear();
  }
  void KillAll() {
    for (Id f : current_) TurnOff(f);
    current_.clear();
  }
  void Apply(const Effect& e) {
    if (e.KillsAll) KillAll();
    if (e.Def != Effect::kNone) Define(e.Def);
    if (e.Generates != Effect::kNone) TurnOn(e.Generates);
  }
  void ResetLists() {
    for (Id name : touched_) availableOf_[name].clear();
    touched_.clear();
    KillAll();
  }
  // --- per-block lists: ranges of one pool, each written once.
  struct Range {
    std::uint32_t Start = 0;
    std::uint32_t Size = 0;
  };
  const Id* Begin(Range r) const { return pool_.data() + r.Start; }
  const Id* End(Range r) const { return pool_.data() + r.Start + r.Size; }
  Range Keep(const IdList& list) {
    const Range r{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(list.size())};
    pool_.insert(pool_.end(), list.begin(), list.end());
    return r;
  }

  // The facts on now, sorted, kept in the pool.
  Range OnNow() {
    IdList& out = outWork_;
    out.clear();
    for (Id f : current_)
      if (on_[f]) out.push_back(f);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return Keep(out);
  }

  // Gen (what a block makes that lasts to its end), its written names and
  // whether it ends everything.
  void Summarise(const std::vector<InstrPtr>& body, const BodyGraph& graph, std::uint32_t b) {
    effectStart_[b] = effects_.size();
    for (std::uint32_t p = graph.Begin(b); p < graph.End(b); ++p) {
      PrefetchAhead(body, p);
      effects_.push_back(EffectOf(*body[p]));
      const Effect& e = effects_.back();
      killsAll_[b] = killsAll_[b] || e.KillsAll;
      Apply(e);
    }
    gen_[b] = OnNow();
    effectStart_[b + 1] = effects_.size();
    ResetLists();
  }

  // The block's out from its in, into `out`: gen, plus what of in no name
  // written in the block touches.
  void Transfer(std::size_t b, const IdList& in, IdList& out) {
    IdList& kept = keptWork_;
    kept.clear();
    if (!killsAll_[b]) {
      ++stamp_;
      for (std::size_t k = effectStart_[b]; k < effectStart_[b + 1]; ++k)
        if (effects_[k].Def != Effect::kNone) killMark_[effects_[k].Def] = stamp_;
      for (Id f : in)
        if (killMark_[facts_[f].DstName] != stamp_ && killMark_[facts_[f].SrcName] != stamp_) kept.push_back(f);
    }
    out.clear();
    std::set_union(kept.begin(), kept.end(), Begin(gen_[b]), End(gen_[b]), std::back_inserter(out));
  }

  // In of a block: empty for the entry and for a block no block in the
  // graph reaches; else the intersection of the computed predecessors'
  // out (one not computed yet stands for every fact). False when every
  // predecessor is still uncomputed.
  bool InOf(const BodyGraph& graph, std::uint32_t block, IdList& in) {
    in.clear();
    if (block == graph.Entry()) return true;
    bool any = false;
    bool hasPred = false;
    graph.ForEachPred(block, [&](std::uint32_t p) {
      if (!graph.Reachable(p)) return;
      hasPred = true;
      if (!computed_[p]) return;
      const Range out = out_[p];
      if (!any) {
        in.assign(Begin(out), End(out));
        any = true;
      } else {
        IdList& both = bothWork_;
        both.clear();
        std::set_intersection(in.begin(), in.end(), Begin(out), End(out), std::back_inserter(both));
        in.swap(both);
      }
    });
    return any || !hasPred;
  }

  // Step 6, as a worklist over the blocks in an order where each block but
  // the entry comes after one of its predecessors, so that no block starts
  // from "every fact".
  void Solve(const BodyGraph& graph) {
    const std::size_t blocks = graph.BlockCount();
    out_.assign(blocks, {});
    in_.assign(blocks, {});
    computed_.assign(blocks, false);
    const List<std::uint32_t> order = ReversePostorder(graph);
    List<Flag> queued(blocks, false, memory_);
    for (const std::uint32_t b : order) queued[b] = true;
    List<std::uint32_t> work(order.rbegin(), order.rend(), memory_); // popped from the back: order
    IdList& in = inWork_;
    IdList& out = outWork_;
    while (!work.empty()) {
      const std::size_t b = work.back();
      work.pop_back();
      queued[b] = false;
      const auto block = static_cast<std::uint32_t>(b);
      if (!InOf(graph, block, in)) continue; // an earlier predecessor will queue it
      Transfer(b, in, out);
      in_[b] = Keep(in);
      if (computed_[b] && std::equal(out.begin(), out.end(), Begin(out_[b]), End(out_[b]))) continue;
      computed_[b] = true;
      out_[b] = Keep(out);
      graph.ForEachSucc(block, [&](std::uint32_t s) {
        if (graph.Reachable(s) && !queued[s]) {
          queued[s] = true;
          work.push_back(s);
        }
      });
    }
  }

  List<std::uint32_t> ReversePostorder(const BodyGraph& graph) const {
    const std::size_t blocks = graph.BlockCount();
    List<std::uint32_t> post(memory_);
    post.reserve(graph.Reachables().size());
    List<Flag> seen(blocks, false, memory_);
    // Iterative depth-first walk: (block, successors looked at so far).
    List<std::pair<std::uint32_t, std::uint32_t>> stack(memory_);
    auto visit = [&](std::uint32_t b) {
      seen[b] = true;
      stack.emplace_back(b, 0);
    };
    if (graph.Entry() != BodyGraph::kNone) visit(graph.Entry());
    const auto& roots = graph.Reachables();
    for (std::size_t root = 0; root < roots.size() || !stack.empty();) {
      if (stack.empty()) {
        if (!seen[roots[root]]) visit(roots[root]);
        ++root;
        continue;
      }
      auto& top = stack.back();
      const std::uint32_t b = top.first;
      const auto wanted = top.second;
      std::uint32_t succ = BodyGraph::kNone;
      std::uint32_t k = 0;
      graph.ForEachSucc(b, [&](std::uint32_t s) {
        if (k++ == wanted) succ = s;
      });
      if (succ != BodyGraph::kNone) {
        ++top.second;
        if (graph.Reachable(succ) && !seen[succ]) visit(succ);
        continue;
      }
      post.push_back(b);
      stack.pop_back();
    }
    std::reverse(post.begin(), post.end());
    return post;
  }

  // Whether the instruction reads a variable that exactly one copy holding
  // now maps to: the reads ReplaceUses may change are among those it
  // reports, so without one the rewrite would leave the record as it is.
  bool ReadsReplaceable(const Instruction& instr) const {
    bool any = false;
    RegisterUses(instr, [&](const ValPtr& v) {
      if (any) return;
      if (const auto* var = As<Variable>(v)) {
        const Id id = FindVariable(v, *var);
        any = id != NameIndex::kAbsent && dstCount_[id] == 1;
      }
    });
    return any;
  }

  // Step 7 for one block.
  bool RewriteBlock(std::vector<InstrPtr>& body, const BodyGraph& graph, std::uint32_t b) {
    for (const Id* f = Begin(in_[b]); f != End(in_[b]); ++f) TurnOn(*f);
    bool changed = false;
    auto substitute = [&](const ValPtr& v) -> ValPtr {
      const auto* var = As<Variable>(v);
      if (var == nullptr) return v;
      const Id id = FindVariable(v, *var);
      // A destination maps only while exactly one copy into it holds: two
      // with different sources conflict.
      if (id == NameIndex::kAbsent || dstCount_[id] != 1) return v;
      return facts_[dstXor_[id]].Src;
    };
    const Effect* effects = effects_.data() + effectStart_[b];
    const std::uint32_t begin = graph.Begin(b);
    for (std::uint32_t k = 0; begin + k < graph.End(b); ++k) {
      PrefetchAhead(body, begin + k);
      InstrPtr& slot = body[begin + k];
      if (!current_.empty() && ReadsReplaceable(*slot)) {
        InstrPtr now = ReplaceUses(slot, substitute);
        if (!Same(now, slot)) {
          slot = std::move(now);
          changed = true;
          Effect e = EffectOf(*slot);
          Apply(e);
          continue;
        }
      }
      Apply(effects[k]);
    }
    ResetLists();
    return changed;
  }

  std::pmr::memory_resource* memory_;
  const NameSet& globals_;
  NameIndex names_;
  static constexpr std::size_t kKnownSlots = 256;
  struct KnownVariable {
    ValPtr Record;
    Id Number = 0;
  };
  mutable std::array<KnownVariable, kKnownSlots> known_{};
  // Per name.
  List<Flag> unsafe_;
  List<Flag> hasFacts_;
  // Read by an instruction whose reads ReplaceUses may change.
  List<Flag> replaceableRead_;
  List<Id> dstCount_;
  List<Id> dstXor_;
  List<std::uint32_t> killMark_;
  std::uint32_t stamp_ = 0;
  // The facts, and (destination, source) -> fact.
  List<Fact> facts_;
  std::pmr::unordered_map<std::uint64_t, Id> factIndex_;
  // Per block: the effects of its instructions, and its lists in the pool.
  List<Effect> effects_;
  List<std::size_t> effectStart_;
  IdList pool_;
  List<Range> gen_;
  List<Flag> killsAll_;
  List<Range> in_;
  List<Range> out_;
  List<Flag> computed_;
  // The walk.
  List<Flag> on_;
  IdList current_;
  List<IdList> availableOf_;
  IdList touched_;
  // Lists the solver rewrites for every block, kept to reuse their room.
  IdList inWork_, bothWork_, outWork_, keptWork_;
};

} // namespace

bool PropagateVarCopies(Function& f, const NameSet& globals, ScratchArena* scratch) {
  // Facts come only from copies of one local variable into another.
  if (!AnyInstruction(f.Body, [](const Instruction& i) {
        const auto* copy = As<ir::Copy>(&i);
        return copy != nullptr && Is<Variable>(copy->Dst) && Is<Variable>(copy->Src);
      }))
    return false;
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables still need an owner that frees them.
  std::pmr::monotonic_buffer_resource local;
  VarCopies copies(globals, scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local);
  if (!copies.FindFacts(f.Body)) return false;
  return copies.Rewrite(f);
}

} // namespace tevko::opt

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
//
// The instruction records of a long body are spread over tens of megabytes,
// so the body is walked once: that walk numbers every variable an
// instruction reads or writes and keeps what it saw in dense lists. The
// graph, the solver and the rewrite work from those lists, and the rewrite
// reads a record again only where it replaces an operand.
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
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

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
  // Every copy of a variable other functions share ends here: a call, which
  // may write the variables of the inline expansions in the callee.
  bool KillsForeign = false;
  // The name (numbered) the instruction writes that some copy involves,
  // or kNone. Only assembly operands can be several, and those are never
  // in a copy.
  Id Def = kNone;
  // The copy it makes, or kNone.
  Id Generates = kNone;

  static constexpr Id kNone = static_cast<Id>(-1);
};

// What the walk saw of an instruction that reads or writes a variable, or
// ends every copy; no other instruction can change a copy or be changed.
// Twelve bytes: a long body has a step for about every other instruction.
struct Step {
  // The position (a body far below 2^29 instructions) and the flags below.
  std::uint32_t Pos : 29;
  std::uint32_t Flags : 3;
  // The one variable it writes, or Effect::kNone.
  Id Def;
  // Its variables read (numbered) end here in reads_; they start where the
  // step before ends.
  std::uint32_t ReadsEnd;

  static constexpr std::uint32_t kKillsAll = 1;
  // It writes more than one variable: its effect is read off the record.
  static constexpr std::uint32_t kSeveralDefs = 2;
  // It copies a variable into another: the next entry of copies_.
  static constexpr std::uint32_t kCopy = 4;
};
static_assert(sizeof(Step) == 12);

// An instruction that matters once the facts are known: its effect, and
// its reads of fact destinations (ending at ReadsEnd in dstReads_).
struct Event {
  std::uint32_t Pos;
  std::uint32_t ReadsEnd;
  Effect E;
};

// A copy between two variables, as the walk met it.
struct CopySeen {
  const ir::Copy* Record;
  Id Dst;
  Id Src;
  // The fact it makes, or Effect::kNone.
  Id Fact = Effect::kNone;
  // Its types allow a fact (read off while the walk has the record at hand,
  // so that choosing the facts need not reach the record again).
  bool Plain = false;
};

// Whether BodyGraph::Add does no more than count the instruction: it
// neither starts a block (a label) nor ends one (a terminator).
bool OnlyCounted(InstrKind kind) {
  switch (kind) {
  case InstrKind::Label:
  case InstrKind::Jump:
  case InstrKind::Return:
  case InstrKind::SignalError: return false;
  default: return !ir::IsConditionalJump(kind);
  }
}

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
  VarCopies(const SymbolSet& globals, std::string_view owner, std::pmr::memory_resource* memory, ScratchArena* scratch)
      : memory_(memory), scratch_(scratch), globals_(globals), ownPrefix_(std::string(owner) + "."), names_(scratch),
        arrayNames_(memory), info_(memory),
        steps_(memory), reads_(memory), marks_(memory), copies_(memory), facts_(memory), factIndex_(memory),
        events_(memory), dstReads_(memory), eventStart_(memory), pool_(memory), gen_(memory), killsAll_(memory),
        in_(memory), out_(memory), computed_(memory), on_(memory), current_(memory), availableOf_(memory),
        touched_(memory), calls_(memory), factForeign_(memory), killsForeign_(memory), foreignOn_(memory),
        inWork_(memory), bothWork_(memory), outWork_(memory), keptWork_(memory) {}

  // Steps 1 to 3: the names no fact may involve, and the facts. False when
  // there is none.
  bool FindFacts(const std::vector<Instr>& body) {
    // The one walk over the records: the unsafe names, the variables read
    // where a read may be replaced, and a step for each instruction that
    // reads or writes a variable.
    steps_.reserve(body.size());
    reads_.reserve(body.size());
    info_.reserve(32);
    for (std::size_t i = 0; i < body.size(); ++i) {
      Look(*body[i], static_cast<std::uint32_t>(i));
    }
    MarkArraysUnsafe();
    // A copy whose destination nothing reads can replace nothing; then the
    // graph is not worth building (the dead-code sweep drops what it would).
    bool read = false;
    for (CopySeen& copy : copies_) {
      if (!Trackable(copy)) continue;
      const auto [it, added] = factIndex_.try_emplace(PairKey(copy.Dst, copy.Src), static_cast<Id>(facts_.size()));
      copy.Fact = it->second;
      if (!added) continue;
      facts_.push_back(Fact{copy.Dst, copy.Src, copy.Record->Src});
      const bool foreign = Foreign(copy.Dst) || Foreign(copy.Src);
      factForeign_.push_back(foreign);
      anyForeign_ = anyForeign_ || foreign;
      info_[copy.Dst].HasFacts = true;
      info_[copy.Src].HasFacts = true;
      info_[copy.Dst].IsDst = true;
      read = read || info_[copy.Dst].ReplaceableRead;
    }
    return read;
  }

  // Steps 4 to 8. True when the body changed.
  bool Rewrite(Function& f) {
    BodyGraph graph(memory_, f.Body.size(), scratch_);
    BuildGraph(f.Body, graph);
    const std::size_t blocks = graph.BlockCount();
    FindEvents(f.Body, graph);
    gen_.assign(blocks, {});
    killsAll_.assign(blocks, false);
    killsForeign_.assign(blocks, false);
    // Every walk leaves these as it found them (all off, lists empty).
    on_.assign(facts_.size(), false);
    availableOf_.resize(info_.size());
    // A quiet block (no event) makes nothing, and nothing in it changes.
    for (const std::uint32_t b : graph.Reachables())
      if (!Quiet(b)) Summarise(b);

    Solve(graph);

    bool changed = false;
    for (const std::uint32_t b : graph.Reachables())
      if (!Quiet(b)) changed |= RewriteBlock(f.Body, b);
    // The reachable blocks become the body; when they are all of it, it
    // stays as it is.
    std::size_t reached = 0;
    for (const std::uint32_t b : graph.Reachables()) reached += graph.End(b) - graph.Begin(b);
    const bool shorter = reached != f.Body.size() && graph.Compact(f.Body, [](std::uint32_t) { return true; });
    return changed || shorter;
  }

private:
  Id NameId(ir::Symbol name) {
    const auto [id, added] = names_->Insert(name, static_cast<Id>(info_.size()));
    if (added) info_.push_back(NameInfo{name});
    return id;
  }
  Id VariableId(const Variable& var) { return NameId(var.Name); }

  // An array named by its base makes a variable of that name unsafe: which
  // ones is settled once the walk has seen every variable (nothing reads
  // Unsafe before). An array name no variable bears concerns no fact.
  void MarkArraysUnsafe() {
    for (const ir::Symbol name : arrayNames_)
      if (const Id id = names_->Find(name); id != SymbolIndex::kAbsent) info_[id].Unsafe = true;
  }

  // A variable read (numbered into reads_), or an array named.
  void Read(const ValPtr& v, bool replaceable) {
    if (const auto* base = As<ArrayBase>(v)) {
      arrayNames_.push_back(base->ArrayName);
    } else if (const auto* var = As<Variable>(v)) {
      const Id id = VariableId(*var);
      reads_.push_back(id);
      if (replaceable) info_[id].ReplaceableRead = true;
    }
  }

  // Look for the kinds most bodies are made of: one or two operands read,
  // `dst` written, nothing made unsafe or ended.
  void LookSimple(const Instruction& instr, std::uint32_t pos, const ValPtr& a, const ValPtr* b, const ValPtr& dst) {
    if (standIn_ == nullptr) standIn_ = &instr;
    const std::size_t readsBefore = reads_.size();
    Read(a, true);
    if (b != nullptr) Read(*b, true);
    std::uint32_t flags = 0;
    Id def = Effect::kNone;
    if (const auto* var = As<Variable>(dst)) {
      def = VariableId(*var);
      if (instr.Kind == InstrKind::Copy)
        if (const auto* src = As<Variable>(a)) {
          flags |= Step::kCopy;
          copies_.push_back(Seen(static_cast<const ir::Copy&>(instr), *var, *src, def, VariableId(*src)));
        }
    }
    if (def != Effect::kNone || reads_.size() != readsBefore)
      steps_.push_back(Step{pos, flags, def, static_cast<std::uint32_t>(reads_.size())});
  }

  // What the walk keeps of one instruction.
  void Look(const Instruction& instr, std::uint32_t pos) {
    const InstrKind kind = instr.Kind;
    switch (kind) {
    case InstrKind::Copy: {
      const auto& c = static_cast<const ir::Copy&>(instr);
      return LookSimple(instr, pos, c.Src, nullptr, c.Dst);
    }
    case InstrKind::Binary: {
      const auto& b = static_cast<const Binary&>(instr);
      return LookSimple(instr, pos, b.Src1, &b.Src2, b.Dst);
    }
    case InstrKind::Unary: {
      const auto& u = static_cast<const Unary&>(instr);
      return LookSimple(instr, pos, u.Src, nullptr, u.Dst);
    }
    default: break;
    }
    // The graph is built later from the labels and terminators alone.
    if (!OnlyCounted(kind)) marks_.push_back(pos);
    else if (standIn_ == nullptr) standIn_ = &instr;

    auto unsafe = [&](const ValPtr& v) {
      if (const auto* var = As<Variable>(v)) info_[NameId(var->Name)].Unsafe = true;
    };
    const ValPtr* target = nullptr;
    std::uint32_t flags = 0;
    switch (kind) {
    case InstrKind::BitSet: unsafe(static_cast<const BitSet&>(instr).Target); break;
    case InstrKind::BitClear: unsafe(static_cast<const BitClear&>(instr).Target); break;
    case InstrKind::BitWrite: unsafe(static_cast<const BitWrite&>(instr).Target); break;
    case InstrKind::StoreIndirect: unsafe(static_cast<const StoreIndirect&>(instr).DstPtr); break;
    case InstrKind::InlineAsm: {
      const auto& operands = static_cast<const ir::InlineAsm&>(instr).Operands;
      if (operands)
        for (const ValPtr& v : *operands) unsafe(v);
      if (!operands || operands->empty()) flags |= Step::kKillsAll;
      break;
    }
    case InstrKind::AugAssign: target = &static_cast<const AugAssign&>(instr).Target; break;
    case InstrKind::Call:
      calls_.push_back(pos);
      if (HasArrayArgument(static_cast<const ir::Call&>(instr).Args)) flags |= Step::kKillsAll;
      break;
    case InstrKind::IndirectCall:
      calls_.push_back(pos);
      if (HasArrayArgument(static_cast<const IndirectCall&>(instr).Args)) flags |= Step::kKillsAll;
      break;
    case InstrKind::VirtualCall:
      calls_.push_back(pos);
      if (HasArrayArgument(static_cast<const VirtualCall&>(instr).Args)) flags |= Step::kKillsAll;
      break;
    // Nothing read, nothing written, nothing made unsafe.
    case InstrKind::DebugLine:
    case InstrKind::Label:
    case InstrKind::Jump: return;
    default: break;
    }
    const std::size_t readsBefore = reads_.size();
    const bool replaceable = MayReplaceReads(instr);
    RegisterUses(instr, [&](const ValPtr& v) { Read(v, replaceable && &v != target); });
    Id def = Effect::kNone;
    ForEachWritten(instr, [&](const ValPtr& v) {
      if (const auto* var = As<Variable>(v)) {
        if (def != Effect::kNone) flags |= Step::kSeveralDefs;
        def = VariableId(*var);
      }
    });
    if (kind == InstrKind::Copy && def != Effect::kNone) {
      const auto& c = static_cast<const ir::Copy&>(instr);
      if (const auto* src = As<Variable>(c.Src)) {
        flags |= Step::kCopy;
        copies_.push_back(Seen(c, static_cast<const Variable&>(*c.Dst), *src, def, VariableId(*src)));
      }
    }
    if (flags != 0 || def != Effect::kNone || reads_.size() != readsBefore)
      steps_.push_back(Step{pos, flags, def, static_cast<std::uint32_t>(reads_.size())});
  }

  // The graph from the labels and terminators the walk marked: every other
  // instruction is only counted, which the stand-in (one of them) does as
  // well as any.
  void BuildGraph(const std::vector<Instr>& body, BodyGraph& graph) const {
    std::size_t p = 0;
    for (std::size_t m = 0; m < marks_.size(); ++m) {
      const std::uint32_t mark = marks_[m];
      for (; p < mark; ++p) graph.Add(*standIn_);
      graph.Add(*body[mark]);
      ++p;
    }
    for (; p < body.size(); ++p) graph.Add(*standIn_);
    graph.Finish();
  }

  // The steps that matter now the facts are known, with their effects, and
  // where each block's start in that list.
  void FindEvents(const std::vector<Instr>& body, const BodyGraph& graph) {
    events_.clear();
    dstReads_.clear();
    std::uint32_t readsStart = 0;
    std::size_t copy = 0; // into copies_
    // The calls before a position that no step records (nothing read or
    // written) end the shared copies all the same.
    std::size_t call = 0; // into calls_
    auto callsBefore = [&](std::uint32_t pos) {
      for (; call < calls_.size() && calls_[call] < pos; ++call) {
        if (!anyForeign_) continue;
        Effect e;
        e.KillsForeign = true;
        events_.push_back(Event{calls_[call], static_cast<std::uint32_t>(dstReads_.size()), e});
      }
    };
    for (const Step& step : steps_) {
      callsBefore(step.Pos);
      const bool isCall = call < calls_.size() && calls_[call] == step.Pos;
      if (isCall) ++call;
      Effect e;
      const Id generates = (step.Flags & Step::kCopy) != 0 ? copies_[copy++].Fact : Effect::kNone;
      if ((step.Flags & Step::kSeveralDefs) != 0) {
        e = EffectOf(*body[step.Pos]);
      } else {
        e.KillsAll = (step.Flags & Step::kKillsAll) != 0;
        if (step.Def != Effect::kNone && info_[step.Def].HasFacts) e.Def = step.Def;
        e.Generates = generates;
      }
      e.KillsForeign = isCall && anyForeign_;
      const std::size_t before = dstReads_.size();
      for (std::uint32_t r = readsStart; r < step.ReadsEnd; ++r)
        if (info_[reads_[r]].IsDst) dstReads_.push_back(reads_[r]);
      readsStart = step.ReadsEnd;
      if (e.KillsAll || e.KillsForeign || e.Def != Effect::kNone || e.Generates != Effect::kNone ||
          dstReads_.size() != before)
        events_.push_back(Event{step.Pos, static_cast<std::uint32_t>(dstReads_.size()), e});
    }
    callsBefore(static_cast<std::uint32_t>(-1));
    const std::uint32_t blocks = graph.BlockCount();
    eventStart_.resize(static_cast<std::size_t>(blocks) + 1);
    std::size_t k = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
      eventStart_[b] = static_cast<std::uint32_t>(k);
      while (k < events_.size() && events_[k].Pos < graph.End(b)) ++k;
    }
    eventStart_[blocks] = static_cast<std::uint32_t>(k);
  }

  // The number of a variable operand, or kAbsent.
  Id FindVariable(const ValPtr&, const Variable& var) const { return names_->Find(var.Name); }

  static std::uint64_t PairKey(Id d, Id s) { return (std::uint64_t{d} << 32) | s; }

  static CopySeen Seen(const ir::Copy& c, const Variable& dst, const Variable& src, Id d, Id s) {
    const bool plain =
        dst.Type != DataType::GC_REF && src.Type != DataType::GC_REF && !ChangesRepr(c.Src, dst.Type);
    return CopySeen{&c, d, s, Effect::kNone, plain};
  }

  // Whether the numbered name is a variable of another function's or of no
  // function's (an inline expansion's parameter is named for the expansion,
  // whichever function holds it): a call may write it.
  bool Foreign(Id name) const {
    const std::string_view text = info_[name].Name.View();
    return text.find('.') != std::string_view::npos && !text.starts_with(ownPrefix_);
  }

  // Whether the numbered name is one of the globals, asked once per name.
  bool Global(Id name) {
    if (info_[name].Global == kUnknown) info_[name].Global = globals_.Contains(info_[name].Name) ? kYes : kNo;
    return info_[name].Global == kYes;
  }

  bool Trackable(const CopySeen& copy) {
    if (!copy.Plain) return false;
    if (copy.Dst == copy.Src || info_[copy.Dst].Unsafe || info_[copy.Src].Unsafe) return false;
    return !Global(copy.Dst) && !Global(copy.Src);
  }

  // The registered fact a copy makes, or kNone.
  Id CopyFact(const Instruction& instr) const {
    const auto* copy = As<ir::Copy>(&instr);
    if (copy == nullptr) return Effect::kNone;
    const auto* dst = As<Variable>(copy->Dst);
    const auto* src = As<Variable>(copy->Src);
    if (dst == nullptr || src == nullptr) return Effect::kNone;
    const Id d = FindVariable(copy->Dst, *dst);
    if (d == SymbolIndex::kAbsent || !info_[d].HasFacts) return Effect::kNone;
    const Id s = FindVariable(copy->Src, *src);
    if (s == SymbolIndex::kAbsent) return Effect::kNone;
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
        if (id == SymbolIndex::kAbsent || !info_[id].HasFacts) return;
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
    ++info_[fact.DstName].DstCount;
    info_[fact.DstName].DstXor ^= f;
    if (factForeign_[f]) foreignOn_.push_back(f);
  }
  void TurnOff(Id f) {
    if (!on_[f]) return;
    on_[f] = false;
    const Fact& fact = facts_[f];
    --info_[fact.DstName].DstCount;
    info_[fact.DstName].DstXor ^= f;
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
    foreignOn_.clear();
  }
  void KillForeign() {
    for (Id f : foreignOn_) TurnOff(f);
    foreignOn_.clear();
  }
  void Apply(const Effect& e) {
    if (e.KillsAll) KillAll();
    if (e.KillsForeign) KillForeign();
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
  void Summarise(std::uint32_t b) {
    for (std::uint32_t k = eventStart_[b]; k < eventStart_[b + 1]; ++k) {
      const Effect& e = events_[k].E;
      killsAll_[b] = killsAll_[b] || e.KillsAll;
      killsForeign_[b] = killsForeign_[b] || e.KillsForeign;
      Apply(e);
    }
    gen_[b] = OnNow();
    ResetLists();
  }

  bool Quiet(std::uint32_t b) const { return eventStart_[b] == eventStart_[b + 1]; }

  // The block's out from its in, into `out`: gen, plus what of in no name
  // written in the block touches. (A quiet block's out is its in.)
  void Transfer(std::uint32_t b, Range in, IdList& out) {
    IdList& kept = keptWork_;
    kept.clear();
    if (!killsAll_[b]) {
      ++stamp_;
      for (std::uint32_t k = eventStart_[b]; k < eventStart_[b + 1]; ++k)
        if (events_[k].E.Def != Effect::kNone) info_[events_[k].E.Def].KillMark = stamp_;
      for (const Id* f = Begin(in); f != End(in); ++f)
        if (info_[facts_[*f].DstName].KillMark != stamp_ && info_[facts_[*f].SrcName].KillMark != stamp_ &&
            !(killsForeign_[b] && factForeign_[*f]))
          kept.push_back(*f);
    }
    out.clear();
    std::set_union(kept.begin(), kept.end(), Begin(gen_[b]), End(gen_[b]), std::back_inserter(out));
  }

  bool SameList(Range a, Range b) const {
    return (a.Start == b.Start && a.Size == b.Size) || std::equal(Begin(a), End(a), Begin(b), End(b));
  }

  // In of a block: empty for the entry and for a block no block in the
  // graph reaches; else the intersection of the computed predecessors'
  // out (one not computed yet stands for every fact). False when every
  // predecessor is still uncomputed. A single predecessor's out is shared,
  // not copied.
  bool InOf(const BodyGraph& graph, std::uint32_t block, Range& in) {
    in = {};
    if (block == graph.Entry()) return true;
    bool any = false;
    bool hasPred = false;
    bool own = false; // the intersection so far is in inWork_
    IdList& mine = inWork_;
    graph.ForEachPred(block, [&](std::uint32_t p) {
      if (!graph.Reachable(p)) return;
      hasPred = true;
      if (!computed_[p]) return;
      const Range out = out_[p];
      if (!any) {
        in = out;
        any = true;
        return;
      }
      if (out.Start == in.Start && out.Size == in.Size) return; // the first one's list again
      IdList& both = bothWork_;
      both.clear();
      if (own) std::set_intersection(mine.begin(), mine.end(), Begin(out), End(out), std::back_inserter(both));
      else std::set_intersection(Begin(in), End(in), Begin(out), End(out), std::back_inserter(both));
      mine.swap(both);
      own = true;
    });
    if (own) in = Keep(mine);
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
    IdList& out = outWork_;
    while (!work.empty()) {
      const std::uint32_t b = work.back();
      work.pop_back();
      queued[b] = false;
      Range in;
      if (!InOf(graph, b, in)) continue; // an earlier predecessor will queue it
      in_[b] = in;
      Range now = in;
      if (!Quiet(b)) {
        Transfer(b, in, out);
        if (computed_[b] && std::equal(out.begin(), out.end(), Begin(out_[b]), End(out_[b]))) continue;
        now = Keep(out);
      } else if (computed_[b] && SameList(now, out_[b])) {
        continue;
      }
      computed_[b] = true;
      out_[b] = now;
      graph.ForEachSucc(b, [&](std::uint32_t s) {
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

  // Whether the event's instruction reads a variable that exactly one copy
  // holding now maps to: the reads ReplaceUses may change are among those
  // it reports, so without one the rewrite would leave the record as it is.
  bool ReadsReplaceable(std::uint32_t k) const {
    for (std::uint32_t r = k == 0 ? 0 : events_[k - 1].ReadsEnd; r < events_[k].ReadsEnd; ++r)
      if (info_[dstReads_[r]].DstCount == 1) return true;
    return false;
  }

  // Step 7 for one block.
  bool RewriteBlock(std::vector<Instr>& body, std::uint32_t b) {
    for (const Id* f = Begin(in_[b]); f != End(in_[b]); ++f) TurnOn(*f);
    bool changed = false;
    auto substitute = [&](const ValPtr& v) -> ValPtr {
      const auto* var = As<Variable>(v);
      if (var == nullptr) return v;
      const Id id = FindVariable(v, *var);
      // A destination maps only while exactly one copy into it holds: two
      // with different sources conflict.
      if (id == SymbolIndex::kAbsent || info_[id].DstCount != 1) return v;
      return facts_[info_[id].DstXor].Src;
    };
    for (std::uint32_t k = eventStart_[b]; k < eventStart_[b + 1]; ++k) {
      if (!current_.empty() && ReadsReplaceable(k)) {
        Instr& slot = body[events_[k].Pos];
        if (Instr now = ReplaceUses(slot, substitute)) {
          slot = std::move(now);
          changed = true;
          Effect e = EffectOf(*slot);
          e.KillsForeign = events_[k].E.KillsForeign;
          Apply(e);
          continue;
        }
      }
      Apply(events_[k].E);
    }
    ResetLists();
    return changed;
  }

  std::pmr::memory_resource* memory_;
  ScratchArena* scratch_;
  const SymbolSet& globals_;
  // "<function>.", the prefix of the function's own variables.
  const std::string ownPrefix_;
  SymbolIndexLease names_;
  // The array names the walk met.
  List<ir::Symbol> arrayNames_;
  // Per name, all in one record (a name met costs one append, not one per
  // table): the name (a view of an operand record's, alive while the walk's
  // records are), and whether it is a global (kUnknown until asked).
  static constexpr Flag kUnknown = 0, kNo = 1, kYes = 2;
  struct NameInfo {
    ir::Symbol Name;
    Flag Global = 0; // kUnknown
    Flag Unsafe = false;
    Flag HasFacts = false;
    // Read by an instruction whose reads ReplaceUses may change.
    Flag ReplaceableRead = false;
    // The destination of some fact.
    Flag IsDst = false;
    Id DstCount = 0;
    Id DstXor = 0;
    std::uint32_t KillMark = 0;
  };
  List<NameInfo> info_;
  std::uint32_t stamp_ = 0;
  // What the walk kept: a step per instruction that reads or writes a
  // variable (with its reads), the labels and terminators, one other
  // instruction, and the copies between variables.
  List<Step> steps_;
  IdList reads_;
  List<std::uint32_t> marks_;
  const Instruction* standIn_ = nullptr;
  List<CopySeen> copies_;
  // The facts, and (destination, source) -> fact.
  List<Fact> facts_;
  std::pmr::unordered_map<std::uint64_t, Id> factIndex_;
  // The instructions that matter, in body order, with their reads of fact
  // destinations; per block, where its own start, and its lists in the pool.
  List<Event> events_;
  IdList dstReads_;
  List<std::uint32_t> eventStart_;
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
  // The positions of the calls, in order; per fact, whether it names a
  // variable a call may write (and whether any does); per block, whether a
  // call ends those; the ones on now.
  List<std::uint32_t> calls_;
  List<Flag> factForeign_;
  bool anyForeign_ = false;
  List<Flag> killsForeign_;
  IdList foreignOn_;
  // Lists the solver rewrites for every block, kept to reuse their room.
  IdList inWork_, bothWork_, outWork_, keptWork_;
};

} // namespace

namespace {

// Whether a read of a variable may take the source of a copy between two
// variables: facts come only from those copies, and only a read of one's
// destination can be replaced. With a few such destinations, a walk over
// the operands that finds none of them read answers no, for far less than
// numbering every name (the arguments a call's parameters are copied from
// make many such copies whose destinations the body never reads).
bool MayReplaceAnyRead(const std::vector<Instr>& body) {
  constexpr std::size_t kFew = 8;
  std::array<ir::Symbol, kFew> dsts;
  std::size_t count = 0;
  for (const Instr& slot : body) {
    const auto* copy = As<ir::Copy>(slot);
    const auto* dst = copy != nullptr ? As<Variable>(copy->Dst) : nullptr;
    if (dst == nullptr || !Is<Variable>(copy->Src)) continue;
    if (std::find(dsts.begin(), dsts.begin() + static_cast<std::ptrdiff_t>(count), dst->Name) !=
        dsts.begin() + static_cast<std::ptrdiff_t>(count))
      continue;
    if (count == kFew) return true;
    dsts[count++] = dst->Name;
  }
  if (count == 0) return false;
  const auto end = dsts.begin() + static_cast<std::ptrdiff_t>(count);
  bool read = false;
  for (const Instr& slot : body) {
    RegisterUses(*slot, [&](const ValPtr& v) {
      if (const auto* var = As<Variable>(v); var != nullptr && std::find(dsts.begin(), end, var->Name) != end)
        read = true;
    });
    if (read) return true;
  }
  return false;
}

} // namespace

bool PropagateVarCopies(Function& f, const SymbolSet& globals, ScratchArena* scratch) {
  if (!MayReplaceAnyRead(f.Body)) return false;
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables still need an owner that frees them.
  std::pmr::monotonic_buffer_resource local;
  VarCopies copies(globals, f.Name, scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local,
                   scratch);
  if (!copies.FindFacts(f.Body)) return false;
  return copies.Rewrite(f);
}

} // namespace tevko::opt

#include "opt/CopyPropagation.h"

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"
#include "ir/AsmGlobalRefs.h"
#include "opt/ConstantFolder.h"
#include "opt/InstrAccess.h"
#include "opt/InstrKindSet.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// What one walk knows, by name: what a temporary stands for, the constant
// a variable holds, and the temporaries standing for a name. Keys are views
// into the names of operands that instructions of the body hold: each
// position is rewritten once, when the walk reaches it, and the records the
// walk leaves there (whose operands the views name) stay for the rest of
// the walk. No name is copied.
//
// All of it is forgotten at every label: the names' entries sit in one
// list, found through a table by symbol id, and both are emptied at once.
// Which temporaries were ever blocked is kept for the whole walk, apart.
class Facts {
public:
  Facts(const SymbolSet& globals, const SymbolSet& isrShared, std::string_view owner,
        std::pmr::memory_resource* memory, ScratchArena* scratch)
      : globals_(globals), owner_(owner), isrShared_(isrShared), entries_(memory),
        slotOf_(scratch), readers_(memory), blocked_(scratch), namedWork_(memory), replacedCopies_(memory) {}

  bool IsIsrShared(Symbol name) const { return !isrShared_.Empty() && isrShared_.Contains(name); }
  bool IsBlocked(Symbol tmp) const { return blockedCount_ != 0 && blocked_->Contains(tmp); }
  bool IsMapped(Symbol tmp) const { return MappedTemp(tmp) != nullptr; }
  // Nothing would be substituted for any operand.
  bool NothingToSubstitute() const { return temps_ == 0 && constants_ == 0; }
  // A write would change nothing known: no constant, no temporary's value,
  // no temporary standing for a name, no replaced read to note.
  bool WritesChangeNothing() const { return (temps_ | constants_ | readerNames_ | replaced_) == 0; }

  const ValPtr* MappedTemp(Symbol tmp) const {
    if (temps_ == 0) return nullptr;
    const Entry* e = Lookup(tmp);
    return e != nullptr && e->HasTemp ? &e->Temp : nullptr;
  }
  const std::int32_t* ConstantOf(Symbol var) const {
    if (constants_ == 0) return nullptr;
    const Entry* e = Lookup(var);
    return e != nullptr && e->HasConstant ? &e->Constant : nullptr;
  }

  void Block(Symbol tmp) {
    DropTemp(tmp);
    if (blocked_->Insert(tmp, 1).second) ++blockedCount_;
  }
  void DropTemp(Symbol tmp) {
    if (temps_ == 0) return;
    if (Entry* e = Lookup(tmp); e != nullptr && e->HasTemp) ClearTemp(*e);
  }
  // `at` is the position of the copy that wrote it.
  void MapTemp(Symbol tmp, const ValPtr& source, std::uint32_t at) {
    {
      Entry& e = Insert(tmp);
      if (!e.HasTemp) ++temps_;
      e.HasTemp = true;
      e.Temp = source;
      e.CopyAt = at;
    }
    // Insert may move the entries: the one above is not used past here.
    if (const ir::NameOfVal held = NameOf(source)) {
      Entry& r = Insert(*held);
      if (r.Readers == kNoReader) ++readerNames_;
      readers_.push_back({tmp, r.Readers});
      r.Readers = static_cast<std::uint32_t>(readers_.size() - 1);
    }
  }
  void RecordConstant(Symbol var, std::int32_t value) {
    Entry& e = Insert(var);
    if (!e.HasConstant) ++constants_;
    e.HasConstant = true;
    e.Constant = value;
  }

  // The named variable or temporary now holds something else: its constant
  // goes, and so does every temporary that was standing for it.
  // Most writes come while nothing is known that they could end: that test
  // is made inline, the look-up only past it.
  void Written(Symbol name) {
    if (replaced_ != 0 && !replacedWritten_) NoteWrite(name);
    if (constants_ == 0 && readerNames_ == 0) return;
    Forget(name);
  }
  // What a read of the temporary is replaced by, or null; the read is
  // noted as replaced.
  const ValPtr* ReplaceRead(Symbol tmp) {
    if (temps_ == 0) return nullptr;
    Entry* e = Lookup(tmp);
    if (e == nullptr || !e->HasTemp) return nullptr;
    if (!e->ReadReplaced) {
      e->ReadReplaced = true;
      ++replaced_;
      replacedCopies_.push_back({tmp, e->CopyAt});
    }
    return &e->Temp;
  }
  // Whether a temporary with a read replaced was written again before the
  // next label.
  bool ReplacedTemporaryWritten() const { return replacedWritten_; }
  // A temporary offered a replacement for a read, and the copy that
  // wrote what it stood for there.
  struct ReplacedCopy {
    Symbol Tmp;
    std::uint32_t At;
  };
  // Each copy once, in the order its temporary's first read was offered.
  std::pmr::vector<ReplacedCopy>& ReplacedCopies() { return replacedCopies_; }
  void WrittenOperand(const ValPtr& v) {
    if (const ir::NameOfVal name = NameOf(v)) {
      Written(*name);
      if (Is<Temporary>(v)) DropTemp(*name);
    }
  }

  // A call may write every global, and every variable of another function
  // or of none (an inline expansion's parameter is named for the expansion,
  // whichever function holds it). Which names those are is asked here, of
  // the names facts are recorded about, rather than at every record.
  void ForgetGlobals() {
    ForgetNamed([&](Symbol symbol) {
      return OtherFunctionsVariable(symbol) || (!globals_.Empty() && globals_.Contains(symbol));
    });
  }
  // Every variable may have changed (an array passed by address, raw
  // assembly): constants go, and temporaries standing for a variable.
  void ForgetVariables() {
    for (Entry& e : entries_) {
      e.HasConstant = false;
      if (e.HasTemp && Is<Variable>(e.Temp)) ClearTemp(e);
    }
    constants_ = 0;
    // The lists of readers stay: each entry is checked against the current
    // mapping when used, so stale ones do no harm.
  }
  // What raw assembly may write: every recorded variable its text names.
  void ForgetNamedBy(const std::string& code) {
    const AsmGlobalRefs refs(code);
    ForgetNamed([&](Symbol name) { return AsmNames(refs, name.View()); });
  }

  void ClearAtLabel() {
    entries_.clear();
    slotOf_->Clear();
    readers_.clear();
    temps_ = constants_ = readerNames_ = replaced_ = 0;
  }

private:
  // Whether `name` is dotted (a variable of a function, or an expansion's)
  // but not by this function's prefix. A numbered name (a temporary) is its
  // stem and digits: dotted only when its stem is, which is asked without
  // spelling its text.
  bool OtherFunctionsVariable(Symbol symbol) const {
    std::string_view stem;
    std::uint32_t number = 0;
    if (SymbolTable::NumberedParts(symbol, stem, number) && stem.find('.') == std::string_view::npos) return false;
    const std::string_view name = symbol.View();
    return name.find('.') != std::string_view::npos && !OwnVariable(name);
  }

  // Whether `name` starts with "<function>.", the prefix of the function's
  // own variables (asked of the name, with no prefix made for every walk).
  bool OwnVariable(std::string_view name) const {
    return name.size() > owner_.size() && name.starts_with(owner_) && name[owner_.size()] == '.';
  }

  [[gnu::noinline]] void NoteWrite(Symbol name) {
    if (const Entry* e = Lookup(name); e != nullptr && e->ReadReplaced) replacedWritten_ = true;
  }

  // Written past its quick test.
  [[gnu::noinline]] void Forget(Symbol name) {
    Entry* e = Lookup(name);
    if (e == nullptr) return;
    if (e->HasConstant) {
      e->HasConstant = false;
      --constants_;
    }
    if (e->Readers == kNoReader) return;
    for (std::uint32_t r = e->Readers; r != kNoReader; r = readers_[r].Next) {
      // The temporary may have been mapped again since, onto something else.
      Entry* mapped = Lookup(readers_[r].Tmp);
      if (mapped != nullptr && mapped->HasTemp) {
        const ir::NameOfVal held = NameOf(mapped->Temp);
        if (held != nullptr && *held == name) ClearTemp(*mapped);
      }
    }
    e->Readers = kNoReader;
    --readerNames_;
  }

  static constexpr std::uint32_t kNoReader = static_cast<std::uint32_t>(-1);
  struct Entry {
    Symbol Name;
    ValPtr Temp;
    std::int32_t Constant = 0;
    std::uint32_t Readers = kNoReader; // the last of its list in readers_
    std::uint32_t CopyAt = 0;          // with HasTemp
    bool HasTemp = false;
    bool HasConstant = false;
    bool ReadReplaced = false;
  };
  struct Reader {
    Symbol Tmp;
    std::uint32_t Next;
  };

  void ClearTemp(Entry& e) {
    e.HasTemp = false;
    e.Temp = nullptr;
    --temps_;
  }

  // Written for every name with a constant or readers that `named` picks.
  template <class Pred>
  void ForgetNamed(Pred&& named) {
    if (constants_ == 0 && readerNames_ == 0) return;
    std::pmr::vector<Symbol>& names = namedWork_;
    names.clear();
    for (const Entry& e : entries_)
      if ((e.HasConstant || e.Readers != kNoReader) && named(e.Name)) names.push_back(e.Name);
    for (const Symbol name : names) Written(name);
  }

  const Entry* Lookup(Symbol name) const {
    if (entries_.empty()) return nullptr;
    const std::uint32_t k = slotOf_->Find(name);
    return k == SymbolIndex::kAbsent ? nullptr : &entries_[k];
  }
  Entry* Lookup(Symbol name) { return const_cast<Entry*>(std::as_const(*this).Lookup(name)); }
  Entry& Insert(Symbol name) {
    const auto [k, added] = slotOf_->Insert(name, static_cast<std::uint32_t>(entries_.size()));
    if (added) {
      entries_.emplace_back();
      entries_.back().Name = name;
    }
    return entries_[k];
  }

  const SymbolSet& globals_;
  // The function's name, which the walk's function holds while it runs.
  const std::string_view owner_;
  const SymbolSet& isrShared_;
  // The names known since the last label, and where each one's entry is.
  std::pmr::vector<Entry> entries_;
  SymbolIndexLease slotOf_;
  std::pmr::vector<Reader> readers_;
  // How many names have a temporary's value, a constant, readers.
  std::size_t temps_ = 0, constants_ = 0, readerNames_ = 0;
  // How many names since the last label had a read replaced (temporaries
  // only), and whether one of them was written after.
  std::size_t replaced_ = 0;
  bool replacedWritten_ = false;
  // The temporaries blocked so far.
  SymbolIndexLease blocked_;
  std::size_t blockedCount_ = 0;
  // The names a call or raw assembly ends, kept to reuse the room.
  std::pmr::vector<Symbol> namedWork_;
  std::pmr::vector<ReplacedCopy> replacedCopies_;
};

// The kinds the walk looks at even while it knows nothing.
constexpr InstrKindSet kLookedAtAlways{InstrKind::Label, InstrKind::Copy, InstrKind::InlineAsm};

bool HasArrayArgument(const ValList& args) {
  if (!args) return false;
  for (const ValPtr& a : *args)
    if (Is<ArrayBase>(a)) return true;
  return false;
}

// A Copy of the constant into the same destination; null when the source
// (whose record is `src`) already is that constant.
Instr WithConstantSource(const ir::Copy& copy, const Val* src, std::int32_t value) {
  if (const auto* k = As<Constant>(src); k != nullptr && k->Value == value) return nullptr;
  return Make<ir::Copy>(Make<Constant>(value), copy.Dst);
}

// Step 3 for a Copy; returns the record to put at the position, or null
// when `instr` stays. Each operand's record is reached once: most copies
// are asked several questions of both.
Instr AfterCopy(const ir::Copy& copy, std::uint32_t at, Facts& facts) {
  const Val* src = copy.Src.get();
  const Val* dst = copy.Dst.get();
  const auto* floatSource = As<FloatConstant>(src);
  const auto* constant = As<Constant>(src);
  if (const auto* t = As<Temporary>(dst)) {
    facts.Written(t->Name);
    if (const auto* v = As<Variable>(src); v != nullptr && facts.IsIsrShared(v->Name)) {
      facts.Block(t->Name);
    } else if (facts.IsBlocked(t->Name)) {
    } else if (facts.IsMapped(t->Name)) {
      facts.Block(t->Name); // a second assignment
    } else if (floatSource != nullptr && t->Type != DataType::FLOAT) {
      Instr now = WithConstantSource(copy, src, WrapToType(FloatToInt32(floatSource->Value), t->Type));
      facts.MapTemp(t->Name, now ? static_cast<const ir::Copy&>(*now).Src : copy.Src, at);
      return now;
    } else if (constant != nullptr) {
      // The temporary holds the constant as its own type keeps it.
      Instr now = WithConstantSource(copy, src, WrapToType(constant->Value, t->Type));
      facts.MapTemp(t->Name, now ? static_cast<const ir::Copy&>(*now).Src : copy.Src, at);
      return now;
    } else if (As<MemoryAddress>(src) != nullptr || ChangesRepr(copy.Src, t->Type)) {
      // A register read happens once, where it is written.
      facts.Block(t->Name);
    } else {
      facts.MapTemp(t->Name, copy.Src, at);
    }
    return nullptr;
  }
  if (const auto* v = As<Variable>(dst)) {
    facts.Written(v->Name);
    if (facts.IsIsrShared(v->Name)) return nullptr;
    if (constant != nullptr) {
      const std::int32_t w = WrapToType(constant->Value, v->Type);
      facts.RecordConstant(v->Name, w);
      return WithConstantSource(copy, src, w);
    }
    if (floatSource != nullptr && v->Type != DataType::FLOAT) {
      const std::int32_t w = WrapToType(FloatToInt32(floatSource->Value), v->Type);
      facts.RecordConstant(v->Name, w);
      return WithConstantSource(copy, src, w);
    }
  }
  return nullptr;
}

// Drops each copy in `copies` whose temporary nothing in `body` reads and
// nothing but those copies writes; notes whether one was kept.
void DropCopiesLeftUnread(std::vector<Instr>& body, std::pmr::vector<Facts::ReplacedCopy>& copies,
                          ScratchArena* scratch, CopyPropagationNotes* notes) {
  enum : std::uint32_t { kRead = 1, kWrittenElsewhere = 2 };
  SymbolIndexLease lease(scratch);
  SymbolIndex& state = *lease;
  for (const Facts::ReplacedCopy& c : copies) state.Assign(c.Tmp, 0);
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.At < b.At; });
  const auto mark = [&state](const ValPtr& v, std::uint32_t bit) {
    const auto* t = As<Temporary>(v);
    if (t == nullptr) return;
    if (std::uint32_t* s = state.FindValue(t->Name)) *s |= bit;
  };
  // The walk only reads the body and the copies: both are reached through
  // pointers of their own, not reloaded after every table write.
  const std::size_t length = body.size();
  const Instr* records = body.data();
  const Facts::ReplacedCopy* nextCopy = copies.data(); // the first at or after the position looked at
  const Facts::ReplacedCopy* const copiesEnd = nextCopy + copies.size();
  for (std::size_t i = 0; i < length; ++i) {
    const Instruction& instr = *records[i];
    RegisterUses(instr, [&](const ValPtr& v) { mark(v, kRead); });
    while (nextCopy != copiesEnd && nextCopy->At < i) ++nextCopy;
    if (nextCopy != copiesEnd && nextCopy->At == i) continue; // a copy into its temporary
    ForEachWritten(instr, [&](const ValPtr& v) { mark(v, kWrittenElsewhere); });
  }
  // Which copies go is known from the copies alone (the first at each
  // position speaks for it): the body moves only from the first that goes.
  const Facts::ReplacedCopy* firstGoing = nullptr;
  for (const Facts::ReplacedCopy* c = copies.data(); c != copiesEnd; ++c) {
    if (c != copies.data() && c[-1].At == c->At) continue;
    if (state.Find(c->Tmp) != 0) {
      notes->ReplacedCopyKept = true;
    } else {
      notes->CopiesDropped = true;
      if (firstGoing == nullptr) firstGoing = c;
    }
  }
  if (firstGoing == nullptr) return;
  std::size_t out = firstGoing->At;
  nextCopy = firstGoing;
  for (std::size_t i = out; i < length; ++i) {
    while (nextCopy != copiesEnd && nextCopy->At < i) ++nextCopy;
    if (nextCopy != copiesEnd && nextCopy->At == i && state.Find(nextCopy->Tmp) == 0) continue;
    if (out != i) body[out] = std::move(body[i]);
    ++out;
  }
  body.resize(out);
}

} // namespace

std::int32_t FloatToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(std::trunc(v));
}

bool PropagateCopies(Function& f, const SymbolSet& globals, const SymbolSet& isrShared, ScratchArena* scratch,
                     CopyPropagationNotes* notes, bool dropCopiesLeftUnread) {
  if (scratch != nullptr) scratch->Reset();
  Facts facts(globals, isrShared, f.Name,
              scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : std::pmr::get_default_resource(),
              scratch);
  bool changed = false;
  CopyPropagationNotes met;
  auto substitute = [&](const ValPtr& v) -> ValPtr {
    if (const auto* t = As<Temporary>(v)) {
      if (const ValPtr* mapped = facts.ReplaceRead(t->Name)) {
        if (!met.FoldInputChanged &&
            (GetConstant(*mapped) || (GetDataType(*mapped) == DataType::FLOAT) != (t->Type == DataType::FLOAT)))
          met.FoldInputChanged = true;
        return *mapped;
      }
    } else if (const auto* var = As<Variable>(v)) {
      if (const std::int32_t* k = facts.ConstantOf(var->Name)) {
        met.VariableReadReplaced = true;
        met.FoldInputChanged = true;
        return Make<Constant>(*k);
      }
    }
    return v;
  };
  // Records are rewritten in place: the body keeps its length.
  std::vector<Instr>& body = f.Body;
  // The records are reached through a pointer of their own: the body's is
  // not reloaded after every table write.
  const std::size_t length = body.size();
  Instr* records = body.data();
  for (std::size_t i = 0; i < length; ++i) {
    // While nothing is known, an instruction that is neither a label, a
    // copy nor assembly has nothing replaced and ends nothing (a call's or
    // a bit store's writes included): most of a body passes here, in a
    // loop that looks at the kinds alone.
    if (facts.WritesChangeNothing()) {
      while (i < length && !kLookedAtAlways.Contains(records[i].Kind())) ++i;
      if (i == length) break;
    }
    Instr& slot = records[i];
    const InstrKind kind = slot.Kind();
    switch (kind) {
    case InstrKind::Label: facts.ClearAtLabel(); continue;
    // Nothing read and nothing written.
    case InstrKind::DebugLine:
    case InstrKind::Jump: continue;
    // A bit store's target stays the variable (and never becomes what a
    // temporary stood for).
    case InstrKind::BitSet: facts.WrittenOperand(static_cast<const BitSet&>(*slot).Target); break;
    case InstrKind::BitClear: facts.WrittenOperand(static_cast<const BitClear&>(*slot).Target); break;
    case InstrKind::BitWrite: facts.WrittenOperand(static_cast<const BitWrite&>(*slot).Target); break;
    default: break;
    }
    // A bit store may have ended the last thing known.
    if (kind != InstrKind::Copy && kind != InstrKind::InlineAsm && facts.WritesChangeNothing()) continue;
    const auto* asmInstr = kind == InstrKind::InlineAsm ? static_cast<const ir::InlineAsm*>(slot.get()) : nullptr;
    const bool asmWithOperands = asmInstr != nullptr && asmInstr->Operands != nullptr;
    // The slot is rewritten in place (keeping its kind), so that an
    // instruction left alone costs no holder.
    if (!asmWithOperands && !facts.NothingToSubstitute()) {
      if (Instr rewritten = ReplaceUses(slot, substitute)) {
        slot = std::move(rewritten);
        changed = true;
      }
    }
    const Instr& instr = slot;

    if (kind == InstrKind::Copy) {
      if (Instr after = AfterCopy(static_cast<const ir::Copy&>(*instr), static_cast<std::uint32_t>(i), facts)) {
        slot = std::move(after);
        changed = true;
      }
    } else {
      // Whatever the instruction writes no longer holds what was known.
      if (!facts.WritesChangeNothing()) ForEachWritten(*instr, [&](const ValPtr& w) { facts.WrittenOperand(w); });
      // Raw assembly may write what its text names.
      if (asmInstr != nullptr && (!asmWithOperands || asmInstr->Operands->empty())) {
        facts.ForgetNamedBy(asmInstr->Code);
        met.RawAssembly = true;
      }
      const ValList* args = nullptr;
      switch (kind) {
      case InstrKind::Call: args = &static_cast<const ir::Call&>(*instr).Args; break;
      case InstrKind::IndirectCall: args = &static_cast<const IndirectCall&>(*instr).Args; break;
      case InstrKind::VirtualCall: args = &static_cast<const VirtualCall&>(*instr).Args; break;
      default: break;
      }
      if (args != nullptr) {
        if (HasArrayArgument(*args)) facts.ForgetVariables();
        else facts.ForgetGlobals();
      }
    }
  }
  met.ReplacedTemporaryWritten = facts.ReplacedTemporaryWritten();
  if (dropCopiesLeftUnread && !facts.ReplacedCopies().empty())
    DropCopiesLeftUnread(body, facts.ReplacedCopies(), scratch, &met);
  else
    met.ReplacedCopyKept = !facts.ReplacedCopies().empty();
  if (notes != nullptr) *notes = met;
  return changed || met.CopiesDropped;
}

} // namespace tevko::opt

#include "opt/CopyPropagation.h"

#include <cmath>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/NameHash.h"
#include "ir/AsmGlobalRefs.h"
#include "opt/ConstantFolder.h"
#include "opt/InstrAccess.h"
#include "opt/Prefetch.h"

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
// All of it is forgotten at every label, so the names sit in one flat
// table (open addressing, one hash per lookup) that is emptied by wiping
// only the slots used since the last label; a name whose facts all went
// keeps its slot until then. Which temporaries were ever blocked is kept for
// the whole walk, apart, in a table of the same kind.
class Facts {
public:
  Facts(const NameSet& globals, const NameSet& isrShared, std::string_view owner,
        std::pmr::memory_resource* memory)
      : globals_(globals), ownPrefix_(std::string(owner) + "."), isrShared_(isrShared), slots_(memory), used_(memory), readers_(memory), blocked_(memory),
        namedWork_(memory) {}

  bool IsIsrShared(std::string_view name) const { return !isrShared_.empty() && isrShared_.contains(name); }
  bool IsBlocked(std::string_view tmp) const { return blockedCount_ != 0 && FindIn(blocked_, tmp) != nullptr; }
  bool IsMapped(std::string_view tmp) const { return MappedTemp(tmp) != nullptr; }
  // Nothing would be substituted for any operand.
  bool NothingToSubstitute() const { return temps_ == 0 && constants_ == 0; }

  const ValPtr* MappedTemp(std::string_view tmp) const {
    if (temps_ == 0) return nullptr;
    const Entry* e = Lookup(tmp);
    return e != nullptr && e->HasTemp ? &e->Temp : nullptr;
  }
  const std::int32_t* ConstantOf(std::string_view var) const {
    if (constants_ == 0) return nullptr;
    const Entry* e = Lookup(var);
    return e != nullptr && e->HasConstant ? &e->Constant : nullptr;
  }

  void Block(std::string_view tmp) {
    DropTemp(tmp);
    if (blockedCount_ * 2 + 2 > blocked_.size()) GrowTable(blocked_, nullptr);
    if (InsertIn(blocked_, tmp).second) ++blockedCount_;
  }
  void DropTemp(std::string_view tmp) {
    if (temps_ == 0) return;
    if (Entry* e = Lookup(tmp); e != nullptr && e->HasTemp) ClearTemp(*e);
  }
  void MapTemp(std::string_view tmp, const ValPtr& source) {
    {
      Entry& e = Insert(tmp);
      if (!e.HasTemp) ++temps_;
      e.HasTemp = true;
      e.Temp = source;
    }
    // Insert may move the entries: the one above is not used past here.
    if (const ir::Symbol* held = NameOf(source)) {
      Entry& r = Insert(*held);
      if (r.Readers == kNoReader) ++readerNames_;
      readers_.push_back({tmp, r.Readers});
      r.Readers = static_cast<std::uint32_t>(readers_.size() - 1);
    }
  }
  void RecordConstant(std::string_view var, std::int32_t value) {
    Entry& e = Insert(var);
    if (!e.HasConstant) ++constants_;
    e.HasConstant = true;
    e.Constant = value;
  }

  // The named variable or temporary now holds something else: its constant
  // goes, and so does every temporary that was standing for it.
  // Most writes come while nothing is known that they could end: that test
  // is made inline, the look-up only past it.
  void Written(std::string_view name) {
    if (constants_ == 0 && readerNames_ == 0) return;
    Forget(name);
  }
  void WrittenOperand(const ValPtr& v) {
    if (const ir::Symbol* name = NameOf(v)) {
      Written(*name);
      if (Is<Temporary>(v)) DropTemp(*name);
    }
  }

  // A call may write every global, and every variable of another function
  // or of none (an inline expansion's parameter is named for the expansion,
  // whichever function holds it). Which names those are is asked here, of
  // the names facts are recorded about, rather than at every record.
  void ForgetGlobals() {
    ForgetNamed([&](std::string_view name) {
      return (name.find('.') != std::string_view::npos && !name.starts_with(ownPrefix_)) ||
             (!globals_.empty() && globals_.contains(name));
    });
  }
  // Every variable may have changed (an array passed by address, raw
  // assembly): constants go, and temporaries standing for a variable.
  void ForgetVariables() {
    for (const std::uint32_t k : used_) {
      Entry& e = slots_[k];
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
    ForgetNamed([&](std::string_view name) { return AsmNames(refs, name); });
  }

  void ClearAtLabel() {
    for (const std::uint32_t k : used_) slots_[k] = Entry{};
    used_.clear();
    readers_.clear();
    temps_ = constants_ = readerNames_ = 0;
  }

private:
  // Written past its quick test.
  [[gnu::noinline]] void Forget(std::string_view name) {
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
        const ir::Symbol* held = NameOf(mapped->Temp);
        if (held != nullptr && *held == name) ClearTemp(*mapped);
      }
    }
    e->Readers = kNoReader;
    --readerNames_;
  }

  static constexpr std::uint32_t kNoReader = static_cast<std::uint32_t>(-1);
  struct Entry {
    std::string_view Name; // null data: a free slot
    std::uint64_t Hash = 0;
    ValPtr Temp;
    std::int32_t Constant = 0;
    std::uint32_t Readers = kNoReader; // the last of its list in readers_
    bool HasTemp = false;
    bool HasConstant = false;
  };
  struct Reader {
    std::string_view Tmp;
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
    std::pmr::vector<std::string_view>& names = namedWork_;
    names.clear();
    for (const std::uint32_t k : used_) {
      const Entry& e = slots_[k];
      if ((e.HasConstant || e.Readers != kNoReader) && named(e.Name)) names.push_back(e.Name);
    }
    for (const std::string_view name : names) Written(name);
  }

  // A free slot holds a name with null data; an empty name is keyed by a
  // view with data.
  static std::string_view KeyOf(std::string_view name) { return name.data() != nullptr ? name : std::string_view("", 0); }

  static const Entry* FindIn(const std::pmr::vector<Entry>& table, std::string_view name) {
    const std::size_t mask = table.size() - 1;
    const std::uint64_t hash = common::NameHash::Of(name);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Entry& e = table[i];
      if (e.Name.data() == nullptr) return nullptr;
      if (e.Hash == hash && e.Name == name) return &e;
    }
  }
  const Entry* Lookup(std::string_view name) const { return used_.empty() ? nullptr : FindIn(slots_, name); }
  Entry* Lookup(std::string_view name) { return const_cast<Entry*>(std::as_const(*this).Lookup(name)); }
  Entry& Insert(std::string_view name) {
    if ((used_.size() + 1) * 2 > slots_.size()) GrowTable(slots_, &used_);
    const auto [slot, added] = InsertIn(slots_, name);
    if (added) used_.push_back(static_cast<std::uint32_t>(slot));
    return slots_[slot];
  }
  // The slot of `name` in a table with room for it, and whether it was
  // entered now.
  static std::pair<std::size_t, bool> InsertIn(std::pmr::vector<Entry>& table, std::string_view name) {
    const std::size_t mask = table.size() - 1;
    const std::uint64_t hash = common::NameHash::Of(name);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Entry& e = table[i];
      if (e.Name.data() == nullptr) {
        e.Name = KeyOf(name);
        e.Hash = hash;
        return {i, true};
      }
      if (e.Hash == hash && e.Name == name) return {i, false};
    }
  }
  // Twice the slots, the names moved over; `used`, when given, lists the
  // slots taken, and is made again.
  static void GrowTable(std::pmr::vector<Entry>& table, std::pmr::vector<std::uint32_t>* used) {
    std::pmr::vector<Entry> old(table.empty() ? 32 : 2 * table.size(), table.get_allocator());
    old.swap(table);
    const std::size_t mask = table.size() - 1;
    if (used != nullptr) used->clear();
    for (std::size_t k = 0; k < old.size(); ++k) {
      Entry& e = old[k];
      if (e.Name.data() == nullptr) continue;
      std::size_t i = e.Hash & mask;
      while (table[i].Name.data() != nullptr) i = (i + 1) & mask;
      table[i] = std::move(e);
      if (used != nullptr) used->push_back(static_cast<std::uint32_t>(i));
    }
  }

  const NameSet& globals_;
  // "<function>.", the prefix of the function's own variables.
  const std::string ownPrefix_;
  const NameSet& isrShared_;
  std::pmr::vector<Entry> slots_;
  // The slots holding a name.
  std::pmr::vector<std::uint32_t> used_;
  std::pmr::vector<Reader> readers_;
  // How many names have a temporary's value, a constant, readers.
  std::size_t temps_ = 0, constants_ = 0, readerNames_ = 0;
  // The temporaries blocked so far (only their names are used).
  std::pmr::vector<Entry> blocked_;
  std::size_t blockedCount_ = 0;
  // The names a call or raw assembly ends, kept to reuse the room.
  std::pmr::vector<std::string_view> namedWork_;
};

bool HasArrayArgument(const ValList& args) {
  if (!args) return false;
  for (const ValPtr& a : *args)
    if (Is<ArrayBase>(a)) return true;
  return false;
}

// The record with Copy's source replaced, when the value differs.
InstrPtr WithConstantSource(const InstrPtr& instr, const ir::Copy& copy, std::int32_t value) {
  if (const auto k = GetConstant(copy.Src); k && *k == value) return instr;
  return Make<ir::Copy>(Make<Constant>(value), copy.Dst);
}

// Step 3 for a Copy; returns the record to put at the position, or null
// when `instr` stays.
InstrPtr AfterCopy(const InstrPtr& instr, const ir::Copy& copy, Facts& facts) {
  const auto* floatSource = As<FloatConstant>(copy.Src);
  if (const auto* t = As<Temporary>(copy.Dst)) {
    facts.Written(t->Name);
    if (const auto* v = As<Variable>(copy.Src); v != nullptr && facts.IsIsrShared(v->Name)) {
      facts.Block(t->Name);
    } else if (facts.IsBlocked(t->Name)) {
    } else if (facts.IsMapped(t->Name)) {
      facts.Block(t->Name); // a second assignment
    } else if (floatSource != nullptr && t->Type != DataType::FLOAT) {
      const InstrPtr now = WithConstantSource(instr, copy, WrapToType(FloatToInt32(floatSource->Value), t->Type));
      facts.MapTemp(t->Name, static_cast<const ir::Copy&>(*now).Src);
      return now;
    } else if (const auto k = GetConstant(copy.Src)) {
      // The temporary holds the constant as its own type keeps it.
      const InstrPtr now = WithConstantSource(instr, copy, WrapToType(*k, t->Type));
      facts.MapTemp(t->Name, static_cast<const ir::Copy&>(*now).Src);
      return now;
    } else if (Is<MemoryAddress>(copy.Src) || ChangesRepr(copy.Src, t->Type)) {
      // A register read happens once, where it is written.
      facts.Block(t->Name);
    } else {
      facts.MapTemp(t->Name, copy.Src);
    }
    return nullptr;
  }
  if (const auto* v = As<Variable>(copy.Dst)) {
    facts.Written(v->Name);
    if (facts.IsIsrShared(v->Name)) return nullptr;
    if (const auto k = GetConstant(copy.Src)) {
      const std::int32_t w = WrapToType(*k, v->Type);
      facts.RecordConstant(v->Name, w);
      return WithConstantSource(instr, copy, w);
    }
    if (floatSource != nullptr && v->Type != DataType::FLOAT) {
      const std::int32_t w = WrapToType(FloatToInt32(floatSource->Value), v->Type);
      facts.RecordConstant(v->Name, w);
      return WithConstantSource(instr, copy, w);
    }
  }
  return nullptr;
}

} // namespace

std::int32_t FloatToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(std::trunc(v));
}

bool PropagateCopies(Function& f, const NameSet& globals, const NameSet& isrShared, ScratchArena* scratch) {
  if (scratch != nullptr) scratch->Reset();
  Facts facts(globals, isrShared, f.Name,
              scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : std::pmr::get_default_resource());
  bool changed = false;
  auto substitute = [&](const ValPtr& v) -> ValPtr {
    if (const auto* t = As<Temporary>(v)) {
      if (const ValPtr* mapped = facts.MappedTemp(t->Name)) return *mapped;
    } else if (const auto* var = As<Variable>(v)) {
      if (const std::int32_t* k = facts.ConstantOf(var->Name)) return Make<Constant>(*k);
    }
    return v;
  };
  std::vector<InstrPtr>& body = f.Body;
  for (std::size_t i = 0; i < body.size(); ++i) {
    PrefetchAhead(body, i);
    InstrPtr& slot = body[i];
    const InstrKind kind = slot->Kind;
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
    const auto* asmInstr = kind == InstrKind::InlineAsm ? static_cast<const ir::InlineAsm*>(slot.get()) : nullptr;
    const bool asmWithOperands = asmInstr != nullptr && asmInstr->Operands != nullptr;
    // The record to put at the position, when it is not the one there;
    // rewriting keeps the kind.
    InstrPtr rewritten;
    if (!asmWithOperands && !facts.NothingToSubstitute()) {
      rewritten = ReplaceUses(slot, substitute);
      if (Same(rewritten, slot)) rewritten = nullptr;
    }
    const InstrPtr& instr = rewritten ? rewritten : slot;

    if (kind == InstrKind::Copy) {
      if (InstrPtr after = AfterCopy(instr, static_cast<const ir::Copy&>(*instr), facts)) rewritten = std::move(after);
    } else {
      // Whatever the instruction writes no longer holds what was known.
      ForEachWritten(*instr, [&](const ValPtr& w) { facts.WrittenOperand(w); });
      // Raw assembly may write what its text names.
      if (asmInstr != nullptr && (!asmWithOperands || asmInstr->Operands->empty()))
        facts.ForgetNamedBy(asmInstr->Code);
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
    if (rewritten && !Same(rewritten, slot)) {
      slot = std::move(rewritten);
      changed = true;
    }
  }
  return changed;
}

} // namespace tevko::opt

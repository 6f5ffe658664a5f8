#include "opt/RedundantArrayLoads.h"

#include <charconv>
#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/SymbolTable.h"
#include "opt/InstrAccess.h"
#include "opt/InstrKindSet.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// The kinds the walk below passes without emptying its table.
constexpr InstrKindSet kArrayLoads{InstrKind::ArrayLoad, InstrKind::ArrayLoadFlash};
constexpr InstrKindSet kKeepsTable =
    kArrayLoads | InstrKindSet{InstrKind::Binary, InstrKind::Unary, InstrKind::Copy, InstrKind::Bitcast,
                               InstrKind::BitCheck};
// A store drops only its own array's entries.
constexpr InstrKindSet kKeepsOtherArrays = kKeepsTable | InstrKindSet{InstrKind::ArrayStore};

bool KeepsTable(InstrKind kind) { return kKeepsTable.Contains(kind); }

// The loaded elements, with reverse indexes from array name and from the
// names an entry depends on (its holder and its index), so that each write
// removes only its own entries. Names are numbered as they are met (array
// names and operand names from one count: each index is read by one role only), and
// an element is its array's number with its index: a constant, or the
// number of a variable's or a temporary's name.
//
// Every table lives in one memory resource (the pipeline's scratch arena)
// and is emptied at every label and line marker without being freed: the
// pass runs every round on every body that loads arrays, and a heap
// allocation per load and per name cost more than the walk.
class LoadTable {
public:
  enum IndexKind : std::uint64_t { kConstant = 0, kVariable = 1, kTemporary = 2 };

  LoadTable(std::pmr::memory_resource* memory, ScratchArena* scratch)
      : names_(scratch), arrays_(scratch), entries_(memory), slots_(memory), byArray_(memory), byName_(memory),
        links_(memory), touched_(memory) {}

  bool Empty() const { return live_ == 0; }

  // The number of `name`, numbering it if new.
  std::uint32_t Number(Symbol name) {
    const auto [id, added] = names_->Insert(name, static_cast<std::uint32_t>(byArray_.size()));
    if (added) AddNumber();
    return id;
  }
  // The same for an array's name (numbered apart: an array may share its
  // name with a variable).
  std::uint32_t NumberArray(Symbol name) {
    const auto [id, added] = arrays_->Insert(name, static_cast<std::uint32_t>(byArray_.size()));
    if (added) AddNumber();
    return id;
  }

  static std::uint64_t Element(std::uint32_t array, IndexKind kind, std::uint32_t index) {
    // Fewer than 2^30 names in one function.
    return (static_cast<std::uint64_t>(array) << 34) | (kind << 32) | index;
  }

  // What holds the element now; null when nothing does.
  const ValPtr* Find(std::uint64_t element) const {
    const Slot* slot = FindSlot(element);
    if (slot == nullptr) return nullptr;
    const ValPtr* holder = entries_[slot->Entry].Holder;
    return holder != nullptr ? holder : nullptr;
  }

  // `indexName` is the number of the index's name, or kNoName for a
  // constant. `holder` is a member of a record the body keeps while the
  // table is in use.
  void Put(std::uint32_t array, std::uint64_t element, std::uint32_t indexName, const ValPtr& holder) {
    const auto id = static_cast<std::uint32_t>(entries_.size());
    Slot& slot = SlotFor(element);
    // An element's earlier entry is only ever reached through its slot,
    // which now names the new one: the entry no longer counts.
    if (slot.Entry != kNoEntry && entries_[slot.Entry].Holder != nullptr) Remove(slot.Entry);
    slot.Entry = id;
    entries_.push_back({&holder});
    Depend(byArray_, array, id);
    if (const ir::NameOfVal name = NameOf(holder)) Depend(byName_, Number(*name), id);
    if (indexName != kNoName) Depend(byName_, indexName, id);
    ++live_;
  }

  void RemoveArray(Symbol array) { RemoveAll(byArray_, arrays_->Find(array)); }
  void RemoveName(Symbol name) { RemoveAll(byName_, names_->Find(name)); }

  void Clear() {
    if (entries_.empty()) return;
    entries_.clear();
    links_.clear();
    for (const auto& [index, name] : touched_) (*index)[name] = kNoLink;
    touched_.clear();
    live_ = 0;
    // Slots of an older generation read as empty.
    ++generation_;
    used_ = 0;
  }

  static constexpr std::uint32_t kNoName = SymbolIndex::kAbsent;

private:
  static constexpr std::uint32_t kNoEntry = static_cast<std::uint32_t>(-1);
  static constexpr std::uint32_t kNoLink = static_cast<std::uint32_t>(-1);
  struct Entry {
    // Null once something wrote what it was loaded with.
    const ValPtr* Holder;
  };
  // The hash table from element to its latest entry: open addressing over
  // a power-of-two table, a slot counting only in the current generation.
  struct Slot {
    std::uint64_t Key = 0;
    std::uint32_t Entry = kNoEntry;
    std::uint32_t Generation = 0;
  };
  // A list of entries that depend on one number, linked through links_.
  struct Link {
    std::uint32_t Entry;
    std::uint32_t Next;
  };
  using Heads = std::pmr::vector<std::uint32_t>;

  static std::size_t Hash(std::uint64_t key) {
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key ^ (key >> 29));
  }

  const Slot* FindSlot(std::uint64_t key) const {
    if (used_ == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = Hash(key) & mask;; k = (k + 1) & mask) {
      const Slot& slot = slots_[k];
      if (slot.Generation != generation_) return nullptr;
      if (slot.Key == key) return &slot;
    }
  }

  Slot& SlotFor(std::uint64_t key) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = Hash(key) & mask;; k = (k + 1) & mask) {
      Slot& slot = slots_[k];
      if (slot.Generation != generation_) {
        slot = Slot{key, kNoEntry, generation_};
        ++used_;
        return slot;
      }
      if (slot.Key == key) return slot;
    }
  }

  void Grow() {
    std::pmr::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2), Slot{}, slots_.get_allocator());
    old.swap(slots_);
    // Generation 0 never counts once the first Clear is past; a fresh
    // table starts every slot empty by starting the generations over.
    const std::uint32_t previous = generation_;
    generation_ = 1;
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.Generation == previous) SlotFor(slot.Key).Entry = slot.Entry;
  }

  void AddNumber() {
    byArray_.push_back(kNoLink);
    byName_.push_back(kNoLink);
  }
  void Depend(Heads& index, std::uint32_t name, std::uint32_t id) {
    std::uint32_t& head = index[name];
    if (head == kNoLink) touched_.emplace_back(&index, name);
    links_.push_back({id, head});
    head = static_cast<std::uint32_t>(links_.size() - 1);
  }
  void RemoveAll(Heads& index, std::uint32_t name) {
    if (name == kNoName) return;
    std::uint32_t& head = index[name];
    for (std::uint32_t k = head; k != kNoLink; k = links_[k].Next) Remove(links_[k].Entry);
    head = kNoLink;
  }
  void Remove(std::uint32_t id) {
    Entry& e = entries_[id];
    if (e.Holder == nullptr) return;
    e.Holder = nullptr;
    --live_;
  }

  SymbolIndexLease names_;
  SymbolIndexLease arrays_;
  std::pmr::vector<Entry> entries_;
  std::pmr::vector<Slot> slots_;
  std::uint32_t generation_ = 1;
  std::size_t used_ = 0;
  // Per name number, the first of its dependents in links_; touched_ says
  // which heads may name something.
  Heads byArray_;
  Heads byName_;
  std::pmr::vector<Link> links_;
  std::pmr::vector<std::pair<Heads*, std::uint32_t>> touched_;
  std::size_t live_ = 0;
};

// Whether a load could find an earlier one: some array is loaded twice
// between two instructions that empty the table (a store drops only its
// own array's entries, so it ends no run here). Most bodies interleave
// their loads with line markers, calls and updates, and this look costs a
// kind test per instruction where the pass costs its tables.
bool LoadsAnArrayTwiceInARun(const std::vector<Instr>& body) {
  // Past this many arrays in one run the look gives up and lets the pass decide.
  constexpr std::size_t kMaxArrays = 16;
  Symbol seen[kMaxArrays];
  std::size_t count = 0;
  for (const Instr& slot : body) {
    const InstrKind kind = slot.Kind();
    if (!kArrayLoads.Contains(kind)) {
      if (!kKeepsOtherArrays.Contains(kind)) count = 0;
      continue;
    }
    const Instruction& instr = *slot;
    const PackedName* array = instr.Kind == InstrKind::ArrayLoad ? &static_cast<const ArrayLoad&>(instr).ArrayName
                                                             : &static_cast<const ArrayLoadFlash&>(instr).ArrayName;
    for (std::size_t k = 0; k < count; ++k)
      if (seen[k] == *array) return true;
    if (count == kMaxArrays) return true;
    seen[count++] = *array;
  }
  return false;
}

// Whether the text of `name` is the decimal spelling of `value`. A
// numbered name (a temporary) is its stem and its number's digits: it is
// compared by those parts, without spelling its text.
bool SpellsNumber(Symbol name, std::int32_t value) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  const std::string_view digits(text, static_cast<std::size_t>(end - text));
  std::string_view stem;
  std::uint32_t number = 0;
  if (!SymbolTable::NumberedParts(name, stem, number)) return name.View() == digits;
  if (!digits.starts_with(stem)) return false;
  char own[16];
  const auto ownEnd = std::to_chars(own, own + sizeof own, number).ptr;
  return digits.substr(stem.size()) == std::string_view(own, static_cast<std::size_t>(ownEnd - own));
}

} // namespace

bool HoldsTwoArrayLoads(const Function& f) {
  int loads = 0;
  for (const Instr& slot : f.Body)
    if (kArrayLoads.Contains(slot.Kind()) && ++loads == 2) return true;
  return false;
}

bool EliminateRedundantArrayLoads(Function& f, const SymbolSet& isrShared) {
  return HoldsTwoArrayLoads(f) && ReuseArrayLoads(f, isrShared);
}

bool ReuseArrayLoads(Function& f, const SymbolSet& isrShared) { return ReuseArrayLoads(f, isrShared, nullptr); }

bool ReuseArrayLoads(Function& f, const SymbolSet& isrShared, ScratchArena* scratch) {
  if (!LoadsAnArrayTwiceInARun(f.Body)) return false;
  if (scratch != nullptr) scratch->Reset();
  // Without a scratch arena the tables still need an owner that frees them.
  std::pmr::monotonic_buffer_resource local;
  LoadTable table(scratch != nullptr ? static_cast<std::pmr::memory_resource*>(scratch) : &local, scratch);
  bool changed = false;
  for (Instr& slot : f.Body) {
    const Instruction& instr = *slot;
    if (const auto* store = As<ArrayStore>(&instr)) {
      table.RemoveArray(store->ArrayName);
      continue;
    }
    if (!KeepsTable(instr.Kind)) {
      table.Clear();
      continue;
    }
    // A member of the record in the slot: the slot is only given another
    // record after the last look at it.
    const ValPtr& dst = GetDst(instr);
    const ir::NameOfVal dstName = NameOf(dst);
    if (dstName != nullptr && !table.Empty()) table.RemoveName(*dstName);

    const PackedName* array = nullptr;
    const ValPtr* index = nullptr;
    if (const auto* load = As<ArrayLoad>(&instr)) {
      array = &load->ArrayName;
      index = &load->Index;
    } else if (const auto* flash = As<ArrayLoadFlash>(&instr)) {
      array = &flash->ArrayName;
      index = &flash->Index;
    }
    if (array == nullptr || (!isrShared.Empty() && isrShared.Contains(*array))) continue;
    // The element's index: a constant, a variable or a temporary; anything
    // else is never tracked.
    LoadTable::IndexKind kind;
    std::uint32_t value = 0;
    std::uint32_t indexName = LoadTable::kNoName;
    if (const auto k = GetConstant(*index)) {
      // A load into its own index ends the key it was found under.
      if (dstName != nullptr && SpellsNumber(*dstName, *k)) continue;
      kind = LoadTable::kConstant;
      value = static_cast<std::uint32_t>(*k);
    } else if (const ir::NameOfVal name = NameOf(*index)) {
      if (dstName != nullptr && *name == *dstName) continue;
      kind = Is<Variable>(*index) ? LoadTable::kVariable : LoadTable::kTemporary;
      indexName = value = table.Number(*name);
    } else {
      continue;
    }
    const std::uint32_t arrayId = table.NumberArray(*array);
    const std::uint64_t element = LoadTable::Element(arrayId, kind, value);
    if (const ValPtr* held = table.Find(element); held != nullptr && !SameValue(held->get(), dst.get())) {
      slot = Make<Copy>(*held, dst);
      changed = true;
    } else {
      table.Put(arrayId, element, indexName, dst);
    }
  }
  return changed;
}

} // namespace tevko::opt

#include "opt/RedundantArrayLoads.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

bool KeepsTable(InstrKind kind) {
  switch (kind) {
  case InstrKind::ArrayLoad:
  case InstrKind::ArrayLoadFlash:
  case InstrKind::Binary:
  case InstrKind::Unary:
  case InstrKind::Copy:
  case InstrKind::Bitcast:
  case InstrKind::BitCheck: return true;
  default: return false;
  }
}

// The loaded elements, with reverse indexes from array name and from the
// names an entry depends on (its holder and its index), so that each write
// removes only its own entries. Names are numbered as they are met (array
// names and operand names from one count: each index is read by one role only), and
// an element is its array's number with its index: a constant, or the
// number of a variable's or a temporary's name.
class LoadTable {
public:
  enum IndexKind : std::uint64_t { kConstant = 0, kVariable = 1, kTemporary = 2 };

  explicit LoadTable(ScratchArena* scratch) : names_(scratch), arrays_(scratch) {}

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

  const ValPtr* Find(std::uint64_t element) const {
    auto it = byElement_.find(element);
    return it == byElement_.end() || !entries_[it->second].Holder ? nullptr : &entries_[it->second].Holder;
  }

  // `indexName` is the number of the index's name, or kNoName for a constant.
  void Put(std::uint32_t array, std::uint64_t element, std::uint32_t indexName, const ValPtr& holder) {
    if (auto it = byElement_.find(element); it != byElement_.end()) Remove(it->second);
    const auto id = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({element, holder});
    byElement_[element] = id;
    Depend(byArray_, array, id);
    if (const ir::Symbol* name = NameOf(holder)) Depend(byName_, Number(*name), id);
    if (indexName != kNoName) Depend(byName_, indexName, id);
    ++live_;
  }

  void RemoveArray(Symbol array) { RemoveAll(byArray_, arrays_->Find(array)); }
  void RemoveName(Symbol name) { RemoveAll(byName_, names_->Find(name)); }

  // An unordered map's clear() wipes every bucket even when it holds
  // nothing, and clearing comes at every label.
  void Clear() {
    entries_.clear();
    if (!byElement_.empty()) byElement_.clear();
    for (const auto& [index, name] : touched_) (*index)[name].clear();
    touched_.clear();
    live_ = 0;
  }

  static constexpr std::uint32_t kNoName = SymbolIndex::kAbsent;

private:
  struct Entry {
    std::uint64_t Element;
    ValPtr Holder;
  };
  using Dependents = std::vector<std::uint32_t>;
  // The lists keep their capacity across clears.
  using Index = std::vector<Dependents>;

  void AddNumber() {
    byArray_.emplace_back();
    byName_.emplace_back();
  }
  void Depend(Index& index, std::uint32_t name, std::uint32_t id) {
    Dependents& list = index[name];
    if (list.empty()) touched_.emplace_back(&index, name);
    list.push_back(id);
  }
  void RemoveAll(Index& index, std::uint32_t name) {
    if (name == kNoName) return;
    Dependents& list = index[name];
    for (const std::uint32_t id : list) Remove(id);
    list.clear();
  }
  void Remove(std::uint32_t id) {
    Entry& e = entries_[id];
    if (!e.Holder) return;
    auto it = byElement_.find(e.Element);
    if (it != byElement_.end() && it->second == id) byElement_.erase(it);
    e.Holder = nullptr;
    --live_;
  }

  SymbolIndexLease names_;
  SymbolIndexLease arrays_;
  std::vector<Entry> entries_;
  std::unordered_map<std::uint64_t, std::uint32_t> byElement_;
  // Per name number; touched_ says which lists may hold something.
  Index byArray_;
  Index byName_;
  std::vector<std::pair<Index*, std::uint32_t>> touched_;
  std::size_t live_ = 0;
};

} // namespace

bool HoldsTwoArrayLoads(const Function& f) {
  int loads = 0;
  return AnyInstruction(f.Body, [&](const Instruction& i) {
    return (i.Kind == InstrKind::ArrayLoad || i.Kind == InstrKind::ArrayLoadFlash) && ++loads == 2;
  });
}

bool EliminateRedundantArrayLoads(Function& f, const SymbolSet& isrShared) {
  return HoldsTwoArrayLoads(f) && ReuseArrayLoads(f, isrShared);
}

bool ReuseArrayLoads(Function& f, const SymbolSet& isrShared) { return ReuseArrayLoads(f, isrShared, nullptr); }

bool ReuseArrayLoads(Function& f, const SymbolSet& isrShared, ScratchArena* scratch) {
  LoadTable table(scratch);
  bool changed = false;
  for (InstrPtr& slot : f.Body) {
    const Instruction& instr = *slot;
    if (const auto* store = As<ArrayStore>(&instr)) {
      table.RemoveArray(store->ArrayName);
      continue;
    }
    if (!KeepsTable(instr.Kind)) {
      table.Clear();
      continue;
    }
    const ValPtr dst = GetDst(instr);
    const ir::Symbol* dstName = NameOf(dst);
    if (dstName != nullptr && !table.Empty()) table.RemoveName(*dstName);

    const Symbol* array = nullptr;
    ValPtr index;
    if (const auto* load = As<ArrayLoad>(&instr)) {
      array = &load->ArrayName;
      index = load->Index;
    } else if (const auto* flash = As<ArrayLoadFlash>(&instr)) {
      array = &flash->ArrayName;
      index = flash->Index;
    }
    if (array == nullptr || (!isrShared.Empty() && isrShared.Contains(*array))) continue;
    // The element's index: a constant, a variable or a temporary; anything
    // else is never tracked.
    LoadTable::IndexKind kind;
    std::uint32_t value = 0;
    std::uint32_t indexName = LoadTable::kNoName;
    if (const auto k = GetConstant(index)) {
      // A load into its own index ends the key it was found under.
      char text[16];
      const auto end = std::to_chars(text, text + sizeof text, *k).ptr;
      if (dstName != nullptr && std::string_view(text, static_cast<std::size_t>(end - text)) == *dstName) continue;
      kind = LoadTable::kConstant;
      value = static_cast<std::uint32_t>(*k);
    } else if (const ir::Symbol* name = NameOf(index)) {
      if (dstName != nullptr && *name == *dstName) continue;
      kind = Is<Variable>(index) ? LoadTable::kVariable : LoadTable::kTemporary;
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

#include "opt/RedundantArrayLoads.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "opt/InstrAccess.h"
#include "opt/Prefetch.h"

namespace tevko::opt {

using namespace tevko::ir;

namespace {

// The index's key: "c" and the value for a constant, "v"/"t" and the name
// for a variable or temporary; empty for anything else (never tracked).
// Built by appending: GCC 12 reports a false -Wrestrict for "c" + text in
// optimised builds.
std::string Tagged(char tag, std::string_view text) {
  std::string key(1, tag);
  key += text;
  return key;
}

std::string KeyOf(const ValPtr& index) {
  if (const auto k = GetConstant(index)) return Tagged('c', std::to_string(*k));
  if (const auto* v = As<Variable>(index)) return Tagged('v', v->Name);
  if (const auto* t = As<Temporary>(index)) return Tagged('t', t->Name);
  return {};
}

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

struct Entry {
  std::string Array;
  std::string Key;
  ValPtr Holder;
};

// The loaded elements, with reverse indexes from array name and from the
// names an entry depends on (its holder and its index), so that each write
// removes only its own entries.
class LoadTable {
public:
  bool Empty() const { return live_ == 0; }

  const ValPtr* Find(const std::string& array, const std::string& key) const {
    auto it = byElement_.find(array + '\0' + key);
    return it == byElement_.end() || !entries_[it->second].Holder ? nullptr : &entries_[it->second].Holder;
  }

  void Put(const std::string& array, const std::string& key, const ValPtr& holder) {
    const std::string element = array + '\0' + key;
    if (auto it = byElement_.find(element); it != byElement_.end()) Remove(it->second);
    const std::size_t id = entries_.size();
    entries_.push_back({array, key, holder});
    byElement_[element] = id;
    byArray_[array].push_back(id);
    if (const std::string* name = NameOf(holder)) byName_[*name].push_back(id);
    if (key[0] == 'v' || key[0] == 't') byName_[key.substr(1)].push_back(id);
    ++live_;
  }

  void RemoveArray(const std::string& array) { RemoveAll(byArray_, array); }
  void RemoveName(const std::string& name) { RemoveAll(byName_, name); }

  // An unordered map's clear() wipes every bucket even when it holds
  // nothing, and clearing comes at every label.
  void Clear() {
    entries_.clear();
    if (!byElement_.empty()) byElement_.clear();
    if (!byArray_.empty()) byArray_.clear();
    if (!byName_.empty()) byName_.clear();
    live_ = 0;
  }

private:
  using Index = std::unordered_map<std::string, std::vector<std::size_t>>;

  void RemoveAll(Index& index, const std::string& name) {
    auto it = index.find(name);
    if (it == index.end()) return;
    for (std::size_t id : it->second) Remove(id);
    index.erase(it);
  }
  void Remove(std::size_t id) {
    Entry& e = entries_[id];
    if (!e.Holder) return;
    auto it = byElement_.find(e.Array + '\0' + e.Key);
    if (it != byElement_.end() && it->second == id) byElement_.erase(it);
    e.Holder = nullptr;
    --live_;
  }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> byElement_;
  Index byArray_;
  Index byName_;
  std::size_t live_ = 0;
};

} // namespace

bool HoldsTwoArrayLoads(const Function& f) {
  int loads = 0;
  return AnyInstruction(f.Body, [&](const Instruction& i) {
    return (i.Kind == InstrKind::ArrayLoad || i.Kind == InstrKind::ArrayLoadFlash) && ++loads == 2;
  });
}

bool EliminateRedundantArrayLoads(Function& f, const NameSet& isrShared) {
  return HoldsTwoArrayLoads(f) && ReuseArrayLoads(f, isrShared);
}

bool ReuseArrayLoads(Function& f, const NameSet& isrShared) {
  LoadTable table;
  bool changed = false;
  for (InstrPtr& slot : f.Body) {
    PrefetchAhead(f.Body, static_cast<std::size_t>(&slot - f.Body.data()));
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
    if (const std::string* name = NameOf(dst); name != nullptr && !table.Empty()) table.RemoveName(*name);

    const std::string* array = nullptr;
    ValPtr index;
    if (const auto* load = As<ArrayLoad>(&instr)) {
      array = &load->ArrayName;
      index = load->Index;
    } else if (const auto* flash = As<ArrayLoadFlash>(&instr)) {
      array = &flash->ArrayName;
      index = flash->Index;
    }
    if (array == nullptr || isrShared.contains(*array)) continue;
    const std::string key = KeyOf(index);
    if (key.empty()) continue;
    // A load into its own index ends the key it was found under.
    if (const std::string* name = NameOf(dst); name != nullptr && key.substr(1) == *name) continue;
    if (const ValPtr* held = table.Find(*array, key); held != nullptr && !SameValue(held->get(), dst.get())) {
      slot = Make<Copy>(*held, dst);
      changed = true;
    } else {
      table.Put(*array, key, dst);
    }
  }
  return changed;
}

} // namespace tevko::opt

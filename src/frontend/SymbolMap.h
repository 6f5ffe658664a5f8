// A table keyed by names of the syntax tree (ir::Symbol), for the passes
// that look names up per node: open addressing on the symbol's own hash, so
// a lookup is a few loads and a pointer compare, with no string hashed or
// node allocated. Entries sit in insertion order; Clear costs the entries
// held, not the table's capacity, so one table serves body after body.
// Symbols of different tables (only tests make those) compare by text, as
// Symbol's equality does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ir/Symbol.h"

namespace tevko::frontend {

template <class V>
class SymbolMap {
public:
  using Entry = std::pair<ir::Symbol, V>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  V* Find(ir::Symbol key) {
    if (slots_.empty()) return nullptr;
    const std::uint32_t slot = slots_[SlotOf(key)];
    return slot != 0 ? &entries_[slot - 1].second : nullptr;
  }
  const V* Find(ir::Symbol key) const { return const_cast<SymbolMap*>(this)->Find(key); }
  bool Contains(ir::Symbol key) const { return Find(key) != nullptr; }

  // The value under `key`, made from `value` if there was none; the bool
  // says whether it was made.
  std::pair<V*, bool> Insert(ir::Symbol key, V value) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
    std::uint32_t& slot = slots_[SlotOf(key)];
    if (slot != 0) return {&entries_[slot - 1].second, false};
    entries_.emplace_back(key, std::move(value));
    slot = static_cast<std::uint32_t>(entries_.size());
    return {&entries_.back().second, true};
  }
  V& operator[](ir::Symbol key) { return *Insert(key, V()).first; }

  void Clear() {
    if (entries_.empty()) return;
    // Every used slot holds one of the entries: emptying theirs empties all.
    // An entry's slot lies on its probe path; slots emptied before it on
    // that path are passed over.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = entries_[e].first.Hash() & mask;
      while (slots_[i] != e + 1) i = (i + 1) & mask;
      slots_[i] = 0;
    }
    entries_.clear();
  }

private:
  // The slot holding `key`, or the empty one where it would go.
  std::size_t SlotOf(ir::Symbol key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.Hash() & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0 || entries_[slot - 1].first == key) return i;
    }
  }
  void Grow() {
    std::vector<std::uint32_t> bigger(slots_.empty() ? 16 : slots_.size() * 2);
    slots_.swap(bigger);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      std::size_t i = entries_[e].first.Hash() & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = static_cast<std::uint32_t>(e + 1);
    }
  }

  std::vector<Entry> entries_;
  // Entry index + 1 by hash; 0 is an empty slot. A power of two in size, at
  // most three quarters full.
  std::vector<std::uint32_t> slots_;
};

} // namespace tevko::frontend

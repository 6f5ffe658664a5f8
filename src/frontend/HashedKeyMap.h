// A table keyed by names of the syntax tree, for the passes that look names
// up per node: open addressing on a hash the key carries (an ir::Symbol's
// own, or a NameKey's, computed once), so a lookup is a few loads and a
// compare, with no string hashed or node allocated. Entries sit in insertion
// order; Clear costs the entries held, not the table's capacity, so one
// table serves body after body. Symbols of different tables (only tests make
// those) compare by text, as Symbol's equality does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend {

// A name given as text (an import's, a `global` declaration's) or as a
// symbol, with the hash a symbol of that text carries.
struct NameKey {
  NameKey(ir::Symbol symbol) : Text(symbol.View()), HashValue(static_cast<std::uint32_t>(symbol.Hash())) {} // NOLINT
  explicit NameKey(std::string_view text)
      : Text(text), HashValue(ir::SymbolTable::HashOf(text)) {}
  std::size_t Hash() const { return HashValue; }
  friend bool operator==(const NameKey& a, const NameKey& b) {
    return a.HashValue == b.HashValue && a.Text.size() == b.Text.size() &&
           (a.Text.data() == b.Text.data() || a.Text == b.Text);
  }
  std::string_view Text;
  std::uint32_t HashValue;
};

template <class K, class V>
class HashedKeyMap {
public:
  using Entry = std::pair<K, V>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  V* Find(const K& key) {
    if (slots_.empty()) return nullptr;
    const std::uint32_t slot = slots_[SlotOf(key)];
    return slot != 0 ? &entries_[slot - 1].second : nullptr;
  }
  const V* Find(const K& key) const { return const_cast<HashedKeyMap*>(this)->Find(key); }
  bool Contains(const K& key) const { return Find(key) != nullptr; }

  // The value under `key`, made from `value` if there was none; the bool
  // says whether it was made.
  std::pair<V*, bool> Insert(const K& key, V value) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
    std::uint32_t& slot = slots_[SlotOf(key)];
    if (slot != 0) return {&entries_[slot - 1].second, false};
    entries_.emplace_back(key, std::move(value));
    slot = static_cast<std::uint32_t>(entries_.size());
    return {&entries_.back().second, true};
  }
  V& operator[](const K& key) { return *Insert(key, V()).first; }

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
  std::size_t SlotOf(const K& key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.Hash() & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return i;
      const K& held = entries_[slot - 1].first;
      if (held.Hash() == key.Hash() && held == key) return i;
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

template <class V>
using SymbolMap = HashedKeyMap<ir::Symbol, V>;

} // namespace tevko::frontend

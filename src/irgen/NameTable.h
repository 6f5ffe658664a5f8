// A table keyed by qualified names and kept sorted, so that everything named
// below a name (its descendants "n.x" and "n_x") is one contiguous range
// found by binary search instead of a walk over the whole table. The
// compile-time knowledge of names lives in these tables; their iteration
// order is the names' order, which nothing observable depends on. Single
// names, by far the most frequent question, are answered by a flat hash
// index over the sorted entries instead of a descent of string comparisons.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "irgen/NameIndex.h"
#include "irgen/NameLess.h"

namespace tevko::irgen {

template <class V>
class NameTable {
public:
  using Map = std::map<std::string, V, NameLess>;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  NameTable() = default;
  // Entries do not move when the table moves, so the index stays valid; a
  // copy has entries of its own and indexes them afresh.
  NameTable(NameTable&&) noexcept = default;
  NameTable& operator=(NameTable&&) noexcept = default;
  NameTable(const NameTable& other) : items_(other.items_) { Reindex(); }
  NameTable& operator=(const NameTable& other) {
    if (this != &other) {
      items_ = other.items_;
      Reindex();
    }
    return *this;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool contains(std::string_view key) const { return index_.contains(key); }
  bool contains(const HashedName& key) const { return index_.contains(key); }
  V* find(std::string_view key) { return index_.find(key); }
  const V* find(std::string_view key) const { return index_.find(key); }
  V* find(const HashedName& key) { return index_.find(key); }
  const V* find(const HashedName& key) const { return index_.find(key); }
  V& operator[](const std::string& key) {
    const HashedName hashed(key);
    if (V* found = find(hashed)) return *found;
    return Add(items_.try_emplace(key).first, hashed.Hash);
  }
  V& at(std::string_view key) { return *Found(find(key)); }
  const V& at(std::string_view key) const { return *Found(find(key)); }
  // Returns false (and changes nothing) when the key is already present.
  bool insert(const std::string& key, V value) {
    const HashedName hashed(key);
    if (contains(hashed)) return false;
    Add(items_.try_emplace(key, std::move(value)).first, hashed.Hash);
    return true;
  }
  bool erase(std::string_view key) {
    // Most names asked to be forgotten were never entered: the hash index
    // answers that without a descent through the sorted entries.
    const HashedName hashed(key);
    if (!index_.contains(hashed)) return false;
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    index_.erase(hashed);
    Forget(it->first);
    items_.erase(it);
    return true;
  }
  void clear() {
    index_.clear();
    items_.clear();
    dotted_ = 0;
  }
  // Whether some entry's name has a dot: a function's local ("f.x") or a
  // dotted name. Most programs hold none, and a read of a local then needs
  // no lookup (nor the local's text) to know it has no entry.
  bool HasDottedNames() const { return dotted_ != 0; }

  // The entries whose name starts with `prefix`, in name order.
  std::vector<std::pair<std::string, V>> WithPrefix(std::string_view prefix) const {
    std::vector<std::pair<std::string, V>> out;
    for (auto it = items_.lower_bound(prefix); it != items_.end() && it->first.starts_with(prefix); ++it)
      out.emplace_back(it->first, it->second);
    return out;
  }
  // Whether some entry's name starts with `prefix`.
  bool HasWithPrefix(std::string_view prefix) const {
    auto it = items_.lower_bound(prefix);
    return it != items_.end() && it->first.starts_with(prefix);
  }
  // Whether some entry's name starts with `name` and is longer: one descent,
  // where most names asked about have nothing below them.
  bool HasLongerWithPrefix(std::string_view name) const {
    auto it = items_.lower_bound(name);
    if (it != items_.end() && it->first.size() == name.size()) ++it;
    return it != items_.end() && it->first.starts_with(name);
  }
  // Removes the entries whose name starts with `prefix` and for which
  // `erase(name)` is true, without a copy of the range.
  template <class Pred>
  void EraseWithPrefixIf(std::string_view prefix, Pred&& erase) {
    for (auto it = items_.lower_bound(prefix); it != items_.end() && it->first.starts_with(prefix);) {
      if (!erase(std::string_view(it->first))) {
        ++it;
        continue;
      }
      index_.erase(std::string_view(it->first));
      Forget(it->first);
      it = items_.erase(it);
    }
  }
  // Removes the entries whose name starts with `prefix`.
  void EraseWithPrefix(std::string_view prefix) {
    auto first = items_.lower_bound(prefix);
    auto last = first;
    for (; last != items_.end() && last->first.starts_with(prefix); ++last) {
      index_.erase(std::string_view(last->first));
      Forget(last->first);
    }
    items_.erase(first, last);
  }

private:
  // Views of the keys held in the sorted entries, which never move.
  using Index = NameIndex<V>;

  static bool Dotted(std::string_view name) { return name.find('.') != std::string_view::npos; }
  void Forget(std::string_view name) {
    if (Dotted(name)) --dotted_;
  }
  V& Add(iterator it) {
    index_.insert(std::string_view(it->first), &it->second);
    if (Dotted(it->first)) ++dotted_;
    return it->second;
  }
  // `hash` is the NameHash of the entry's name.
  V& Add(iterator it, std::uint64_t hash) {
    index_.insert(std::string_view(it->first), hash, &it->second);
    if (Dotted(it->first)) ++dotted_;
    return it->second;
  }
  void Reindex() {
    dotted_ = 0;
    index_.clear();
    index_.reserve(items_.size());
    for (auto it = items_.begin(); it != items_.end(); ++it) Add(it);
  }

  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("NameTable::at: no such name");
    return p;
  }

  Map items_;
  Index index_;
  // How many entries' names have a dot.
  std::size_t dotted_ = 0;
};

} // namespace tevko::irgen

// Insertion-ordered map and set. Every table whose order is observable (modules,
// functions, globals, the program's maps, which the .mir file lists in
// first-insertion order) uses these instead of std::unordered_map iteration.
// Lives in the IR library because ProgramIR needs it and that library depends
// on nothing else; the rest of the compiler includes it from here.
//
// Entries live in a deque so that inserting never moves existing ones: code
// such as `map[b] = map.at(a)` must not read through a dangling reference.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tevko {

namespace detail {

// The lookup index of the ordered containers: open addressing over the
// positions of the entries (linear probing, at most three quarters full),
// with each entry's hash kept so that growing never hashes a key again. One
// flat array instead of a node per entry: no allocation per insertion, and
// growing and freeing touch contiguous memory.
class OrderedIndex {
public:
  // The position of the entry whose key `matches`, or npos.
  // Spreads a hash over the low bits the table uses: std::hash of a pointer
  // or an integer is the value itself, whose low bits repeat.
  static std::size_t Mix(std::size_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
  }
  // `hash` must have been through Mix.
  template <class Matches>
  std::size_t Find(std::size_t hash, const Matches& matches) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::size_t slot = slots_[i];
      if (slot == 0) return npos;
      if (hashes_[slot - 1] == hash && matches(slot - 1)) return slot - 1;
    }
  }
  // Records that the entry at position `count` (the new last one) has `hash`.
  void Add(std::size_t hash) {
    hashes_.push_back(hash);
    if (hashes_.size() * 4 > slots_.size() * 3) Rebuild(slots_.empty() ? 16 : slots_.size() * 2);
    else Place(hash, hashes_.size());
  }
  // Forgets the entry at `position`; later entries move down by one.
  void Remove(std::size_t position) {
    hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(position));
    Rebuild(slots_.size());
  }
  void Clear() {
    slots_.clear();
    hashes_.clear();
  }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
  void Place(std::size_t hash, std::size_t slotValue) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slotValue;
  }
  void Rebuild(std::size_t size) {
    slots_.assign(size, 0);
    for (std::size_t k = 0; k < hashes_.size(); ++k) Place(hashes_[k], k + 1);
  }

  std::vector<std::size_t> slots_;   // 0 = empty, else position + 1
  std::vector<std::size_t> hashes_;  // by position
};

} // namespace detail

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::deque<value_type>::iterator;
  using const_iterator = typename std::deque<value_type>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool contains(const K& key) const { return Position(key) != detail::OrderedIndex::npos; }

  V* find(const K& key) {
    std::size_t at = Position(key);
    return at == detail::OrderedIndex::npos ? nullptr : &items_[at].second;
  }
  const V* find(const K& key) const {
    std::size_t at = Position(key);
    return at == detail::OrderedIndex::npos ? nullptr : &items_[at].second;
  }

  // Inserts a default value at the end when the key is new; an existing key
  // keeps its place (assignment replaces the value, not the position).
  V& operator[](const K& key) {
    const std::size_t hash = detail::OrderedIndex::Mix(Hash{}(key));
    std::size_t at = index_.Find(hash, [&](std::size_t i) { return items_[i].first == key; });
    if (at != detail::OrderedIndex::npos) return items_[at].second;
    items_.emplace_back(key, V{});
    index_.Add(hash);
    return items_.back().second;
  }

  // Returns false (and changes nothing) when the key is already present.
  bool insert(const K& key, V value) {
    const std::size_t hash = detail::OrderedIndex::Mix(Hash{}(key));
    if (index_.Find(hash, [&](std::size_t i) { return items_[i].first == key; }) != detail::OrderedIndex::npos)
      return false;
    items_.emplace_back(key, std::move(value));
    index_.Add(hash);
    return true;
  }

  V& at(const K& key) { return items_.at(Checked(Position(key))).second; }
  const V& at(const K& key) const { return items_.at(Checked(Position(key))).second; }

  // Removal keeps the order of the remaining entries (linear; rare).
  bool erase(const K& key) {
    std::size_t at = Position(key);
    if (at == detail::OrderedIndex::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.Remove(at);
    return true;
  }

  void clear() {
    items_.clear();
    index_.Clear();
  }

private:
  std::size_t Position(const K& key) const {
    return index_.Find(detail::OrderedIndex::Mix(Hash{}(key)), [&](std::size_t i) { return items_[i].first == key; });
  }
  static std::size_t Checked(std::size_t at) {
    if (at == detail::OrderedIndex::npos) throw std::out_of_range("OrderedMap::at: no such key");
    return at;
  }

  std::deque<value_type> items_;
  detail::OrderedIndex index_;
};

template <class K, class Hash = std::hash<K>>
class OrderedSet {
public:
  using const_iterator = typename std::vector<K>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  bool contains(const K& key) const { return Position(key) != detail::OrderedIndex::npos; }

  bool insert(const K& key) {
    const std::size_t hash = detail::OrderedIndex::Mix(Hash{}(key));
    if (index_.Find(hash, [&](std::size_t i) { return items_[i] == key; }) != detail::OrderedIndex::npos)
      return false;
    items_.push_back(key);
    index_.Add(hash);
    return true;
  }

  bool erase(const K& key) {
    std::size_t at = Position(key);
    if (at == detail::OrderedIndex::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.Remove(at);
    return true;
  }

  void clear() {
    items_.clear();
    index_.Clear();
  }

private:
  std::size_t Position(const K& key) const {
    return index_.Find(detail::OrderedIndex::Mix(Hash{}(key)), [&](std::size_t i) { return items_[i] == key; });
  }

  std::vector<K> items_;
  detail::OrderedIndex index_;
};

} // namespace tevko

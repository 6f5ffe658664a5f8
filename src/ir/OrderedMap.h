// Insertion-ordered map and set. Every table whose order is observable (modules,
// functions, globals, the program's maps, which the .mir file lists in
// first-insertion order) uses these instead of std::unordered_map iteration.
// Lives in the IR library because ProgramIR needs it and that library depends
// on nothing else; the rest of the compiler includes it from here.
//
// Entries live in a StableVector so that inserting never moves existing ones:
// code such as `map[b] = map.at(a)` must not read through a dangling
// reference. An empty table allocates nothing and a small one a single block;
// see PositionIndex for how keys are found.
#pragma once

#include "ir/PositionIndex.h"
#include "ir/StableVector.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tevko {

namespace ordered_detail {
// A key that reads as text (a symbol, a view) asked of a table keyed by
// strings: looked up as its text, with no string made for it.
template <class K, class T>
concept TextKey = std::is_same_v<K, std::string> && std::is_convertible_v<const T&, std::string_view> &&
                  !std::is_convertible_v<const T&, std::string>;
// Hash's value for a string of this text (the standard hashes a string and
// a view of the same text alike).
template <class Hash>
std::size_t HashOfText(std::string_view text) {
  if constexpr (std::is_same_v<Hash, std::hash<std::string>>) return std::hash<std::string_view>{}(text);
  else return Hash{}(text);
}
} // namespace ordered_detail

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
public:
  using value_type = std::pair<K, V>;
  using iterator = typename StableVector<value_type>::iterator;
  using const_iterator = typename StableVector<value_type>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool contains(const K& key) const { return Find(key).pos != Index::npos; }
  // The key's position in insertion order; npos when absent.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t IndexOf(const K& key) const { return Find(key).pos; }

  V* find(const K& key) {
    typename Index::Probe probe;
    value_type* entry = Lookup(*this, key, probe);
    return entry == nullptr ? nullptr : &entry->second;
  }
  const V* find(const K& key) const {
    typename Index::Probe probe;
    const value_type* entry = Lookup(*this, key, probe);
    return entry == nullptr ? nullptr : &entry->second;
  }

  // Lookups by a key hashed once by the caller for several tables: `key.Text`
  // compares with K and `key.Hash` is what Hash gives for it, as the key's
  // Hasher type vouches (the compiler's
  // name tables take a ir::HashedName).
  template <class Hashed>
    requires std::is_same_v<typename Hashed::Hasher, Hash>
  bool contains(const Hashed& key) const {
    return FindHashed(key).pos != Index::npos;
  }
  template <class Hashed>
    requires std::is_same_v<typename Hashed::Hasher, Hash>
  V* find(const Hashed& key) {
    typename Index::Probe probe;
    value_type* entry = Lookup(*this, key, probe);
    return entry == nullptr ? nullptr : &entry->second;
  }
  template <class Hashed>
    requires std::is_same_v<typename Hashed::Hasher, Hash>
  const V* find(const Hashed& key) const {
    typename Index::Probe probe;
    const value_type* entry = Lookup(*this, key, probe);
    return entry == nullptr ? nullptr : &entry->second;
  }
  // As operator[] below, for a key hashed once by the caller; a new entry's
  // key is made from `key.Text`.
  template <class Hashed>
    requires std::is_same_v<typename Hashed::Hasher, Hash>
  V& operator[](const Hashed& key) {
    typename Index::Probe probe;
    if (value_type* entry = Lookup(*this, key, probe)) return entry->second;
    return Append(probe, K(key.Text), V{}).second;
  }

  // Lookups of a text-keyed table by a symbol or a view; operator[] makes
  // the key's string only for a new entry.
  template <class T>
    requires ordered_detail::TextKey<K, T>
  bool contains(const T& key) const {
    return FindText(key).pos != Index::npos;
  }
  template <class T>
    requires ordered_detail::TextKey<K, T>
  std::size_t IndexOf(const T& key) const {
    return FindText(key).pos;
  }
  template <class T>
    requires ordered_detail::TextKey<K, T>
  V* find(const T& key) {
    const std::size_t pos = FindText(key).pos;
    return pos == Index::npos ? nullptr : &items_[pos].second;
  }
  template <class T>
    requires ordered_detail::TextKey<K, T>
  const V* find(const T& key) const {
    const std::size_t pos = FindText(key).pos;
    return pos == Index::npos ? nullptr : &items_[pos].second;
  }
  template <class T>
    requires ordered_detail::TextKey<K, T>
  V& at(const T& key) {
    return items_[Checked(FindText(key).pos)].second;
  }
  template <class T>
    requires ordered_detail::TextKey<K, T>
  const V& at(const T& key) const {
    return items_[Checked(FindText(key).pos)].second;
  }
  template <class T>
    requires ordered_detail::TextKey<K, T>
  V& operator[](const T& key) {
    const std::string_view text(key);
    auto probe = index_.Find(text, ordered_detail::HashOfText<Hash>(text), items_.size(), KeyAt());
    if (probe.pos != Index::npos) return items_[probe.pos].second;
    return Append(probe, K(text), V{}).second;
  }

  // Inserts a default value at the end when the key is new; an existing key
  // keeps its place (assignment replaces the value, not the position).
  V& operator[](const K& key) {
    typename Index::Probe probe;
    if (value_type* entry = Lookup(*this, key, probe)) return entry->second;
    return Append(probe, key, V{}).second;
  }

  // Looks the key up once: gives its value and false when present, else
  // appends `make()` (an entry whose key equals `key`, e.g. a longer-lived
  // copy of it) and gives the new value and true.
  template <class Make>
  std::pair<V*, bool> find_or_insert(const K& key, Make&& make) {
    typename Index::Probe probe;
    if (value_type* entry = Lookup(*this, key, probe)) return {&entry->second, false};
    return {&Append(probe, std::forward<Make>(make)()).second, true};
  }

  // Returns false (and changes nothing) when the key is already present.
  bool insert(const K& key, V value) {
    auto probe = Find(key);
    if (probe.pos != Index::npos) return false;
    Append(probe, key, std::move(value));
    return true;
  }

  V& at(const K& key) { return items_[Checked(Find(key).pos)].second; }
  const V& at(const K& key) const { return items_[Checked(Find(key).pos)].second; }

  // Removal keeps the order of the remaining entries (linear; rare).
  bool erase(const K& key) {
    auto probe = Find(key);
    if (probe.pos == Index::npos) return false;
    items_.erase_at(probe.pos);
    index_.Remove(probe);
    return true;
  }

  void clear() {
    items_.clear();
    index_.Clear();
  }

private:
  using Index = PositionIndex<K, Hash>;

  auto KeyAt() const {
    return [this](std::size_t i) -> const K& { return items_[i].first; };
  }
  typename Index::Probe Find(const K& key) const { return index_.Find(key, items_.size(), KeyAt()); }
  // Finds the key's entry (null when absent) and fills `probe` for a following
  // Add. The index compares keys through the entries it locates; keeping the
  // last one spares locating the found entry a second time.
  template <class Self>
  static auto* Lookup(Self& self, const K& key, typename Index::Probe& probe) {
    return LookupWith(self, probe, [&](auto keyAt) { return self.index_.Find(key, self.items_.size(), keyAt); });
  }
  template <class Self, class Hashed>
    requires std::is_same_v<typename Hashed::Hasher, Hash>
  static auto* Lookup(Self& self, const Hashed& key, typename Index::Probe& probe) {
    return LookupWith(self, probe, [&](auto keyAt) {
      return self.index_.Find(key.Text, static_cast<std::size_t>(key.Hash), self.items_.size(), keyAt);
    });
  }
  // `find(keyAt)` runs the index's search with the given key reader.
  template <class Self, class FindFn>
  static auto* LookupWith(Self& self, typename Index::Probe& probe, FindFn&& find) {
    decltype(&self.items_[0]) entry = nullptr;
    probe = find([&](std::size_t i) -> const K& {
      entry = &self.items_[i];
      return entry->first;
    });
    return probe.pos == Index::npos ? nullptr : entry;
  }
  // Appends an entry for the key `probe` has just missed and indexes it there.
  template <class... Args>
  value_type& Append(const typename Index::Probe& probe, Args&&... args) {
    value_type& entry = items_.emplace_back(std::forward<Args>(args)...);
    index_.Add(probe, items_.size(), KeyAt());
    return entry;
  }
  template <class Hashed>
  typename Index::Probe FindHashed(const Hashed& key) const {
    return index_.Find(key.Text, static_cast<std::size_t>(key.Hash), items_.size(), KeyAt());
  }
  typename Index::Probe FindText(std::string_view text) const {
    return index_.Find(text, ordered_detail::HashOfText<Hash>(text), items_.size(), KeyAt());
  }
  static std::size_t Checked(std::size_t pos) {
    if (pos == Index::npos) throw std::out_of_range("OrderedMap::at: no such key");
    return pos;
  }

  StableVector<value_type> items_;
  Index index_;
};

template <class K, class Hash = std::hash<K>>
class OrderedSet {
public:
  using const_iterator = typename std::vector<K>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  bool contains(const K& key) const { return Find(key).pos != Index::npos; }
  // As OrderedMap's lookup by a key hashed once by the caller.
  template <class Hashed>
    requires std::is_same_v<typename Hashed::Hasher, Hash>
  bool contains(const Hashed& key) const {
    return index_.Find(key.Text, static_cast<std::size_t>(key.Hash), items_.size(), KeyAt()).pos != Index::npos;
  }
  // As OrderedMap's lookup of a text-keyed table by a symbol or a view.
  template <class T>
    requires ordered_detail::TextKey<K, T>
  bool contains(const T& key) const {
    const std::string_view text(key);
    return index_.Find(text, ordered_detail::HashOfText<Hash>(text), items_.size(), KeyAt()).pos != Index::npos;
  }

  bool insert(const K& key) {
    auto probe = Find(key);
    if (probe.pos != Index::npos) return false;
    items_.push_back(key);
    index_.Add(probe, items_.size(), KeyAt());
    return true;
  }

  bool erase(const K& key) {
    auto probe = Find(key);
    if (probe.pos == Index::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(probe.pos));
    index_.Remove(probe);
    return true;
  }

  void clear() {
    items_.clear();
    index_.Clear();
  }

private:
  using Index = PositionIndex<K, Hash>;

  auto KeyAt() const {
    return [this](std::size_t i) -> const K& { return items_[i]; };
  }
  typename Index::Probe Find(const K& key) const { return index_.Find(key, items_.size(), KeyAt()); }

  std::vector<K> items_;
  Index index_;
};

} // namespace tevko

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
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tevko {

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

  bool contains(const K& key) const { return index_.count(key) != 0; }

  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }

  // Inserts a default value at the end when the key is new; an existing key
  // keeps its place (assignment replaces the value, not the position).
  V& operator[](const K& key) {
    auto [it, inserted] = index_.try_emplace(key, items_.size());
    if (inserted) items_.emplace_back(key, V{});
    return items_[it->second].second;
  }

  // Returns false (and changes nothing) when the key is already present.
  bool insert(const K& key, V value) {
    auto [it, inserted] = index_.try_emplace(key, items_.size());
    if (!inserted) return false;
    items_.emplace_back(key, std::move(value));
    return true;
  }

  V& at(const K& key) { return items_.at(index_.at(key)).second; }
  const V& at(const K& key) const { return items_.at(index_.at(key)).second; }

  // Removal keeps the order of the remaining entries (linear; rare).
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t pos = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (auto& entry : index_)
      if (entry.second > pos) --entry.second;
    return true;
  }

  void clear() {
    items_.clear();
    index_.clear();
  }

private:
  std::deque<value_type> items_;
  std::unordered_map<K, std::size_t, Hash> index_;
};

template <class K, class Hash = std::hash<K>>
class OrderedSet {
public:
  using const_iterator = typename std::vector<K>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  bool insert(const K& key) {
    auto [it, inserted] = index_.try_emplace(key, items_.size());
    if (inserted) items_.push_back(key);
    return inserted;
  }

  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t pos = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (auto& entry : index_)
      if (entry.second > pos) --entry.second;
    return true;
  }

  void clear() {
    items_.clear();
    index_.clear();
  }

private:
  std::vector<K> items_;
  std::unordered_map<K, std::size_t, Hash> index_;
};

} // namespace tevko

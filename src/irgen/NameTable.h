// A table keyed by qualified names and kept sorted, so that everything named
// below a name (its descendants "n.x" and "n_x") is one contiguous range
// found by binary search instead of a walk over the whole table. The
// compile-time knowledge of names lives in these tables; their iteration
// order is the names' order, which nothing observable depends on.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevko::irgen {

template <class V>
class NameTable {
public:
  using Map = std::map<std::string, V, std::less<>>;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool contains(std::string_view key) const { return items_.find(key) != items_.end(); }
  V* find(std::string_view key) {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
  }
  const V* find(std::string_view key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
  }
  V& operator[](const std::string& key) { return items_[key]; }
  V& at(std::string_view key) { return *Found(find(key)); }
  const V& at(std::string_view key) const { return *Found(find(key)); }
  // Returns false (and changes nothing) when the key is already present.
  bool insert(const std::string& key, V value) { return items_.try_emplace(key, std::move(value)).second; }
  bool erase(std::string_view key) {
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  void clear() { items_.clear(); }

  // The entries whose name starts with `prefix`, in name order.
  std::vector<std::pair<std::string, V>> WithPrefix(std::string_view prefix) const {
    std::vector<std::pair<std::string, V>> out;
    for (auto it = items_.lower_bound(prefix); it != items_.end() && it->first.starts_with(prefix); ++it)
      out.emplace_back(it->first, it->second);
    return out;
  }
  // Removes the entries whose name starts with `prefix`.
  void EraseWithPrefix(std::string_view prefix) {
    auto first = items_.lower_bound(prefix);
    auto last = first;
    while (last != items_.end() && last->first.starts_with(prefix)) ++last;
    items_.erase(first, last);
  }

private:
  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("NameTable::at: no such name");
    return p;
  }

  Map items_;
};

} // namespace tevko::irgen

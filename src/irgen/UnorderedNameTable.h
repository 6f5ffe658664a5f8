// A table keyed by names that is never walked, only asked: a hash map whose
// values stay in place while other names come and go (a reference to one
// lives until its own name is erased). Entering a name costs one hash and no
// descent of string comparisons, unlike the sorted NameTable.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "irgen/NameHash.h"

namespace tevko::irgen {

template <class V>
class UnorderedNameTable {
public:
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  bool contains(std::string_view key) const { return items_.find(key) != items_.end(); }
  V* find(std::string_view key) {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
  }
  const V* find(std::string_view key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : &it->second;
  }
  V& at(std::string_view key) { return *Found(find(key)); }
  const V& at(std::string_view key) const { return *Found(find(key)); }
  V& operator[](const std::string& key) { return items_[key]; }
  bool erase(std::string_view key) {
    auto it = items_.find(key);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  void clear() { items_.clear(); }

private:
  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("UnorderedNameTable::at: no such name");
    return p;
  }

  std::unordered_map<std::string, V, NameHash, std::equal_to<>> items_;
};

} // namespace tevko::irgen

// A set of names kept sorted, so that the names starting with a prefix are
// one range found by binary search; whether a name is in the set, by far the
// most frequent question, is answered by a flat hash index over the sorted
// entries instead of a descent of string comparisons.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "irgen/NameIndex.h"

namespace tevko::irgen {

class SortedNameSet {
public:
  using Set = std::set<std::string, std::less<>>;
  using const_iterator = Set::const_iterator;

  bool contains(std::string_view name) const { return index_.contains(name); }
  void insert(const std::string& name) {
    // Set entries never move, so the index views their names.
    auto [it, added] = items_.insert(name);
    if (added) index_.insert(*it, &*it);
  }
  void erase(std::string_view name) {
    if (!index_.contains(name)) return;
    auto it = items_.find(name);
    index_.erase(*it);
    items_.erase(it);
  }

  // The first name not before `prefix`, in name order.
  const_iterator lower_bound(std::string_view prefix) const { return items_.lower_bound(prefix); }
  const_iterator end() const { return items_.end(); }

private:
  Set items_;
  NameIndex<const std::string> index_;
};

} // namespace tevko::irgen

// A set of names kept sorted, so that the names starting with a prefix are
// one range found by binary search; whether a name is in the set, by far the
// most frequent question, is answered by a flat hash index over the entries
// instead of a descent of string comparisons. Many compilations never ask
// for a range: until the first one, names are only appended to a list, and
// the sorted set is built when a range is first asked for and kept in step
// from then on.
#pragma once

#include <deque>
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
    const HashedName hashed(name);
    if (index_.contains(hashed)) return;
    // Neither list moves its entries, so the index views their names.
    if (sorted_) {
      const std::string& held = *items_.insert(name).first;
      index_.insert(held, hashed.Hash, &held);
      return;
    }
    const std::string& held = pending_.emplace_back(name);
    index_.insert(held, hashed.Hash, &held);
  }
  void erase(std::string_view name) {
    const std::string* held = index_.find(name);
    if (held == nullptr) return;
    // An unsorted entry stays in its list, no longer indexed: the index tells
    // the live entries from the erased ones.
    index_.erase(*held);
    if (sorted_) items_.erase(items_.find(*held));
  }

  // The first name not before `prefix`, in name order.
  const_iterator lower_bound(std::string_view prefix) const { return Sorted().lower_bound(prefix); }
  const_iterator end() const { return Sorted().end(); }

private:
  const Set& Sorted() const {
    if (sorted_) return items_;
    for (const std::string& name : pending_) {
      if (index_.find(name) != &name) continue;
      index_.erase(name);
      const std::string& held = *items_.insert(name).first;
      index_.insert(held, &held);
    }
    pending_.clear();
    sorted_ = true;
    return items_;
  }

  // Built on the first range asked for; a cache of the names, hence mutable.
  mutable Set items_;
  mutable std::deque<std::string> pending_;
  mutable bool sorted_ = false;
  mutable NameIndex<const std::string> index_;
};

} // namespace tevko::irgen

// The names that no program-wide binding answers: no symbol, global or
// import has the name, bare or qualified by any module known by name. Most
// names read in a function are its locals, so name resolution asks this
// memo once instead of asking each program-wide table (one qualified name
// per module). Those tables only ever gain names, so an answer stays true
// while their sizes add up to the same count (the epoch); a new count
// forgets every name.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "irgen/NameIndex.h"

namespace tevko::irgen {

class UnboundNameMemo {
public:
  // Whether `name` was recorded under `epoch`.
  bool Contains(const HashedName& name, std::size_t epoch) {
    if (epoch != epoch_) {
      index_.clear();
      names_.clear();
      epoch_ = epoch;
      return false;
    }
    return index_.contains(name);
  }

  // Records `name`, which Contains under the current epoch has just denied.
  void Add(std::string_view name) {
    const std::string& kept = names_.emplace_back(name);
    index_.insert(kept, &kept);
  }

private:
  std::size_t epoch_ = static_cast<std::size_t>(-1);
  std::deque<std::string> names_;  // a deque, so the indexed names never move
  NameIndex<const std::string> index_;
};

} // namespace tevko::irgen

// A set of names that is never walked, only asked. A lookup probes one flat
// slot array (NameIndex); the names live in a pool where they never move, and
// an erased name's storage is reused by the next name entered. The generator
// asks some sets on nearly every statement (whether a name is pinned, known
// to hold None, assigned something other than a bool) and never lists them:
// an insertion-ordered set kept an order nothing reads.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "irgen/NameIndex.h"

namespace tevko::irgen {

class UnorderedNameSet {
public:
  UnorderedNameSet() = default;
  UnorderedNameSet(const UnorderedNameSet&) = delete;
  UnorderedNameSet& operator=(const UnorderedNameSet&) = delete;
  // A move keeps the pool's nodes, and so the names the index points at, in place.
  UnorderedNameSet(UnorderedNameSet&&) noexcept = default;
  UnorderedNameSet& operator=(UnorderedNameSet&&) noexcept = default;

  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.size() == 0; }
  // How many entries the pool holds, live or kept for reuse.
  std::size_t capacity() const { return pool_.size(); }
  bool contains(std::string_view name) const { return index_.find(name) != nullptr; }
  bool contains(const HashedName& name) const { return index_.find(name) != nullptr; }

  // Returns false (and changes nothing) when the name is already present.
  bool insert(std::string_view name) {
    const HashedName hashed(name);
    if (index_.find(hashed) != nullptr) return false;
    std::string* kept = nullptr;
    if (free_.empty()) {
      kept = &pool_.emplace_back(name);
    } else {
      kept = free_.back();
      free_.pop_back();
      kept->assign(name);
    }
    index_.insert(*kept, hashed.Hash, kept);
    return true;
  }

  // Returns false when the name was not present.
  bool erase(std::string_view name) {
    const HashedName hashed(name);
    std::string* kept = index_.find(hashed);
    if (kept == nullptr) return false;
    index_.erase(hashed);
    free_.push_back(kept);
    return true;
  }

  // Every name goes; their storage stays for the names entered next.
  void clear() {
    if (index_.size() == 0) return;
    index_.clear();
    free_.clear();
    for (std::string& kept : pool_) free_.push_back(&kept);
  }

private:
  std::deque<std::string> pool_;  // a deque, so the indexed names never move
  std::vector<std::string*> free_;
  NameIndex<std::string> index_;
};

} // namespace tevko::irgen

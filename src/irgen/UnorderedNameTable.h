// A table keyed by names that is never walked, only asked, and whose names
// come and go often. A lookup probes one flat slot array (NameIndex); the
// entries live in a pool where they never move (a reference to a value lives
// until its own name is erased), and an erased entry, with the storage of its
// name, is reused by the next name entered: no allocation once the table has
// reached its working size, and no descent of string comparisons, unlike the
// sorted NameTable.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "irgen/NameIndex.h"

namespace tevko::irgen {

template <class V>
class UnorderedNameTable {
public:
  UnorderedNameTable() = default;
  UnorderedNameTable(const UnorderedNameTable&) = delete;
  UnorderedNameTable& operator=(const UnorderedNameTable&) = delete;
  // A move keeps the pool's nodes, and so the names the index points at, in place.
  UnorderedNameTable(UnorderedNameTable&&) noexcept = default;
  UnorderedNameTable& operator=(UnorderedNameTable&&) noexcept = default;

  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.size() == 0; }
  // How many entries the pool holds, live or kept for reuse.
  std::size_t capacity() const { return pool_.size(); }

  bool contains(std::string_view key) const { return index_.find(key) != nullptr; }
  bool contains(const HashedName& key) const { return index_.find(key) != nullptr; }
  V* find(std::string_view key) {
    Entry* e = index_.find(key);
    return e == nullptr ? nullptr : &e->Value;
  }
  const V* find(std::string_view key) const {
    const Entry* e = index_.find(key);
    return e == nullptr ? nullptr : &e->Value;
  }
  const V* find(const HashedName& key) const {
    const Entry* e = index_.find(key);
    return e == nullptr ? nullptr : &e->Value;
  }
  V& at(std::string_view key) { return *Found(find(key)); }
  const V& at(std::string_view key) const { return *Found(find(key)); }
  V& operator[](const std::string& key) {
    const HashedName hashed(key);
    if (Entry* e = index_.find(hashed)) return e->Value;
    Entry* e = nullptr;
    if (free_.empty()) {
      e = &pool_.emplace_back();
    } else {
      e = free_.back();
      free_.pop_back();
    }
    e->Key.assign(key);
    e->Value = V{};
    index_.insert(e->Key, hashed.Hash, e);
    return e->Value;
  }
  bool erase(std::string_view key) { return erase(HashedName(key)); }
  bool erase(const HashedName& hashed) {
    Entry* e = index_.find(hashed);
    if (e == nullptr) return false;
    index_.erase(hashed);
    free_.push_back(e);
    return true;
  }
  // Every entry goes; their storage stays for the names entered next.
  void clear() {
    if (index_.size() == 0) return;
    index_.clear();
    free_.clear();
    for (Entry& e : pool_) free_.push_back(&e);
  }

private:
  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("UnorderedNameTable::at: no such name");
    return p;
  }

  struct Entry {
    std::string Key;
    V Value{};
  };

  std::deque<Entry> pool_;
  std::vector<Entry*> free_;
  NameIndex<Entry> index_;
};

} // namespace tevko::irgen

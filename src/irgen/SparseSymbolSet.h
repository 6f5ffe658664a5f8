// A set of names keyed by the compilation's symbols, never walked, only
// asked: a SymbolMap whose entries carry nothing. A name entered is one the
// program already interned (a parameter, a local), so the set holds no copy
// of its text, only a slot for its symbol. Sparse: it costs a slot per
// member, where the optimiser's dense set costs a bit per symbol of the
// compilation.
#pragma once

#include <cstddef>
#include <string_view>

#include "ir/SymbolTable.h"
#include "irgen/SymbolMap.h"

namespace tevko::irgen {

class SparseSymbolSet {
public:
  // The table whose symbols key the entries; set before the first entry.
  void UseTable(ir::SymbolTable& table) { map_.UseTable(table); }

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  template <class K>
  bool contains(const K& name) const {
    return map_.contains(name);
  }
  // Returns false (and changes nothing) when the name is already present.
  template <class K>
  bool insert(const K& name) {
    bool& present = map_[name];
    if (present) return false;
    present = true;
    return true;
  }
  template <class K>
  bool erase(const K& name) {
    return map_.erase(name);
  }
  void clear() { map_.clear(); }
  std::size_t capacity() const { return map_.capacity(); }

private:
  SymbolMap<bool> map_;
};

} // namespace tevko::irgen

// A program-wide table of names keyed by the compilation's symbols whose
// order is observable (the .mir lists the globals in the order they were
// first entered): the entries sit in insertion order, and a plain vector
// indexed by the symbol's dense id gives an entry's place, so a lookup by
// symbol hashes no text and the table holds no copy of any name. A caller
// holding text finds the symbol first, in the compilation's table, where the
// program's names already are. Entries never move once made: code such as
// `map[b] = map.at(a)` reads through no dangling reference. Assignment
// through operator[] replaces a value, not its position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/StableVector.h"
#include "ir/Symbol.h"
#include "ir/SymbolTable.h"
#include "irgen/SymbolKeyed.h"

namespace tevko::irgen {

template <class V>
class OrderedSymbolMap : public SymbolKeyed<OrderedSymbolMap<V>, V> {
  using Base = SymbolKeyed<OrderedSymbolMap<V>, V>;
  friend Base;
  using Base::table_;

public:
  using value_type = std::pair<ir::Symbol, V>;
  using iterator = typename StableVector<value_type>::iterator;
  using const_iterator = typename StableVector<value_type>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  // The name's place in insertion order; npos when it has no entry.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t IndexOf(std::string_view name) const {
    const ir::Symbol symbol = empty() ? ir::Symbol() : table_->Find(name);
    if (!symbol.IsSet() || symbol.Id() >= places_.size() || places_[symbol.Id()] == 0) return npos;
    return places_[symbol.Id()] - 1;
  }

private:
  V* Slot(ir::Symbol symbol) {
    if (!symbol.IsSet() || symbol.Id() >= places_.size()) return nullptr;
    const std::uint32_t place = places_[symbol.Id()];
    return place == 0 ? nullptr : &items_[place - 1].second;
  }
  V& Entry(ir::Symbol symbol) {
    const std::uint32_t id = symbol.Id();
    // Ids grow with the program: room for the names made since, at once.
    if (id >= places_.size()) places_.resize(std::max<std::size_t>(id + 1, table_->Size()));
    std::uint32_t& place = places_[id];
    if (place == 0) {
      items_.emplace_back(symbol, V{});
      place = static_cast<std::uint32_t>(items_.size());
    }
    return items_[place - 1].second;
  }

  StableVector<value_type> items_;
  // By symbol id: the entry's place in items_ plus one; 0 for no entry.
  std::vector<std::uint32_t> places_;
};

} // namespace tevko::irgen

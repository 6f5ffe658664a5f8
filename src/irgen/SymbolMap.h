// A program-wide table of names keyed by the compilation's symbols: a name's
// value sits at its symbol's dense id in a plain vector, so the table holds
// no copy of any name, and an entry costs no allocation of its own. A caller
// holding the symbol reaches the value without hashing text; one holding
// text finds the symbol first, in the compilation's table, where the
// program's names already are. Nothing iterates it: it keeps no order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"
#include "irgen/SymbolKeyed.h"

namespace tevko::irgen {

template <class V>
class SymbolMap : public SymbolKeyed<SymbolMap<V>, V> {
  using Base = SymbolKeyed<SymbolMap<V>, V>;
  friend Base;
  using Base::table_;

public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  bool erase(std::string_view name) {
    const ir::Symbol symbol = table_->Find(name);
    if (Slot(symbol) == nullptr) return false;
    values_[symbol.Id()].reset();
    --size_;
    return true;
  }

private:
  V* Slot(ir::Symbol symbol) {
    if (!symbol.IsSet() || symbol.Id() >= values_.size()) return nullptr;
    std::optional<V>& value = values_[symbol.Id()];
    return value ? &*value : nullptr;
  }
  V& Entry(ir::Symbol symbol) {
    const std::uint32_t id = symbol.Id();
    // Ids grow with the program: room for the names made since, at once.
    if (id >= values_.size()) values_.resize(std::max<std::size_t>(id + 1, table_->Size()));
    std::optional<V>& value = values_[id];
    if (!value) {
      value.emplace();
      ++size_;
    }
    return *value;
  }

  std::vector<std::optional<V>> values_;
  std::size_t size_ = 0;
};

} // namespace tevko::irgen

// A program-wide table of names keyed by the compilation's symbols: a name's
// value sits at its symbol's dense id in a plain vector, so the table holds
// no copy of any name, and an entry costs no allocation of its own. A caller
// holding the symbol reaches the value without hashing text; one holding
// text finds the symbol first, in the compilation's table, where the
// program's names already are. Nothing iterates it: it keeps no order.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ir/NameHash.h"
#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

template <class V>
class SymbolMap {
public:
  // The table whose symbols key the entries; set before the first entry
  // (the generator takes the compilation's table when it starts).
  void UseTable(ir::SymbolTable& table) {
    if (size_ != 0 && table_ != &table) throw std::logic_error("SymbolMap: the table changes under entries");
    table_ = &table;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  V* find(ir::Symbol name) { return Slot(Own(name)); }
  const V* find(ir::Symbol name) const { return const_cast<SymbolMap&>(*this).find(name); }
  V* find(std::string_view name) { return Slot(table_->Find(name)); }
  const V* find(std::string_view name) const { return const_cast<SymbolMap&>(*this).find(name); }
  V* find(const ir::HashedName& name) { return Slot(table_->Find(name.Text, Folded(name))); }
  const V* find(const ir::HashedName& name) const { return const_cast<SymbolMap&>(*this).find(name); }
  template <class K>
  bool contains(const K& name) const {
    return find(name) != nullptr;
  }

  V& operator[](ir::Symbol name) { return Entry(name.Table() == table_ ? name : table_->Intern(name.View())); }
  V& operator[](std::string_view name) { return Entry(table_->Intern(name)); }
  V& operator[](const ir::HashedName& name) { return Entry(table_->Intern(name.Text, Folded(name))); }

  V& at(std::string_view name) { return *Found(find(name)); }
  const V& at(std::string_view name) const { return *Found(find(name)); }

  bool erase(std::string_view name) {
    const ir::Symbol symbol = table_->Find(name);
    if (Slot(symbol) == nullptr) return false;
    values_[symbol.Id()].reset();
    --size_;
    return true;
  }

private:
  // A symbol of another table (a tree parsed apart, in tests) by its text;
  // the empty handle (a name never interned) stays empty.
  ir::Symbol Own(ir::Symbol name) const {
    return !name.IsSet() || name.Table() == table_ ? name : table_->Find(name.View());
  }
  // The symbol table keeps the low 32 bits of the name hash.
  static std::uint32_t Folded(const ir::HashedName& name) { return static_cast<std::uint32_t>(name.Hash); }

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
  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("SymbolMap::at: no such name");
    return p;
  }

  ir::SymbolTable* table_ = nullptr;
  std::vector<std::optional<V>> values_;
  std::size_t size_ = 0;
};

} // namespace tevko::irgen

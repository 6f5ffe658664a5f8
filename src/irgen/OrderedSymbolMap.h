// A program-wide table of names keyed by the compilation's symbols whose
// order is observable (the .mir lists the globals in the order they were
// first entered): the entries sit in insertion order, and a plain vector
// indexed by the symbol's dense id gives an entry's place, so a lookup by
// symbol hashes no text and the table holds no copy of any name. A caller
// holding text finds the symbol first, in the compilation's table, where the
// program's names already are. Entries never move once made: code such as
// `map[b] = map.at(a)` reads through no dangling reference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/NameHash.h"
#include "ir/StableVector.h"
#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

template <class V>
class OrderedSymbolMap {
public:
  using value_type = std::pair<ir::Symbol, V>;
  using iterator = typename StableVector<value_type>::iterator;
  using const_iterator = typename StableVector<value_type>::const_iterator;

  // The table whose symbols key the entries; set before the first entry.
  void UseTable(ir::SymbolTable& table) {
    if (!items_.empty() && table_ != &table) throw std::logic_error("OrderedSymbolMap: the table changes under entries");
    table_ = &table;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  V* find(ir::Symbol name) { return Slot(Own(name)); }
  const V* find(ir::Symbol name) const { return const_cast<OrderedSymbolMap&>(*this).find(name); }
  // An empty table answers text without asking the compilation's table,
  // which is far larger: many programs have no globals at all.
  V* find(std::string_view name) { return items_.empty() ? nullptr : Slot(table_->Find(name)); }
  const V* find(std::string_view name) const { return const_cast<OrderedSymbolMap&>(*this).find(name); }
  V* find(const ir::HashedName& name) {
    return items_.empty() ? nullptr : Slot(table_->Find(name.Text, Folded(name)));
  }
  const V* find(const ir::HashedName& name) const { return const_cast<OrderedSymbolMap&>(*this).find(name); }
  template <class K>
  bool contains(const K& name) const {
    return find(name) != nullptr;
  }

  // Appends a default value when the name is new; an existing name keeps its
  // place (assignment replaces the value, not the position).
  V& operator[](ir::Symbol name) { return Entry(name.Table() == table_ ? name : table_->Intern(name.View())); }
  V& operator[](std::string_view name) { return Entry(table_->Intern(name)); }
  V& operator[](const ir::HashedName& name) { return Entry(table_->Intern(name.Text, Folded(name))); }

  template <class K>
  V& at(const K& name) {
    return *Found(find(name));
  }
  template <class K>
  const V& at(const K& name) const {
    return *Found(find(name));
  }

private:
  // A symbol of another table (a tree parsed apart, in tests) by its text.
  ir::Symbol Own(ir::Symbol name) const {
    return !name.IsSet() || name.Table() == table_ ? name : table_->Find(name.View());
  }
  // The symbol table keeps the low 32 bits of the name hash.
  static std::uint32_t Folded(const ir::HashedName& name) { return static_cast<std::uint32_t>(name.Hash); }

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
  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("OrderedSymbolMap::at: no such name");
    return p;
  }

  ir::SymbolTable* table_ = nullptr;
  StableVector<value_type> items_;
  // By symbol id: the entry's place in items_ plus one; 0 for no entry.
  std::vector<std::uint32_t> places_;
};

} // namespace tevko::irgen

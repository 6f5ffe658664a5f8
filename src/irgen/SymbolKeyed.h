// The lookups every generator table keyed by the compilation's symbols
// offers (SymbolMap, OrderedSymbolMap): by symbol, by text and by a name
// hashed once. A lookup by text finds the symbol in the compilation's table,
// where the program's names already are, and never adds one; an empty table
// answers without asking. The table itself says where a symbol's value is
// (Slot: the value or null) and makes one (Entry).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "ir/NameHash.h"
#include "ir/PackedName.h"
#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

template <class Table, class V>
class SymbolKeyed {
public:
  // The table whose symbols key the entries; set before the first entry
  // (the generator takes the compilation's table when it starts).
  void UseTable(ir::SymbolTable& table) {
    if (!Self().empty() && table_ != &table) throw std::logic_error("a symbol-keyed table changes its symbols");
    table_ = &table;
  }

  V* find(ir::Symbol name) { return Self().Slot(Own(name)); }
  V* find(std::string_view name) { return Self().empty() ? nullptr : Self().Slot(table_->Find(name)); }
  V* find(const ir::HashedName& name) {
    return Self().empty() ? nullptr : Self().Slot(table_->Find(name.Text, Folded(name)));
  }
  // An operand's name, which is kept packed: as the name it holds.
  V* find(const ir::PackedName& name) { return find(name.Get()); }
  const V* find(ir::Symbol name) const { return Mutable().find(name); }
  const V* find(const ir::PackedName& name) const { return Mutable().find(name.Get()); }
  const V* find(std::string_view name) const { return Mutable().find(name); }
  const V* find(const ir::HashedName& name) const { return Mutable().find(name); }
  template <class K>
  bool contains(const K& name) const {
    return find(name) != nullptr;
  }

  V& operator[](ir::Symbol name) { return Self().Entry(name.Table() == table_ ? name : table_->Intern(name.View())); }
  V& operator[](std::string_view name) { return Self().Entry(table_->Intern(name)); }
  V& operator[](const ir::HashedName& name) { return Self().Entry(table_->Intern(name.Text, Folded(name))); }

  template <class K>
  V& at(const K& name) {
    return *Found(find(name));
  }
  template <class K>
  const V& at(const K& name) const {
    return *Found(find(name));
  }

protected:
  ir::SymbolTable* table_ = nullptr;

private:
  Table& Self() { return static_cast<Table&>(*this); }
  const Table& Self() const { return static_cast<const Table&>(*this); }
  // Lookups change nothing: the const ones share the code of the others.
  SymbolKeyed& Mutable() const { return const_cast<SymbolKeyed&>(*this); }
  // A symbol of another table (a tree parsed apart, in tests) by its text;
  // the empty handle (a name never interned) stays empty.
  ir::Symbol Own(ir::Symbol name) const {
    return !name.IsSet() || name.Table() == table_ ? name : table_->Find(name.View());
  }
  // The symbol table keeps the low 32 bits of the name hash.
  static std::uint32_t Folded(const ir::HashedName& name) { return static_cast<std::uint32_t>(name.Hash); }
  template <class P>
  static P Found(P p) {
    if (p == nullptr) throw std::out_of_range("no entry for this name in a symbol-keyed table");
    return p;
  }
};

} // namespace tevko::irgen

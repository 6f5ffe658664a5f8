// The function's names that stand for others (CompileTimeState.cpp,
// Assignments.cpp), keyed and valued by the compilation's symbols: an alias
// costs no copy of either name, and a walk along a chain hashes no text past
// its first name. What one function learnt of its names' aliases holds in it
// alone: an alias left behind would make another function read this one's
// local.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ir/NameHash.h"
#include "ir/Symbol.h"
#include "ir/SymbolTable.h"
#include "irgen/SparseSymbolSet.h"
#include "irgen/SymbolMap.h"

namespace tevko::irgen {

// AliasMap's table: asked and written by symbol only. A name composed for
// one lookup is found in the compilation's symbols first (AliasTables::Find),
// once, and the walk goes on from symbol to symbol.
class AliasMapTable {
public:
  void UseTable(ir::SymbolTable& table) { map_.UseTable(table); }
  const ir::Symbol* find(ir::Symbol name) const { return map_.find(name); }
  bool contains(ir::Symbol name) const { return map_.find(name) != nullptr; }
  ir::Symbol& operator[](ir::Symbol name) { return map_[name]; }
  bool erase(ir::Symbol name) { return map_.erase(name); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  void clear() { map_.clear(); }
  std::size_t capacity() const { return map_.capacity(); }

private:
  SymbolMap<ir::Symbol> map_;
};

struct AliasTables {
  // A name that currently stands for another; the entries made since the last
  // label are forgotten at the next one. Walk it with Generator::WalkAliases.
  AliasMapTable AliasMap;
  // The names given an alias since the last label (a name may repeat).
  std::vector<ir::Symbol> AliasesSinceLabel;
  // Aliases a write must not forget.
  SparseSymbolSet PinnedAliases;
  // AliasMap read backwards: target -> names recorded as its aliases. Entries
  // can be stale (the alias was replaced or forgotten); readers check
  // AliasMap before acting on one.
  std::unordered_multimap<ir::Symbol, ir::Symbol> AliasSources;

  // The table whose symbols the entries hold; set before the first entry.
  void UseTable(ir::SymbolTable& table) {
    table_ = &table;
    AliasMap.UseTable(table);
    PinnedAliases.UseTable(table);
  }
  // The symbol of a name as the compilation has it, for AliasSources (which
  // may hold entries while AliasMap is empty): a text never interned is the
  // empty symbol, which no entry holds.
  ir::Symbol Known(std::string_view text) const { return table_->Find(text); }
  ir::Symbol Known(const ir::HashedName& name) const {
    return table_->Find(name.Text, static_cast<std::uint32_t>(name.Hash));
  }
  // The symbol a name composed for one lookup of AliasMap (an expansion's
  // local) is found under, or the empty one when AliasMap can hold no entry
  // for it (an empty table answers without looking the text up).
  ir::Symbol Find(std::string_view text) const { return AliasMap.empty() ? ir::Symbol() : table_->Find(text); }
  ir::Symbol Find(const ir::HashedName& name) const { return AliasMap.empty() ? ir::Symbol() : Known(name); }
  ir::Symbol Known(ir::Symbol name) const {
    return !name.IsSet() || name.Table() == table_ ? name : table_->Find(name.View());
  }
  // Makes `from` stand for `to`.
  void Bind(ir::Symbol from, ir::Symbol to) {
    AliasMap[from] = !to.IsSet() || to.Table() == table_ ? to : table_->Intern(to.View());
  }

  // Whether `name` is a temporary ("tmp_<n>"), asked without spelling the
  // text of one made by number.
  static bool IsTemporary(ir::Symbol name) {
    std::string_view stem;
    std::uint32_t number = 0;
    if (ir::SymbolTable::NumberedParts(name, stem, number)) return stem.starts_with("tmp_");
    return name.Text().starts_with("tmp_");
  }

  void Clear();

private:
  ir::SymbolTable* table_ = nullptr;
};

} // namespace tevko::irgen

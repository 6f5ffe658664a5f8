// The interner of one compilation: every distinct name gets one entry, made
// on first use and kept, unmoved, as long as the table lives. Whoever starts
// a compilation makes the table and hands it to the generator and the
// optimiser; every ProgramIR built with it holds it, so no record outlives
// the entries its names point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "ir/Symbol.h"

namespace tevko::ir {

class SymbolTable {
public:
  SymbolTable() = default;
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // The symbol of `text`: the entry made the first time this text was
  // interned, or a new one with the next id.
  Symbol Intern(std::string_view text);
  // The symbol of `text` if it was interned already, else the empty handle.
  Symbol Find(std::string_view text) const;
  // How many entries there are: every id is below this.
  std::uint32_t Size() const { return static_cast<std::uint32_t>(entries_.size()); }

private:
  // Doubles the index and places every entry again.
  void Grow();

  std::deque<Symbol::Entry> entries_;
  // The entries by their stored hash: open addressing with linear probing,
  // the size a power of two, at most half full.
  std::vector<const Symbol::Entry*> slots_;
};

} // namespace tevko::ir

// The symbols of one function's locals ("f.x") by the symbol of the name a
// read spells ("x"): a function reads each of its few names many times, and
// only the first read of each joins, hashes and looks up the local's text.
// A symbol found stays right (symbols are never removed). A local not
// interned yet is kept as absent with the table's size then, and looked up
// again only once the table has grown: it may have been interned since. The
// function and the table
// the symbols come from are part of the key: a read for another function or
// another compilation starts afresh, in O(1) (a generation stamp, not a walk
// over the slots).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir/DataType.h"
#include "ir/NameHash.h"
#include "ir/OperandTable.h"
#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

class LocalReadSymbols {
public:
  // What the function's reads of one name found: the local's symbol, and
  // the variable operand last made for it with its type (operand records
  // are made once per value and never freed, so one kept stays the record
  // the same value would be given). The local's and the read name's texts
  // hashed, for the tables keyed by text (compile-time constants), and
  // whether the local's name has two dots (the form the alias walk
  // follows), are worked out at their first use: most reads need none.
  struct Read {
    Read() = default;
    Read(ir::Symbol local, ir::Symbol name) : Local(local), Name(name) {}
    const ir::HashedName& LocalText() {
      if (!localText_) localText_.emplace(Local.View());
      return *localText_;
    }
    const ir::HashedName& NameText() {
      if (!nameText_) nameText_.emplace(Name.View());
      return *nameText_;
    }
    bool TwoDots() {
      if (!twoDots_) twoDots_ = std::count(Local.View().begin(), Local.View().end(), '.') >= 2;
      return *twoDots_;
    }
    ir::Symbol Local;
    ir::Symbol Name;
    ir::DataType Type = ir::DataType::UINT8;
    ir::VariablePtr Operand;
    // For an absent local: the table's size when it was looked for.
    std::uint32_t SymbolsSeen = 0;

  private:
    std::optional<ir::HashedName> localText_;
    std::optional<ir::HashedName> nameText_;
    std::optional<bool> twoDots_;
  };

  // The read of `function`'s local `name` in `symbols`, whose Local is
  // unset when the compilation has no symbol for the local; `name` is a
  // symbol of `symbols`. The read stays in place until the next call.
  Read* Find(const ir::SymbolTable& symbols, std::string_view function, ir::Symbol name) {
    if (&symbols == symbols_ && SameText(function, function_)) {
      const std::uint32_t id = name.Id();
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = SlotOf(id) & mask; slots_[i].Generation == generation_; i = (i + 1) & mask)
        if (slots_[i].Name == id) {
          Read& read = slots_[i].Found;
          if (read.Local.IsSet() || read.SymbolsSeen == symbols.Size()) return &read;
          return LookAgain(symbols, name, read);
        }
    }
    return FindFirst(symbols, function, name);
  }

private:
  struct Slot {
    std::uint32_t Name = 0;
    // The slot is filled when this is the table's generation.
    std::uint32_t Generation = 0;
    Read Found;
  };
  static constexpr std::size_t kFirstSlots = 32;

  // Whether two names are one: most function names are short, and a word
  // or two of each, overlapping, tell without a call.
  static bool SameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (b.size() != n) return false;
    if (n >= 8 && n <= 16)
      return ir::NameHash::Load8(a.data()) == ir::NameHash::Load8(b.data()) &&
             ir::NameHash::Load8(a.data() + n - 8) == ir::NameHash::Load8(b.data() + n - 8);
    if (n >= 4 && n < 8)
      return ir::NameHash::Load4(a.data()) == ir::NameHash::Load4(b.data()) &&
             ir::NameHash::Load4(a.data() + n - 4) == ir::NameHash::Load4(b.data() + n - 4);
    return a == b;
  }
  static std::size_t SlotOf(std::uint32_t id) {
    return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 32);
  }
  // A name not read yet (by this function in this table): looked up by text.
  Read* FindFirst(const ir::SymbolTable& symbols, std::string_view function, ir::Symbol name);
  // An absent local, looked for again in a table that has grown.
  Read* LookAgain(const ir::SymbolTable& symbols, ir::Symbol name, Read& read);
  ir::Symbol LocalOf(const ir::SymbolTable& symbols, ir::Symbol name) const;
  void Restart(const ir::SymbolTable& symbols, std::string_view function);
  void NextGeneration();
  Read* Add(ir::Symbol name, ir::Symbol local);
  Read* Place(std::uint32_t id, const Read& read);

  const ir::SymbolTable* symbols_ = nullptr;
  std::string function_;
  std::vector<Slot> slots_;
  std::uint32_t generation_ = 0;
  std::size_t size_ = 0;
};

} // namespace tevko::irgen

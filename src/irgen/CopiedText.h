// A name's text for the generator's tables still keyed by text, without
// asking a numbered name (a temporary) for it: asking spells it into the
// symbol table, which then keeps the text of every temporary the generator
// ever looked up.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

// A numbered name's text written from its stem and number into `room`;
// false for a name with text of its own (or a stem longer than the room).
inline bool WriteNumberedText(ir::Symbol name, char (&room)[ir::SymbolTable::kStemRoom + 10], std::size_t& length) {
  std::string_view stem;
  std::uint32_t number = 0;
  if (!ir::SymbolTable::NumberedParts(name, stem, number) || stem.size() > ir::SymbolTable::kStemRoom) return false;
  stem.copy(room, stem.size());
  length = static_cast<std::size_t>(std::to_chars(room + stem.size(), room + sizeof room, number).ptr - room);
  return true;
}

// The text copied into a string of its own.
inline std::string CopiedText(ir::Symbol name) {
  char room[ir::SymbolTable::kStemRoom + 10];
  std::size_t length = 0;
  if (WriteNumberedText(name, room, length)) return std::string(room, length);
  return name.Str();
}

// The text as a view, written here only for a numbered name. Lives on the
// stack for one look-up: neither copied nor moved, so the view stays valid.
class NameView {
public:
  explicit NameView(ir::Symbol name) {
    std::size_t length = 0;
    view_ = WriteNumberedText(name, room_, length) ? std::string_view(room_, length) : name.Text();
  }
  NameView(const NameView&) = delete;
  NameView& operator=(const NameView&) = delete;
  std::string_view View() const { return view_; }

private:
  char room_[ir::SymbolTable::kStemRoom + 10];
  std::string_view view_;
};

} // namespace tevko::irgen

// A name as an instruction keeps it: the symbol's entry in four bytes
// (AddressBook.h) instead of a pointer's eight, so that a compare-and-jump,
// a call or an array access fits the instruction slot (Instr.h). It reads
// as the Symbol it holds wherever one is asked for; the member visitors of
// instructions hand out that Symbol, so passes see names as they always do.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "ir/AddressBook.h"
#include "ir/Symbol.h"

namespace tevko::ir {

class PackedName {
  static_assert(sizeof(Symbol) == sizeof(const void*) && std::is_trivially_copyable_v<Symbol>,
                "a symbol is one pointer to its entry");
  static_assert(AddressBook::kRegionBytes == Symbol::kChunkBytes, "a region is one chunk of entries");

public:
  PackedName() = default;
  PackedName(const Symbol& symbol) // NOLINT: a name converts to its packed form
      : number_(AddressBook::NumberOf(std::bit_cast<const void*>(symbol))) {}

  Symbol Get() const { return std::bit_cast<Symbol>(AddressBook::AddressOf(number_)); }
  operator Symbol() const { return Get(); } // NOLINT: reads as the name it holds

  std::string_view Text() const { return Get().Text(); }
  std::string_view View() const { return Get().Text(); }
  std::string Str() const { return Get().Str(); }
  operator std::string_view() const { return Get().Text(); } // NOLINT: as Symbol
  std::uint32_t Id() const { return Get().Id(); }
  std::size_t Hash() const { return Get().Hash(); }
  bool empty() const { return Get().empty(); }
  bool IsSet() const { return number_ != 0; }
  SymbolTable* Table() const { return Get().Table(); }
  // The four bytes themselves: one table's equal names are one entry, so
  // the same bits.
  std::uint32_t Bits() const { return number_; }

  // Two names of one 32 KiB region are entries of one chunk, so of one
  // table, where different entries are different names: only names of
  // different regions need their entries read.
  friend bool operator==(const PackedName& a, const PackedName& b) {
    if (a.number_ == b.number_) return true;
    if (a.number_ != 0 && (a.number_ ^ b.number_) >> AddressBook::kPlaceBits == 0) return false;
    return a.Get() == b.Get();
  }
  friend bool operator==(const PackedName& a, const Symbol& b) { return a.Get() == b; }
  friend bool operator==(const PackedName& a, std::string_view b) { return a.Text() == b; }
  friend bool operator==(const PackedName& a, const std::string& b) { return a.Text() == b; }
  friend bool operator==(const PackedName& a, const char* b) { return a.Text() == b; }
  friend std::string operator+(std::string a, const PackedName& b) { return a.append(b.Text()); }
  friend std::string operator+(const PackedName& a, std::string_view b) { return a.Str().append(b); }
  friend std::string operator+(const PackedName& a, const char* b) { return a.Str().append(b); }
  friend std::ostream& operator<<(std::ostream& out, const PackedName& s) { return out << s.Text(); }

private:
  std::uint32_t number_ = 0;
};

// An optional name in four bytes: a number no entry has says "absent", so
// an absent name and the empty handle stay apart.
class PackedOptionalName {
public:
  PackedOptionalName() = default;
  PackedOptionalName(std::nullopt_t) {} // NOLINT: as std::optional
  PackedOptionalName(const Symbol& symbol) // NOLINT: as std::optional
      : number_(AddressBook::NumberOf(std::bit_cast<const void*>(symbol))) {}
  PackedOptionalName(const std::optional<Symbol>& name) // NOLINT: its packed form
      : number_(name ? AddressBook::NumberOf(std::bit_cast<const void*>(*name)) : kAbsent) {}

  std::optional<Symbol> Get() const {
    if (number_ == kAbsent) return std::nullopt;
    return std::bit_cast<Symbol>(AddressBook::AddressOf(number_));
  }
  operator std::optional<Symbol>() const { return Get(); } // NOLINT: reads as what it holds
  bool has_value() const { return number_ != kAbsent; }
  std::uint32_t Bits() const { return number_; }
  explicit operator bool() const { return has_value(); }
  Symbol operator*() const { return *Get(); }

  friend bool operator==(const PackedOptionalName& a, const PackedOptionalName& b) {
    return a.number_ == b.number_ || a.Get() == b.Get();
  }

private:
  static constexpr std::uint32_t kAbsent = AddressBook::kFirstUnused;
  std::uint32_t number_ = kAbsent;
};

} // namespace tevko::ir

template <>
struct std::hash<tevko::ir::PackedName> {
  std::size_t operator()(const tevko::ir::PackedName& s) const noexcept { return s.Hash(); }
};

// A name in the IR: a handle on one entry of the compilation's SymbolTable.
//
// The handle is one pointer, so records keep their size and copying a name
// costs nothing. Each entry holds a dense id (0, 1, 2, ... in order of first
// interning, so tables of the optimiser index plain vectors by it) and a
// 32-bit hash of the text; an entry with text adds the text's length, with
// the text itself right after it. The table an entry belongs to is found
// from the entry's address (entries sit in aligned chunks headed by their
// table), so that a name costs its text and twelve bytes, with no
// allocation of its own, and a program's hundreds of thousands of
// temporaries and labels, made by number, eight bytes each, their text
// spelt only when asked for. Two handles from one table are equal exactly
// when they are the same entry; handles from different tables (only tests
// make those) compare by text. The hash depends on the text alone, so equal
// names of any table hash alike.
//
// There is no conversion from text: a name is made by SymbolTable::Intern.
// The other way, a symbol reads as its text wherever text is asked for.
// The empty handle reads as the empty text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace tevko::ir {

class SymbolTable;

class Symbol {
public:
  Symbol() = default;

  // The text, held by the table as long as it lives.
  std::string_view Text() const {
    if (entry_ == nullptr) return {};
    if (entry_->IsNumbered()) [[unlikely]] return SpelledText(entry_);
    return static_cast<const Entry*>(entry_)->Text();
  }
  std::string_view View() const { return Text(); }
  // A copy of the text, for where a string is kept.
  std::string Str() const { return std::string(Text()); }
  // Reads as its text where text is asked for (maps keyed by text, messages).
  operator std::string_view() const { return Text(); } // NOLINT: a name reads as its text
  // The dense id within the table; the empty handle has none (asking is a bug).
  std::uint32_t Id() const { return entry_->Id & ~Head::kNumbered; }
  std::size_t Hash() const { return entry_ != nullptr ? entry_->Hash : EmptyHash(); }
  bool empty() const {
    return entry_ == nullptr || (!entry_->IsNumbered() && static_cast<const Entry*>(entry_)->Length == 0);
  }
  // Whether this is a handle on an entry (the empty handle is not).
  bool IsSet() const { return entry_ != nullptr; }
  // The table the entry belongs to, where names made from this one are
  // interned; null for the empty handle.
  SymbolTable* Table() const { return entry_ != nullptr ? OwnerOf(entry_) : nullptr; }

  friend bool operator==(const Symbol& a, const Symbol& b) {
    return a.entry_ == b.entry_ || DifferentTablesEqual(a, b);
  }
  friend bool operator==(const Symbol& a, std::string_view b) { return a.Text() == b; }
  friend bool operator==(const Symbol& a, const std::string& b) { return a.Text() == b; }
  friend bool operator==(const Symbol& a, const char* b) { return a.Text() == b; }
  friend std::string operator+(std::string a, const Symbol& b) { return a.append(b.Text()); }
  friend std::string operator+(const Symbol& a, std::string_view b) { return a.Str().append(b); }
  friend std::string operator+(const Symbol& a, const std::string& b) { return a.Str().append(b); }
  friend std::string operator+(const char* a, const Symbol& b) { return std::string(a).append(b.Text()); }
  friend std::string operator+(const Symbol& a, const char* b) { return a.Str().append(b); }
  friend std::ostream& operator<<(std::ostream& out, const Symbol& s) { return out << s.Text(); }

private:
  friend class SymbolTable;
  friend class PackedName;

  // What every entry holds. A numbered name (a stem and a number,
  // SymbolTable::Numbered), of which a program has hundreds of thousands,
  // is this alone: its id's top bit says so, and it sits at its number's
  // place in chunks kept for its family, whose header tells the family and
  // the first number. The table spells its text the first time it is asked
  // for (mostly never: the .mir writer spells the number itself).
  struct Head {
    std::uint32_t Id;
    std::uint32_t Hash;
    static constexpr std::uint32_t kNumbered = 1u << 31;
    bool IsNumbered() const { return (Id & kNumbered) != 0; }
  };
  // A name with its text: the text follows the entry, then a zero byte; the
  // next entry starts at the next multiple of the entry's alignment.
  struct Entry : Head {
    std::uint32_t Length;
    const char* Chars() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view Text() const { return std::string_view(Chars(), Length); }
  };
  // Entries live in chunks of this many bytes, aligned to their size, whose
  // first word is the owning table.
  static constexpr std::uintptr_t kChunkBytes = 32 * 1024;
  static SymbolTable* OwnerOf(const Head* entry) {
    const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(entry) & ~(kChunkBytes - 1);
    return *reinterpret_cast<SymbolTable* const*>(chunk);
  }

  explicit Symbol(const Head* entry) : entry_(entry) {}

  static std::uint32_t EmptyHash();
  // The text of a numbered entry, spelt by its table on first asking.
  static std::string_view SpelledText(const Head* entry);
  // Entries of one table are distinct texts; only across tables (or against
  // the empty handle) does the text decide.
  static bool DifferentTablesEqual(const Symbol& a, const Symbol& b) {
    if (a.entry_ != nullptr && b.entry_ != nullptr && OwnerOf(a.entry_) == OwnerOf(b.entry_)) return false;
    return a.Hash() == b.Hash() && a.Text() == b.Text();
  }

  const Head* entry_ = nullptr;
};

} // namespace tevko::ir

template <>
struct std::hash<tevko::ir::Symbol> {
  std::size_t operator()(const tevko::ir::Symbol& s) const noexcept { return s.Hash(); }
};

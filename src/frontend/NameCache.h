// The lexer's memory of the names it met last: a name of up to 16 bytes is
// kept as its bytes in two words beside its token type and symbol, so a name
// met again (a parameter, a type, a function called near where it is
// defined, a keyword) costs a multiply and two compares instead of a keyword
// test, hashing its text and probing the symbol table. A name the cache does
// not hold is classified and interned as usual and takes its slot, so each
// text still gets the one symbol the table gives it, in the order the table
// first sees the names; keywords are never interned.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "frontend/Token.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend {

// By length (up to 8): the low bytes of a word that hold that many bytes of
// a name.
inline constexpr std::array<std::uint64_t, 9> kNameByteMasks = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t length = 0; length < masks.size(); ++length)
    masks[length] = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
  return masks;
}();

// A name of up to 16 bytes as two words: its first eight bytes and the ones
// after them, each word first byte lowest and zero past the name. A name has
// no zero byte, so the two words tell every byte and the length: comparing
// two names is two compares, and no name packs to a zero head.
struct PackedName {
  std::uint64_t Head = 0;
  std::uint64_t Tail = 0;

  // The name text[begin, begin + length), 1 <= length <= 16, of a text of
  // `size` bytes, read without going past its end.
  [[gnu::always_inline]] static PackedName Of(const char* text, std::size_t begin, std::size_t size,
                                              std::size_t length) {
    if (std::endian::native == std::endian::little && begin + 16 <= size) return OfReadable(text + begin, length);
    // Near the end of the text, a byte at a time.
    PackedName packed;
    for (std::size_t i = 0; i < length; ++i) {
      std::uint64_t& word = i < 8 ? packed.Head : packed.Tail;
      word |= std::uint64_t(static_cast<unsigned char>(text[begin + i])) << (8 * (i % 8));
    }
    return packed;
  }

  // The same, where the sixteen bytes from `name` on are known to be inside
  // the text: a load and a mask a word, no bounds to test.
  [[gnu::always_inline]] static PackedName OfReadable(const char* name, std::size_t length) {
    if constexpr (std::endian::native != std::endian::little) {
      return Of(name, 0, length, length);
    } else {
      PackedName packed;
      std::memcpy(&packed.Head, name, 8);
      if (length <= 8) {
        packed.Head &= kNameByteMasks[length];
      } else {
        std::memcpy(&packed.Tail, name + 8, 8);
        packed.Tail &= kNameByteMasks[length - 8];
      }
      return packed;
    }
  }
};

// What a cached name is: its token type (Identifier or a keyword) and, for
// an identifier, its symbol (empty for a keyword).
struct CachedName {
  TokenType Type;
  ir::Symbol Name;
};

class NameCache {
  struct Slot;

public:
  NameCache() : slots_(std::make_unique<Slot[]>(kSlots)) {}

  // The cache as a scanning loop holds it: one pointer, which stays in a
  // register, where the cache itself would be read again after each store
  // into a token.
  class Reader {
  public:
    explicit Reader(Slot* slots) : slots_(slots) {}

    // The type and symbol of a name of up to 16 bytes, packed. On a miss,
    // `classify(name)` tells its token type (a keyword or Identifier), and an
    // identifier is interned in `symbols`.
    template <class Classify>
    [[gnu::always_inline]] CachedName Find(ir::SymbolTable& symbols, std::string_view name, PackedName packed,
                                           Classify&& classify) const {
      Slot& slot = slots_[Index(packed.Head, packed.Tail)];
      if (slot.Head == packed.Head && slot.Tail == packed.Tail) return {slot.Type, slot.Name};
      return Fill(slot, symbols, name, packed, classify);
    }

  private:
    Slot* slots_;
  };

  Reader Read() { return Reader(slots_.get()); }

  template <class Classify>
  [[gnu::always_inline]] CachedName Find(ir::SymbolTable& symbols, std::string_view name, PackedName packed,
                                         Classify&& classify) {
    return Read().Find(symbols, name, packed, classify);
  }

  // A name too long to keep: interned as usual. Out of line, as the miss is,
  // so that the lexer's loop keeps its state in registers.
  [[gnu::noinline]] static ir::Symbol InternLong(ir::SymbolTable& symbols, std::string_view name) {
    return symbols.Intern(name);
  }

private:
  // 1,024 slots of 32 bytes: 32 KB. Keywords take slots too, and with a
  // quarter of that a 0.4 MB module missed half as often again.
  static constexpr std::size_t kSlotBits = 10;
  static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;

  // An empty slot has a zero head, which no name has.
  struct Slot {
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    ir::Symbol Name;
    TokenType Type = TokenType::Identifier;
  };

  template <class Classify>
  [[gnu::noinline]] static CachedName Fill(Slot& slot, ir::SymbolTable& symbols, std::string_view name,
                                           PackedName packed, Classify& classify) {
    const TokenType type = classify(name);
    const ir::Symbol symbol = type == TokenType::Identifier ? symbols.Intern(name) : ir::Symbol();
    slot = Slot{packed.Head, packed.Tail, symbol, type};
    return {type, symbol};
  }

  static std::size_t Index(std::uint64_t head, std::uint64_t tail) {
    const std::uint64_t mixed = (head ^ (tail * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
  }

  std::unique_ptr<Slot[]> slots_;
};

} // namespace tevko::frontend

// The lexer's memory of the names it met last: a name of up to 16 bytes is
// kept as its bytes in two words beside its symbol, so a name met again (a
// parameter, a type, a function called near where it is defined) costs a
// multiply and three compares instead of hashing its text and probing the
// symbol table. A name the cache does not hold is interned as usual and
// takes its slot, so each text still gets the one symbol the table gives it,
// in the order the table first sees the names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "ir/SymbolTable.h"

namespace tevko::frontend {

// A name of up to 16 bytes as two words: its first eight bytes (first byte
// lowest, zero past the name) and, when it is longer, its last eight. With
// the length they tell every byte, so comparing two names is three compares.
struct PackedName {
  std::uint64_t Head = 0;
  std::uint64_t Tail = 0;

  // The name text[begin, begin + length), 1 <= length <= 16, of a text of
  // `size` bytes.
  [[gnu::always_inline]] static PackedName Of(const char* text, std::size_t begin, std::size_t size,
                                              std::size_t length) {
    PackedName packed;
    if (std::endian::native == std::endian::little && begin + 8 <= size) {
      std::memcpy(&packed.Head, text + begin, 8);
      // A shift pair keeps the low `length` bytes (all eight at 8 and up).
      if (length < 8) {
        const unsigned drop = static_cast<unsigned>(64 - 8 * length);
        packed.Head = packed.Head << drop >> drop;
      }
    } else {
      // Near the end of the text, a byte at a time, so as not to read past it.
      const std::size_t first = length < 8 ? length : 8;
      for (std::size_t i = 0; i < first; ++i)
        packed.Head |= std::uint64_t(static_cast<unsigned char>(text[begin + i])) << (8 * i);
    }
    // Overlapping the head: the bytes between are in one word or the other.
    if (length > 8) std::memcpy(&packed.Tail, text + begin + length - 8, 8);
    return packed;
  }
};

class NameCache {
public:
  NameCache() : slots_(std::make_unique<Slot[]>(kSlots)) {}

  // The symbol of a name of up to 16 bytes, packed, in `symbols`.
  [[gnu::always_inline]] ir::Symbol Intern(ir::SymbolTable& symbols, std::string_view name, PackedName packed) {
    const std::size_t length = name.size();
    Slot& slot = slots_[Index(packed.Head, packed.Tail, length)];
    if (slot.Head == packed.Head && slot.Tail == packed.Tail && slot.Length == length) return slot.Name;
    return Fill(slot, symbols, name, packed);
  }

  // A name too long to keep: interned as usual. Out of line, as the miss is,
  // so that the lexer's loop keeps its state in registers.
  [[gnu::noinline]] static ir::Symbol InternLong(ir::SymbolTable& symbols, std::string_view name) {
    return symbols.Intern(name);
  }

private:
  // 256 slots of 32 bytes: 8 KB, which stays in the fastest cache beside the
  // text and the tokens.
  static constexpr std::size_t kSlotBits = 8;
  static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;

  // An empty slot has length 0, which no name has.
  struct Slot {
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    ir::Symbol Name;
    std::uint32_t Length = 0;
  };

  [[gnu::noinline]] static ir::Symbol Fill(Slot& slot, ir::SymbolTable& symbols, std::string_view name,
                                            PackedName packed) {
    const ir::Symbol symbol = symbols.Intern(name);
    slot = Slot{packed.Head, packed.Tail, symbol, static_cast<std::uint32_t>(name.size())};
    return symbol;
  }

  static std::size_t Index(std::uint64_t head, std::uint64_t tail, std::size_t length) {
    const std::uint64_t mixed = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
  }

  std::unique_ptr<Slot[]> slots_;
};

} // namespace tevko::frontend

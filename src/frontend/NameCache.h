// The lexer's memory of the names it met last: a name of up to 16 bytes is
// kept as its bytes in two words beside its symbol, so a name met again (a
// parameter, a type, a function called near where it is defined) costs a
// multiply and three compares instead of hashing its text and probing the
// symbol table. A name the cache does not hold is interned as usual and
// takes its slot, so each text still gets the one symbol the table gives it,
// in the order the table first sees the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "ir/SymbolTable.h"

namespace tevko::frontend {

class NameCache {
public:
  NameCache() : slots_(std::make_unique<Slot[]>(kSlots)) {}

  // The symbol of the name text[begin, begin + length) in `symbols`; the
  // text has `size` bytes in all.
  [[gnu::always_inline]] ir::Symbol Intern(ir::SymbolTable& symbols, const char* text, std::size_t begin,
                                           std::size_t size, std::size_t length) {
    const std::string_view name(text + begin, length);
    if (length > 16) return symbols.Intern(name);
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (length > 8) {
      // Overlapping words: with the length they tell every byte.
      std::memcpy(&head, text + begin, 8);
      std::memcpy(&tail, text + begin + length - 8, 8);
    } else if (begin + 8 <= size) {
      std::memcpy(&head, text + begin, 8);
      if (length < 8) head &= (std::uint64_t(1) << (8 * length)) - 1;
    } else {
      // Near the end of the text: a byte at a time, so as not to read past it.
      std::memcpy(&head, text + begin, length);
    }
    Slot& slot = slots_[Index(head, tail, length)];
    if (slot.Head == head && slot.Tail == tail && slot.Length == length) return slot.Name;
    const ir::Symbol symbol = symbols.Intern(name);
    slot = Slot{head, tail, symbol, static_cast<std::uint32_t>(length)};
    return symbol;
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

  static std::size_t Index(std::uint64_t head, std::uint64_t tail, std::size_t length) {
    const std::uint64_t mixed = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
  }

  std::unique_ptr<Slot[]> slots_;
};

} // namespace tevko::frontend

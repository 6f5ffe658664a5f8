// A table from a pair of names of one SymbolTable to a name, keyed by the
// pair's dense ids: a lookup is a multiply and a probe, where a table keyed
// by the composed text would build and hash the text first. Open addressing
// with linear probing; the size is a power of two, at most half full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ir/Symbol.h"

namespace tevko::irgen {

class SymbolPairMap {
public:
  // The value entered for (a, b), both set: the empty handle when there is
  // none yet, to be set in place (a value once set stays set).
  ir::Symbol& operator()(ir::Symbol a, ir::Symbol b) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t key = KeyOf(a, b);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = SlotOf(key) & mask;
    for (; slots_[i].Value.IsSet(); i = (i + 1) & mask)
      if (slots_[i].Key == key) return slots_[i].Value;
    // The caller sets the value it is handed: the slot counts as filled.
    slots_[i].Key = key;
    ++size_;
    return slots_[i].Value;
  }

private:
  struct Slot {
    std::uint64_t Key = 0;
    ir::Symbol Value;
  };

  static std::uint64_t KeyOf(ir::Symbol a, ir::Symbol b) { return (std::uint64_t{a.Id()} << 32) | b.Id(); }
  // The high bits of the product see every bit of the key.
  static std::size_t SlotOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32);
  }
  void Place(std::uint64_t key, ir::Symbol value) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = SlotOf(key) & mask;
    while (slots_[i].Value.IsSet()) i = (i + 1) & mask;
    slots_[i] = Slot{key, value};
  }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.Value.IsSet()) Place(slot.Key, slot.Value);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

} // namespace tevko::irgen

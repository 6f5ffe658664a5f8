/*
 * Numbers the address regions in the thread's book. A probed hash table (Slots) finds the index of
 * a region already seen. A growing array (Regions) maps each index back to the region's base
 * address. A new region takes the next index, and the slot table is rebuilt at double size before
 * it can be more than half full.
 */
#include "ir/AddressBook.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tevko::ir {

namespace {
std::size_t SlotOf(std::uintptr_t region, std::uint32_t mask) {
  // A multiplicative hash of the region number (the address without its place bits), taken from
  // bit 40 up and masked to the slot count.
  return static_cast<std::size_t>(((region >> AddressBook::kPlaceBits) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}
} // namespace

std::uint32_t AddressBook::IndexOf(std::uintptr_t region) {
  State& s = state_;
  if (s.SlotMask != 0) {
    // Linear probing. A zero slot ends the search, because index 0 is never given out.
    for (std::size_t slot = SlotOf(region, s.SlotMask);; slot = (slot + 1) & s.SlotMask) {
      const std::uint32_t index = s.Slots[slot];
      if (index == 0) break;
      if (s.Regions[index] == region) {
        s.LastRegion = region;
        s.LastIndex = index;
        return index;
      }
    }
  }
  constexpr std::uint32_t kMaxRegions = kFirstUnused >> kPlaceBits;
  // An index shifted left by 15 must stay below kFirstUnused, so fewer than 0xFFFF0000 >> 15 =
  // 131070 regions are allowed.
  if (s.Count + 1 >= kMaxRegions) throw std::length_error("too many regions of named records");
  if (s.Count == 0) s.Count = 1;
  const std::uint32_t index = s.Count++;
  // The tables live as long as the thread, as the numbers do; they are
  // reached from the book, so leak checkers see them held.
  if (index >= s.Room) {
    // Regions starts with room for 64 entries and doubles after that.
    const std::uint32_t room = s.Room == 0 ? 64 : s.Room * 2;
    auto* regions = static_cast<std::uintptr_t*>(::operator new(room * sizeof(std::uintptr_t)));
    if (s.Regions != nullptr) std::memcpy(regions, s.Regions, s.Room * sizeof(std::uintptr_t));
    ::operator delete(s.Regions);
    s.Regions = regions;
    s.Room = room;
  }
  s.Regions[index] = region;
  // At most half the slots in use.
  if (index * 2 >= s.SlotMask + 1) {
    const std::uint32_t slots = s.SlotMask == 0 ? 128 : (s.SlotMask + 1) * 2;
    auto* table = static_cast<std::uint32_t*>(::operator new(slots * sizeof(std::uint32_t)));
    std::memset(table, 0, slots * sizeof(std::uint32_t));
    ::operator delete(s.Slots);
    s.Slots = table;
    s.SlotMask = slots - 1;
    for (std::uint32_t i = 1; i < index; ++i) {
      std::size_t slot = SlotOf(s.Regions[i], s.SlotMask);
      while (table[slot] != 0) slot = (slot + 1) & s.SlotMask;
      table[slot] = i;
    }
  }
  std::size_t slot = SlotOf(region, s.SlotMask);
  while (s.Slots[slot] != 0) slot = (slot + 1) & s.SlotMask;
  s.Slots[slot] = index;
  s.LastRegion = region;
  s.LastIndex = index;
  return index;
}

} // namespace tevko::ir

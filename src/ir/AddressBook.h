// Four-byte numbers for the addresses of long-lived records, so that a
// record referring to one (an instruction naming a label or a function)
// keeps a quarter of a word for it instead of a whole one.
//
// An address is split into its 32 KiB region and its place in the region;
// each region gets a number, in the order regions are first seen, and an
// address's number is the region's number and the place. Regions are only
// ever added, so a number stays valid for as long as the thread runs; the
// records themselves must outlive every number made of them, as the symbol
// table's entries outlive the IR that names them. Number 0 is the null
// address. Each thread has its own book (a program's IR is built, optimised
// and written by one thread), plain zeroed memory reached with no
// construction guard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevko::ir {

class AddressBook {
public:
  static constexpr unsigned kPlaceBits = 15;
  static constexpr std::uintptr_t kRegionBytes = std::uintptr_t{1} << kPlaceBits;
  // Numbers at or above this are never made (kept for their holders' own use).
  static constexpr std::uint32_t kFirstUnused = 0xFFFF0000u;

  static std::uint32_t NumberOf(const void* address) {
    if (address == nullptr) return 0;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t region = at & ~(kRegionBytes - 1);
    const State& s = state_;
    // Names made one after another share a region: most asks are the last one's.
    const std::uint32_t index = region == s.LastRegion ? s.LastIndex : IndexOf(region);
    return index << kPlaceBits | static_cast<std::uint32_t>(at - region);
  }

  static const void* AddressOf(std::uint32_t number) {
    if (number == 0) return nullptr;
    return reinterpret_cast<const void*>(state_.Regions[number >> kPlaceBits] + (number & (kRegionBytes - 1)));
  }

private:
  struct State {
    std::uintptr_t LastRegion; // the region last asked for, and its index
    std::uint32_t LastIndex;
    std::uint32_t Count;    // regions numbered; index 0 is none, so the first is 1
    std::uint32_t Room;     // room in Regions
    std::uint32_t SlotMask; // slot count minus one (0 before the first region)
    std::uintptr_t* Regions; // by index
    std::uint32_t* Slots;    // region indexes by the region's hash; 0 is empty
  };

  static constinit inline thread_local State state_{};

  // The index of `region`, numbered now if it is new; remembered as the last.
  static std::uint32_t IndexOf(std::uintptr_t region);
};

} // namespace tevko::ir

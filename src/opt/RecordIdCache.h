// The number a name table gave an operand's name, remembered by the
// operand record's address. The generator shares one record per variable
// and type within a function, so a walk meets the same few records again
// and again: a hit skips hashing and comparing the name. Exact while every
// record looked up stays alive, as in a walk over a body it does not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tevko::opt {

class RecordIdCache {
public:
  // The number for `record`, from `lookup()` on a miss.
  template <class Lookup>
  std::uint32_t Get(const void* record, Lookup&& lookup) {
    Entry& e = entries_[(reinterpret_cast<std::uintptr_t>(record) >> 4) & (kSlots - 1)];
    if (e.Record != record) e = Entry{record, lookup()};
    return e.Id;
  }

private:
  static constexpr std::size_t kSlots = 256;
  struct Entry {
    const void* Record = nullptr;
    std::uint32_t Id = 0;
  };
  std::array<Entry, kSlots> entries_{};
};

} // namespace tevko::opt

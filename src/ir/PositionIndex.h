// Finds a key's position in an insertion-ordered table whose entries the owner
// stores (OrderedMap, OrderedSet). Most tables hold a handful of keys, so up
// to kLinearLimit entries a lookup just scans them and nothing is allocated;
// past that an open-addressed table of (position, hash) pairs is built: eight
// bytes a slot, no copy of the key, no node per entry.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace tevko {

template <class K, class Hash = std::hash<K>>
class PositionIndex {
public:
  static constexpr std::size_t kLinearLimit = 8;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // The outcome of a lookup: where the key is (npos when absent) and, once the
  // table is hashed, the key's hash and the slot the probe stopped at (the
  // key's, or the empty one a new key takes), reused by Add and Remove.
  struct Probe {
    std::size_t pos = npos;
    std::uint32_t hash = 0;
    std::uint32_t slot = 0;
  };

  PositionIndex() = default;
  PositionIndex(const PositionIndex& other) : mask_(other.mask_) {
    if (other.slots_) {
      slots_ = std::make_unique<Slot[]>(mask_ + 1);
      std::memcpy(slots_.get(), other.slots_.get(), (mask_ + 1) * sizeof(Slot));
    }
  }
  PositionIndex(PositionIndex&& other) noexcept
      : slots_(std::move(other.slots_)), mask_(std::exchange(other.mask_, 0)) {}
  PositionIndex& operator=(const PositionIndex& other) {
    if (this != &other) *this = PositionIndex(other);
    return *this;
  }
  PositionIndex& operator=(PositionIndex&& other) noexcept {
    slots_ = std::move(other.slots_);
    mask_ = std::exchange(other.mask_, 0);
    return *this;
  }

  // `keyAt(i)` gives the key of entry i; `count` is the number of entries.
  template <class KeyAt>
  Probe Find(const K& key, std::size_t count, const KeyAt& keyAt) const {
    if (!slots_) return FindLinear(key, count, keyAt);
    return FindHashed(key, Spread(Hash{}(key)), keyAt);
  }
  // The same for a key `key` that compares equal with K, whose hash under
  // Hash (`keyHash`) the caller already has: a lookup of one name in several
  // tables hashes it once.
  template <class Key, class KeyAt>
  Probe Find(const Key& key, std::size_t keyHash, std::size_t count, const KeyAt& keyAt) const {
    if (!slots_) return FindLinear(key, count, keyAt);
    return FindHashed(key, Spread(keyHash), keyAt);
  }

  // Records the entry just appended at position count - 1, whose lookup gave `probe`.
  template <class KeyAt>
  void Add(const Probe& probe, std::size_t count, const KeyAt& keyAt) {
    if (!slots_) {
      if (count > kLinearLimit) Build(count, keyAt);
      return;
    }
    if (count * 4 > (mask_ + 1) * 3) {
      Grow();
      Place(probe.hash, count - 1);
      return;
    }
    slots_[probe.slot] = Slot{static_cast<std::uint32_t>(count), probe.hash};
  }

  // Forgets the entry at `probe.pos` (found by Find) and moves every later
  // position down by one, as the owner's storage does. Linear in the table.
  void Remove(const Probe& probe) {
    if (!slots_) return;
    auto pos1 = static_cast<std::uint32_t>(probe.pos + 1);
    std::size_t hole = probe.slot;
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    for (std::size_t next = (hole + 1) & mask_; slots_[next].pos1 != 0; next = (next + 1) & mask_) {
      std::size_t home = slots_[next].hash & mask_;
      bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = Slot{};
    for (std::size_t s = 0; s <= mask_; ++s)
      if (slots_[s].pos1 > pos1) --slots_[s].pos1;
  }

  void Clear() {
    slots_.reset();
    mask_ = 0;
  }

private:
  struct Slot {
    std::uint32_t pos1 = 0;  // position + 1; 0 marks an empty slot
    std::uint32_t hash = 0;
  };

  static std::uint32_t HashOf(const K& key) { return Spread(Hash{}(key)); }
  static std::uint32_t Spread(std::size_t hash) {
    // Multiplying spreads weak hashes (std::hash of an integer is the integer).
    std::uint64_t mixed = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(mixed >> 32);
  }

  template <class Key, class KeyAt>
  static Probe FindLinear(const Key& key, std::size_t count, const KeyAt& keyAt) {
    for (std::size_t i = 0; i < count; ++i)
      if (keyAt(i) == key) return {i, 0};
    return {};
  }
  template <class Key, class KeyAt>
  Probe FindHashed(const Key& key, std::uint32_t hash, const KeyAt& keyAt) const {
    for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.pos1 == 0) return {npos, hash, static_cast<std::uint32_t>(s)};
      if (slot.hash == hash && keyAt(slot.pos1 - 1) == key) return {slot.pos1 - 1, hash, static_cast<std::uint32_t>(s)};
    }
  }

  template <class KeyAt>
  void Build(std::size_t count, const KeyAt& keyAt) {
    Allocate(std::bit_ceil(count * 2));
    for (std::size_t i = 0; i < count; ++i) Place(HashOf(keyAt(i)), i);
  }

  void Grow() {
    std::unique_ptr<Slot[]> old = std::move(slots_);
    std::size_t oldSize = mask_ + 1;
    Allocate(oldSize * 2);
    for (std::size_t s = 0; s < oldSize; ++s)
      if (old[s].pos1 != 0) Place(old[s].hash, old[s].pos1 - 1);
  }

  void Allocate(std::size_t size) {
    slots_ = std::make_unique<Slot[]>(size);
    mask_ = size - 1;
  }

  void Place(std::uint32_t hash, std::size_t pos) {
    std::size_t s = hash & mask_;
    while (slots_[s].pos1 != 0) s = (s + 1) & mask_;
    slots_[s] = Slot{static_cast<std::uint32_t>(pos + 1), hash};
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;
};

} // namespace tevko

// Finds the value stored under a name by a view of the name: an open-addressed
// table of (hash, key view, value pointer) slots, so a lookup touches one slot
// and, on a hash match, the key's characters; no node per entry. The owner
// keeps the keys and values in place while they are indexed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "irgen/NameHash.h"

namespace tevko::irgen {

template <class V>
class NameIndex {
public:
  NameIndex() = default;
  NameIndex(NameIndex&& other) noexcept
      : slots_(std::move(other.slots_)), mask_(std::exchange(other.mask_, 0)), count_(std::exchange(other.count_, 0)) {}
  NameIndex& operator=(NameIndex&& other) noexcept {
    slots_ = std::move(other.slots_);
    mask_ = std::exchange(other.mask_, 0);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  std::size_t size() const { return count_; }

  V* find(std::string_view key) const { return count_ == 0 ? nullptr : Find(key, NameHash::Of(key)); }
  V* find(const HashedName& key) const { return count_ == 0 ? nullptr : Find(key.Text, key.Hash); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  bool contains(const HashedName& key) const { return find(key) != nullptr; }

  // `key` must not be present; its characters must stay in place until erased.
  void insert(std::string_view key, V* value) { insert(key, NameHash::Of(key), value); }
  // The same for a key whose NameHash the caller has: `hash` is NameHash::Of(key).
  void insert(std::string_view key, std::uint64_t hash, V* value) {
    if ((count_ + 1) * 2 > Capacity()) Grow();
    Place(Slot{hash, key.data(), key.size(), value});
    ++count_;
  }

  void erase(std::string_view key) {
    if (count_ != 0) Erase(key, NameHash::Of(key));
  }
  void erase(const HashedName& key) {
    if (count_ != 0) Erase(key.Text, key.Hash);
  }

  void clear() {
    slots_.reset();
    mask_ = 0;
    count_ = 0;
  }

  void reserve(std::size_t count) {
    while (count * 2 > Capacity()) Grow();
  }

private:
  struct Slot {
    std::uint64_t hash = 0;
    const char* data = nullptr;
    std::size_t size = 0;
    V* value = nullptr;  // null marks an empty slot
  };

  void Erase(std::string_view key, std::uint64_t hash) {
    std::size_t hole = hash & mask_;
    for (;; hole = (hole + 1) & mask_) {
      const Slot& slot = slots_[hole];
      if (slot.value == nullptr) return;
      if (slot.hash == hash && slot.size == key.size() && std::string_view(slot.data, slot.size) == key) break;
    }
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    for (std::size_t next = (hole + 1) & mask_; slots_[next].value != nullptr; next = (next + 1) & mask_) {
      const std::size_t home = slots_[next].hash & mask_;
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = Slot{};
    --count_;
  }

  std::size_t Capacity() const { return slots_ ? mask_ + 1 : 0; }

  V* Find(std::string_view key, std::uint64_t hash) const {
    for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.value == nullptr) return nullptr;
      if (slot.hash == hash && slot.size == key.size() && std::string_view(slot.data, slot.size) == key)
        return slot.value;
    }
  }

  void Grow() {
    const std::size_t oldSize = Capacity();
    std::unique_ptr<Slot[]> old = std::move(slots_);
    const std::size_t size = oldSize == 0 ? 16 : oldSize * 2;
    slots_ = std::make_unique<Slot[]>(size);
    mask_ = size - 1;
    for (std::size_t s = 0; s < oldSize; ++s)
      if (old[s].value != nullptr) Place(old[s]);
  }

  void Place(const Slot& slot) {
    std::size_t s = slot.hash & mask_;
    while (slots_[s].value != nullptr) s = (s + 1) & mask_;
    slots_[s] = slot;
  }

  std::unique_ptr<Slot[]> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

} // namespace tevko::irgen

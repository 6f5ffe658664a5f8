// A map from names to small numbers, for the passes that look names up once
// per operand: open addressing in one flat array, so a lookup in a long
// function costs one or two cache lines rather than a chain of nodes. The
// index keeps its own copy of each name, side by side, instead of pointing
// into instruction records scattered over the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "common/NameHash.h"

namespace tevko::opt {

class NameIndex {
public:
  static constexpr std::uint32_t kAbsent = static_cast<std::uint32_t>(-1);

  explicit NameIndex(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : names_(memory), slots_(memory) {}

  std::size_t size() const { return size_; }

  // Room for `names` names without growing on the way.
  void Reserve(std::size_t names) {
    std::size_t slots = 64;
    while (slots < 2 * names + 2) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
  }

  static std::size_t HashOf(std::string_view name) {
    return static_cast<std::size_t>(common::NameHash::Of(name));
  }

  // The value of `name`, or kAbsent. `hash` is HashOf(name), for a caller
  // that computed it while the text was at hand.
  std::uint32_t Find(std::string_view name) const { return Find(name, HashOf(name)); }
  std::uint32_t Find(std::string_view name, std::size_t hash) const {
    if (slots_.empty()) return kAbsent;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.Value == kAbsent) return kAbsent;
      if (s.Hash == hash && s.Name == name) return s.Value;
    }
  }

  // The value of `name`, after giving it `value` if it had none; the bool
  // says whether it was new.
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::uint32_t value) {
    return Insert(name, HashOf(name), value);
  }
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::size_t hash, std::uint32_t value) {
    return Insert(name, hash, value, nullptr);
  }
  // The same, also giving the index's own copy of the name in `kept`: it
  // lasts as long as the index, whatever becomes of the text passed in.
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::uint32_t value, std::string_view* kept) {
    return Insert(name, HashOf(name), value, kept);
  }
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::size_t hash, std::uint32_t value,
                                        std::string_view* kept) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.Value == kAbsent) {
        s = Slot{hash, Keep(name), value};
        ++size_;
        if (kept != nullptr) *kept = s.Name;
        return {value, true};
      }
      if (s.Hash == hash && s.Name == name) {
        if (kept != nullptr) *kept = s.Name;
        return {s.Value, false};
      }
    }
  }

  // Sets the value of `name`, adding it when new.
  void Assign(std::string_view name, std::uint32_t value) { Assign(name, HashOf(name), value); }
  void Assign(std::string_view name, std::size_t hash, std::uint32_t value) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.Value == kAbsent) {
        s = Slot{hash, Keep(name), value};
        ++size_;
        return;
      }
      if (s.Hash == hash && s.Name == name) {
        s.Value = value;
        return;
      }
    }
  }

private:
  struct Slot {
    std::size_t Hash = 0;
    std::string_view Name;
    std::uint32_t Value = kAbsent;
  };

  std::string_view Keep(std::string_view name) {
    if (name.empty()) return {};
    char* copy = static_cast<char*>(names_.allocate(name.size(), 1));
    std::memcpy(copy, name.data(), name.size());
    return {copy, name.size()};
  }

  void Grow() { Rehash(slots_.empty() ? 16 : slots_.size() * 2); }

  void Rehash(std::size_t slots) {
    std::pmr::vector<Slot> old(slots_.get_allocator());
    old.swap(slots_);
    slots_.assign(slots, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.Value == kAbsent) continue;
      std::size_t i = s.Hash & mask_;
      while (slots_[i].Value != kAbsent) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::pmr::monotonic_buffer_resource names_;
  std::pmr::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

} // namespace tevko::opt

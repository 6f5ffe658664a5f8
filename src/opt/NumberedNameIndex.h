// A NameIndex for names the generator numbers ("tmp_<n>", "L_<n>"): the
// numbers a long function uses lie in a narrow, nearly increasing range, so
// such a name is looked up in a direct table by its number, with no hash,
// no probe and no copy of the text. Other names, and numbers far outside
// the range, go through the hash table. A name always takes the same way:
// the range starts at the first number inserted and never moves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "opt/NameIndex.h"

namespace tevko::opt {

class NumberedNameIndex {
public:
  static constexpr std::uint32_t kAbsent = NameIndex::kAbsent;

  // Names are `prefix` and a decimal number without leading zero; the
  // direct table covers `range` numbers from the first one inserted. A
  // short range goes without: a small hash table stays in the cache, and
  // hashing a short name costs less than reading its number.
  NumberedNameIndex(std::string_view prefix, std::size_t range, std::pmr::memory_resource* memory)
      : prefix_(prefix), range_(range >= kDirectFrom ? static_cast<std::int64_t>(range) : 0), byNumber_(memory),
        others_(memory) {}

  std::uint32_t Find(std::string_view name) const { return Find(KeyOf(name)); }

  // A name read ahead of its lookup: its number, taken while the text is
  // at hand, spares a later lookup the trip back to the text (which it
  // needs only for a name that goes through the hash table).
  struct Key {
    std::int64_t Number = -1;
    std::string_view Name;
  };
  Key KeyOf(std::string_view name) const { return {NumberOf(name), name}; }
  std::uint32_t Find(const Key& key) const {
    if (const std::int64_t at = Offset(key.Number); at >= 0)
      return static_cast<std::size_t>(at) < byNumber_.size() ? byNumber_[static_cast<std::size_t>(at)] : kAbsent;
    return others_.Find(key.Name);
  }

  // The value of `name`, after giving it `value` if it had none; the bool
  // says whether it was new.
  std::pair<std::uint32_t, bool> Insert(std::string_view name, std::uint32_t value) {
    if (std::uint32_t* slot = Slot(name)) {
      if (*slot != kAbsent) return {*slot, false};
      *slot = value;
      return {value, true};
    }
    return others_.Insert(name, value);
  }

  // Sets the value of `name`, adding it when new.
  void Assign(std::string_view name, std::uint32_t value) {
    if (std::uint32_t* slot = Slot(name)) *slot = value;
    else others_.Assign(name, value);
  }

private:
  static constexpr std::size_t kDirectFrom = 4096;

  // The number in `name`, or -1 for a name of another shape (or for every
  // name, without a direct table).
  std::int64_t NumberOf(std::string_view name) const {
    if (range_ == 0) return -1;
    // Byte by byte: the prefix is a few characters, and a library compare
    // per lookup costs more than the lookup.
    const std::size_t p = prefix_.size();
    const std::size_t size = name.size();
    if (size <= p || size > p + 10) return -1;
    const char* text = name.data();
    for (std::size_t k = 0; k < p; ++k)
      if (text[k] != prefix_[k]) return -1;
    if (text[p] == '0' && size > p + 1) return -1;
    std::int64_t n = 0;
    for (std::size_t k = p; k < size; ++k) {
      const unsigned digit = static_cast<unsigned char>(text[k]) - static_cast<unsigned>('0');
      if (digit > 9) return -1;
      n = n * 10 + digit;
    }
    return n;
  }

  // Position in the direct table of the name numbered n (-1 for a name
  // of another shape), or -1 when the name goes through the hash.
  std::int64_t Offset(std::int64_t n) const {
    if (n < 0 || first_ < 0) return -1;
    const std::int64_t at = n - first_;
    return at >= 0 && at < range_ ? at : -1;
  }

  std::uint32_t* Slot(std::string_view name) {
    const std::int64_t n = NumberOf(name);
    if (n < 0) return nullptr;
    if (first_ < 0) first_ = n;
    const std::int64_t at = n - first_;
    if (at < 0 || at >= range_) return nullptr;
    const auto k = static_cast<std::size_t>(at);
    // Numbers mostly come in increasing order: the table grows by halves
    // at least, not by one entry per new name. Entries past the last name
    // read as absent, as beyond the table.
    if (k >= byNumber_.size())
      byNumber_.resize(std::min(std::max(k + 1, byNumber_.size() + byNumber_.size() / 2 + 64),
                                static_cast<std::size_t>(range_)),
                       kAbsent);
    return &byNumber_[k];
  }

  std::string_view prefix_;
  std::int64_t range_;
  std::int64_t first_ = -1;
  std::pmr::vector<std::uint32_t> byNumber_;
  NameIndex others_;
};

} // namespace tevko::opt

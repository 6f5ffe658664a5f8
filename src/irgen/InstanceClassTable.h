// The class of the instance each name holds (a NameTable), and a filter
// that tells, without a lookup per candidate, that no entry's name ends with
// a given text. A read of `x` resolves to `x` itself or to `x` behind some
// scope (a module prefix, a function, an expansion); when no name of the
// table ends with `x`, the read cannot name an instance, and asking what it
// resolves to is work for nothing. The filter keeps the last one to four
// characters of every name entered, as bits; a name erased keeps its bits,
// so the filter may say "maybe" for nothing, never "no" for something.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "irgen/NameTable.h"

namespace tevko::irgen {

class InstanceClassTable : public NameTable<std::string> {
  using Base = NameTable<std::string>;

public:
  std::string& operator[](const std::string& key) {
    NoteTails(key);
    return Base::operator[](key);
  }
  bool insert(const std::string& key, std::string value) {
    NoteTails(key);
    return Base::insert(key, std::move(value));
  }

  // False when no name ever entered ends with `text`.
  bool MayHaveNameEndingWith(std::string_view text) const {
    if (text.empty()) return !empty();
    return Has(Tail(text, text.size() < kTail ? text.size() : kTail));
  }

private:
  static constexpr std::size_t kTail = 4;
  static constexpr std::size_t kBits = std::size_t{1} << 14;

  // The last `length` characters of `text` and the length, as one number.
  static std::uint64_t Tail(std::string_view text, std::size_t length) {
    std::uint64_t packed = length;
    for (std::size_t i = text.size() - length; i < text.size(); ++i)
      packed = (packed << 8) | static_cast<unsigned char>(text[i]);
    return packed;
  }
  static std::size_t Bit(std::uint64_t tail) { return static_cast<std::size_t>((tail * 0x9E3779B97F4A7C15ull) >> 50); }
  bool Has(std::uint64_t tail) const {
    const std::size_t bit = Bit(tail);
    return (bits_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  void NoteTails(std::string_view key) {
    for (std::size_t length = 1; length <= kTail && length <= key.size(); ++length) {
      const std::size_t bit = Bit(Tail(key, length));
      bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }

  std::array<std::uint64_t, kBits / 64> bits_{};
};

} // namespace tevko::irgen

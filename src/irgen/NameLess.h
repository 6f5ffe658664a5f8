// The order of names in the sorted name tables: std::string's order (bytes
// compared as unsigned, a prefix before the longer name), computed inline
// eight bytes at a time. Qualified names share long heads ("f.x", "f.y",
// "__inl_f_1.a"), which the library's compare walks through a call per
// comparison.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tevko::irgen {

struct NameLess {
  using is_transparent = void;

  bool operator()(std::string_view a, std::string_view b) const {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      // The first differing byte decides: in big-endian order it is the most
      // significant one.
      if (x != y) return ToBigEndian(x) < ToBigEndian(y);
    }
    for (; i < common; ++i)
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
  }

private:
  static std::uint64_t ToBigEndian(std::uint64_t x) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(x);
    return x;
  }
};

} // namespace tevko::irgen

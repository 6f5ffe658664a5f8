// The hash of a name for the generator's tables. Names are short identifiers
// and dotted paths, hashed millions of times per compilation: eight bytes at
// a time with one multiply each, inlined, instead of the library's byte hash
// behind a call. Nothing observable depends on the hash: every table that is
// iterated keeps its own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tevko::irgen {

struct NameHash {
  using is_transparent = void;

  static std::uint64_t Of(std::string_view name) {
    const char* p = name.data();
    std::size_t n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
    while (n >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h = Mix(h ^ word);
      p += 8;
      n -= 8;
    }
    if (n > 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, n);
      h = Mix(h ^ word);
    }
    return h ^ (h >> 32);
  }

  std::size_t operator()(std::string_view name) const { return static_cast<std::size_t>(Of(name)); }
  std::size_t operator()(const std::string& name) const { return static_cast<std::size_t>(Of(name)); }

private:
  static std::uint64_t Mix(std::uint64_t x) {
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
  }
};

} // namespace tevko::irgen

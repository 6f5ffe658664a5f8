// The hash of a name for the compiler's tables. Names are short identifiers
// and dotted paths, hashed millions of times per compilation: eight bytes at
// a time with one multiply each, inlined, instead of the library's byte hash
// behind a call. Nothing observable may depend on it: every table that is
// iterated keeps its own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace tevko::ir {

struct NameHash {
  using is_transparent = void;

  static std::uint64_t Of(std::string_view name) {
    const char* p = name.data();
    const std::size_t size = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (size * 0xFF51AFD7ED558CCDull);
    if (size >= 8) {
      std::size_t n = size;
      for (; n > 8; n -= 8, p += 8) h = Mix(h ^ Load8(p));
      // The last eight bytes, overlapping the words already mixed.
      return Finish(Mix(h ^ Load8(name.data() + size - 8)));
    }
    std::uint64_t word = 0;
    if (size >= 4) {
      word = (static_cast<std::uint64_t>(Load4(p)) << 32) | Load4(p + size - 4);
    } else if (size > 0) {
      word = (static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
             (static_cast<std::uint64_t>(static_cast<unsigned char>(p[size / 2])) << 8) |
             static_cast<unsigned char>(p[size - 1]);
    }
    return Finish(Mix(h ^ word));
  }

  std::size_t operator()(std::string_view name) const { return static_cast<std::size_t>(Of(name)); }
  std::size_t operator()(const std::string& name) const { return static_cast<std::size_t>(Of(name)); }
  // Any other handle that reads as a name (an IR symbol): hashed as its text.
  template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::string> &&
             !std::is_same_v<T, std::string_view>)
  std::size_t operator()(const T& name) const {
    return static_cast<std::size_t>(Of(std::string_view(name)));
  }

  // Eight and four bytes of a name, wherever they sit (the symbol table
  // compares short names with them too).
  static std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
  static std::uint32_t Load4(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
  }

private:
  static std::uint64_t Mix(std::uint64_t x) {
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
  }
  // Tables take a slot from the low bits. A name of eight bytes or fewer is one
  // multiply, whose low bits see only the low bits of the word: "tmp_1234" and
  // "tmp_1235" would share a slot run. One more multiply and a fold bring the
  // high bits, which see every byte, down to the low ones.
  static std::uint64_t Finish(std::uint64_t x) {
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 32);
  }
};

// A name with its NameHash, computed once for a lookup in several tables
// (NameIndex, NameTable, OrderedMap with NameHash): the tables take it in
// place of the name and hash nothing themselves.
struct HashedName {
  // Tables check it: a hash from another function would find nothing.
  using Hasher = NameHash;
  explicit HashedName(std::string_view text) : Text(text), Hash(NameHash::Of(text)) {}
  std::string_view Text;
  std::uint64_t Hash;
};

} // namespace tevko::ir

// Byte and code point classes the lexer's scanners share.
#pragma once

namespace tevko::frontend::lexchars {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool IsAsciiLetter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
constexpr bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char32_t c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline int HexValue(char32_t c) { return c <= '9' ? int(c - '0') : int((c | 0x20) - 'a' + 10); }

// Width of a code point in UTF-16 code units: columns count those.
inline int Units(char32_t cp) { return cp > 0xFFFF ? 2 : 1; }

} // namespace tevko::frontend::lexchars

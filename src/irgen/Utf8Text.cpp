/*
 * Decodes UTF-8 text into code points, counts characters by their lead bytes, encodes one code
 * point through common::AppendUtf8, and indexes a text by character, Python-style, by decoding it
 * whole first.
 */
#include "irgen/Utf8Text.h"

#include "common/Utf8.h"

namespace tevko::irgen {

std::vector<std::int32_t> CodePoints(std::string_view text) {
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The lead byte keeps 0x3F >> (length - 1) of its bits: for é (C3 A9) that is 0x03, then (0x03
    // << 6) | 0x29 gives 0xE9.
    std::int32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

std::int32_t CharacterCount(std::string_view text) {
  // Every byte that does not continue a sequence starts a character.
  std::int32_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Utf8Of(std::int32_t cp) {
  std::string out;
  common::AppendUtf8(out, static_cast<char32_t>(cp));
  return out;
}

std::optional<std::int32_t> CharacterAt(std::string_view text, std::int64_t index) {
  const std::vector<std::int32_t> characters = CodePoints(text);
  const auto n = static_cast<std::int64_t>(characters.size());
  // A negative index counts from the end: -1 in a three-character text becomes 2.
  if (index < 0) index += n;
  if (index < 0 || index >= n) return std::nullopt;
  return characters[static_cast<std::size_t>(index)];
}

} // namespace tevko::irgen

/*
 * Decodes possibly malformed UTF-8 one code point at a time and rewrites it for display in
 * messages and source excerpts. Map drives each rewrite: it walks the text with DecodeAt and lets
 * a rule for each caller replace a character. Otherwise it copies the original bytes, or writes
 * U+FFFD for a malformed byte. Echo, Safe and ExcerptLine differ only in that rule and in whether
 * the length is capped.
 */
#include "common/MessageText.h"

#include <cstdint>

#include "common/Utf8.h"

namespace tevko::common {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point of possibly malformed UTF-8 at text[at]; a malformed byte
// reads as U+FFFD of length 1.
char32_t DecodeAt(std::string_view text, std::size_t at, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char b0 = byte(0);
  length = 1;
  if (b0 < 0x80) return b0;
  // Lead bytes 0x80 to 0xC1 give no length, so they read as one malformed byte.
  std::size_t need = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the text also becomes U+FFFD of length 1, so the next byte is
  // decoded afresh.
  if (need == 0 || at + need > text.size()) return kReplacement;
  char32_t cp = b0 & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < need; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return kReplacement;
    cp = cp << 6 | (byte(k) & 0x3F);
  }
  // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, which is below 0x800, and
  // becomes U+FFFD.
  if ((need == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (need == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return kReplacement;
  length = need;
  return cp;
}

void AppendCode(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "U+";
  // Uses at least four hex digits: 0x1B gives "U+001B" and 0x1F600 gives "U+1F600".
  int digits = cp > 0xFFFF ? (cp > 0xFFFFF ? 6 : 5) : 4;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Copies text, turning each character that is not printable into `shown`'s
// result; stops after `limit` characters and adds "..." when text goes on.
template <class Shown>
std::string Map(std::string_view text, std::size_t limit, Shown shown) {
  std::string out;
  out.reserve(text.size() < 256 ? text.size() : 256);
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Checked before decoding, so "..." appears only when characters remain past the limit.
    if (count == limit) {
      out += "...";
      break;
    }
    std::size_t length = 0;
    char32_t cp = DecodeAt(text, at, length);
    if (!shown(out, cp)) {
      // Writing U+FFFD instead of the stray byte keeps the output valid UTF-8.
      if (cp == kReplacement && length == 1) AppendUtf8(out, kReplacement);
      else out.append(text.substr(at, length));
    }
    at += length;
    ++count;
  }
  return out;
}

} // namespace

bool MessageText::IsPrintable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp == 0x2028 || cp == 0x2029) return false;                   // line, paragraph separator
  if (cp == 0x200E || cp == 0x200F || cp == 0x061C) return false;   // direction marks
  if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return false;
  return true;
}

std::string MessageText::Character(char32_t cp) {
  std::string out;
  if (IsPrintable(cp)) {
    out += '\'';
    AppendUtf8(out, cp);
    out += '\'';
  } else {
    AppendCode(out, cp);
  }
  return out;
}

std::string MessageText::Echo(std::string_view text) {
  return Map(text, kMaxEcho, [](std::string& out, char32_t cp) {
    if (IsPrintable(cp)) return false;
    AppendCode(out, cp);
    return true;
  });
}

std::string MessageText::Safe(std::string_view text) {
  return Map(text, std::string_view::npos, [](std::string& out, char32_t cp) {
    if (IsPrintable(cp) || cp == '\n' || cp == '\t') return false;
    AppendCode(out, cp);
    return true;
  });
}

std::string MessageText::ExcerptLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return Map(line, std::string_view::npos, [](std::string& out, char32_t cp) {
    if (cp == '\t') return false;
    // C0 controls map to their pictures by offset: NUL becomes U+2400 and ESC becomes U+241B.
    if (cp < 0x20) AppendUtf8(out, 0x2400 + cp);
    else if (cp == 0x7F) AppendUtf8(out, 0x2421);
    else if (cp >= 0x80 && cp <= 0x9F) AppendUtf8(out, kReplacement);
    else return false;
    return true;
  });
}

std::size_t MessageText::CharacterAt(std::string_view text, std::size_t at, int& columns) {
  std::size_t length = 0;
  // Code points above U+FFFF take two UTF-16 units and so two columns; a malformed byte counts as
  // one.
  columns = DecodeAt(text, at, length) > 0xFFFF ? 2 : 1;
  return length;
}

} // namespace tevko::common

// Source text as it may appear in a message or an excerpt: a terminal must
// never receive the program's control characters (a NUL would end the line
// early, an escape sequence would restyle or rewrite the screen), and a
// message must never echo a million-character literal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tevko::common {

struct MessageText {
  // Longest piece of source text a message echoes.
  static constexpr std::size_t kMaxEcho = 80;

  // Whether a code point is shown as itself: not a control character (C0,
  // DEL, C1), a line or paragraph separator, or a bidirectional control.
  static bool IsPrintable(char32_t cp);

  // A character named in a message: "'x'" (quoted) when printable, else its
  // code, "U+0000" (unquoted).
  static std::string Character(char32_t cp);

  // Source text echoed inside a message: characters that are not printable
  // appear as their codes, and text longer than kMaxEcho characters is cut
  // there and ends in "...".
  static std::string Echo(std::string_view text);

  // A whole message or path for the header line: characters that are not
  // printable appear as their codes; line breaks and tabs stay.
  static std::string Safe(std::string_view text);

  // One source line for the excerpt under a diagnostic: tabs stay, a final
  // carriage return is dropped, and every other control character becomes
  // its one-column picture (U+2400 block, U+FFFD for C1), so the caret line
  // stays aligned.
  static std::string ExcerptLine(std::string_view line);

  // The byte length of the character at text[at] as ExcerptLine reads it (a
  // malformed byte is one character), and the columns it takes in a source
  // position: its UTF-16 code units.
  static std::size_t CharacterAt(std::string_view text, std::size_t at, int& columns);
};

} // namespace tevko::common

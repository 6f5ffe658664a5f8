/*
 * Finds the 1-based column of the first whole-word occurrence of a name on a line, falling back to
 * column 1.
 */
#include "common/WordColumn.h"

#include <cstddef>

namespace tevko::common {

int WordColumn(std::string_view text, std::string_view name) {
  auto isWordChar = [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  // Searching again from at + 1 tries every later hit. Bytes from 0x80 up count as word
  // characters. In "ba = a", "a" at 1 follows "b" and is skipped, so the hit at 5 gives column 6.
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !isWordChar(text[at - 1])) && (end == text.size() || !isWordChar(text[end])))
      return static_cast<int>(at) + 1;
  }
  return 1;
}

} // namespace tevko::common

#include "common/LineTable.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace tevko::common {

LineTable::LineTable(std::string_view text) : text_(text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a source file of 4 GiB or more");
  // Sized from the count of "\n" first, so a large file's table is allocated
  // once. (Lines ended by a lone "\r" only make it grow a little.)
  std::size_t breaks = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p != end; ++p, ++breaks) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
  }
  starts_.reserve(breaks + 2);
  starts_.push_back(0);
  if (text.find('\r') == std::string_view::npos) {
    // Only line feeds end lines: let memchr find them.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string_view::npos;)
      starts_.push_back(static_cast<std::uint32_t>(++at));
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\n' && c != '\r') continue;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  // Text after the last break is a line of its own.
  if (starts_.back() < text.size()) starts_.push_back(static_cast<std::uint32_t>(text.size()));
}

std::vector<std::string_view> LineTable::Views() const {
  std::vector<std::string_view> lines;
  lines.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) lines.push_back((*this)[i]);
  return lines;
}

} // namespace tevko::common

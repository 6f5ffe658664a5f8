// The lines of one source text, as the offsets where they start: four bytes a
// line instead of a sixteen-byte view each, which for a large program is a
// good part of the memory the compiler holds for the whole compilation. A line
// is read as a view into the text without its line break; "\n", "\r\n" and a
// lone "\r" each end a line, and text after the last break is one more line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tevko::common {

class LineTable {
public:
  LineTable() = default;
  // `text` must outlive the table and stay where it is.
  explicit LineTable(std::string_view text);
  // A table of a temporary text would read freed memory.
  template <class T, class = std::enable_if_t<std::is_same_v<T, std::string>>>
  explicit LineTable(T&& text) = delete;

  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  bool empty() const { return size() == 0; }
  // Line `i` (from 0), without its line break.
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t begin = starts_[i];
    std::uint32_t end = starts_[i + 1];
    // The next line starts after this one's break, if it has one.
    if (end > begin && text_[end - 1] == '\n') {
      --end;
      if (end > begin && text_[end - 1] == '\r') --end;
    } else if (end > begin && text_[end - 1] == '\r') {
      --end;
    }
    return text_.substr(begin, end - begin);
  }
  // Every line as a view, for callers that keep a list of them.
  std::vector<std::string_view> Views() const;

private:
  std::string_view text_;
  // Where each line starts, then where the text after the last line starts.
  std::vector<std::uint32_t> starts_;
};

} // namespace tevko::common

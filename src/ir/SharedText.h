// An immutable text that records share instead of copying.
//
// A handle is a pointer to characters and their count, so a copy is a copy
// of two words and many handles can show different parts of one text: a
// generator keeps a line's text once and gives each of its line markers a
// view of it. Characters a handle is made from are copied into the thread's
// payload store (PayloadStore.h), where they stay until the compile ends;
// the handle is trivially copyable, so records holding one are too. Handles
// compare and hash by the characters they show, like strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tevko::ir {

class SharedText {
public:
  SharedText() = default;
  // A new text holding a copy of `text`.
  SharedText(std::string_view text); // NOLINT: reads like the string it copies
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {} // NOLINT: as above
  SharedText(const char* text) : SharedText(std::string_view(text)) {}        // NOLINT: as above

  // A new text holding the parts one after another.
  static SharedText Join(std::span<const std::string_view> parts);

  // `size` characters from `offset` of what this handle shows, of the same
  // characters; the range is clamped to what there is.
  SharedText Slice(std::size_t offset, std::size_t size) const;

  std::string_view View() const { return {data_, size_}; }
  operator std::string_view() const { return View(); } // NOLINT: readers take it as a view
  std::string Str() const { return std::string(View()); }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.View() == b.View(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.View() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.View() == b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + std::string(b.View()); }
  friend std::string operator+(const SharedText& a, const std::string& b) { return std::string(a.View()) + b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.View(); }

private:
  SharedText(const char* data, std::uint32_t size) : data_(data), size_(size) {}

  const char* data_ = ""; // never null, so that data() always reads as a text
  std::uint32_t size_ = 0;
};

} // namespace tevko::ir

template <>
struct std::hash<tevko::ir::SharedText> {
  std::size_t operator()(const tevko::ir::SharedText& t) const noexcept {
    return std::hash<std::string_view>{}(t.View());
  }
};

// An immutable text that records share instead of copying.
//
// A handle is the four-byte reference (PayloadStore.h) of the text's count,
// which its characters follow, so a copy is a copy of four bytes and a line
// marker holding two texts fits the instruction slot (Instr.h). A generator keeps a line's text
// once and gives every marker of that line the same handle. Characters a
// handle is made from are copied into the thread's payload store
// (PayloadStore.h), where they stay until the compile ends; the handle is
// trivially copyable, so records holding one are too. Handles compare and
// hash by the characters they show, like strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "ir/PayloadStore.h"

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

  // A new text of `size` characters from `offset` of this one; the range is
  // clamped to what there is. The whole text is this handle again.
  SharedText Slice(std::size_t offset, std::size_t size) const;

  std::string_view View() const {
    if (ref_ == 0) return {kEmpty + sizeof(std::uint32_t), 0};
    const char* counted = static_cast<const char*>(PayloadStore::At(ref_));
    std::uint32_t count;
    std::memcpy(&count, counted, sizeof count);
    return {counted + sizeof count, count};
  }
  operator std::string_view() const { return View(); } // NOLINT: readers take it as a view
  std::string Str() const { return std::string(View()); }
  const char* data() const { return View().data(); }
  std::size_t size() const { return View().size(); }
  bool empty() const { return ref_ == 0; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.ref_ == b.ref_ || a.View() == b.View();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.View() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.View() == b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + std::string(b.View()); }
  friend std::string operator+(const SharedText& a, const std::string& b) { return std::string(a.View()) + b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.View(); }

private:
  // The characters of the empty text, which has no payload (reference 0),
  // so that data() always reads as a text.
  static constexpr char kEmpty[2 * sizeof(std::uint32_t)] = {};

  struct Counted {};
  SharedText(Counted, std::uint32_t ref) : ref_(ref) {}

  std::uint32_t ref_ = 0; // of the count; 0 for the empty text, which has no payload
};

static_assert(sizeof(SharedText) == sizeof(std::uint32_t), "a text is four bytes in a record");

} // namespace tevko::ir

template <>
struct std::hash<tevko::ir::SharedText> {
  std::size_t operator()(const tevko::ir::SharedText& t) const noexcept {
    return std::hash<std::string_view>{}(t.View());
  }
};

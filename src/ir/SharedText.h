// An immutable text that records share instead of copying.
//
// A handle is a pointer to a counted block of characters plus the part of
// the block it shows, so a copy is a count increment and many handles can
// show different parts of one block: a generator keeps one block per source
// file and gives each line marker a view of its line. Like Ref, the count
// is a plain integer (one thread builds, optimises and writes a program's
// IR). Handles compare and hash by the characters they show, like strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tevko::ir {

class SharedText {
public:
  SharedText() = default;
  // A new block holding a copy of `text`.
  SharedText(std::string_view text); // NOLINT: reads like the string it copies
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {} // NOLINT: as above
  SharedText(const char* text) : SharedText(std::string_view(text)) {}        // NOLINT: as above
  SharedText(const SharedText& other) noexcept : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    Retain();
  }
  SharedText(SharedText&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), offset_(std::exchange(other.offset_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText(other).swap(*this);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText(std::move(other)).swap(*this);
    return *this;
  }
  ~SharedText() { Release(); }

  // A new block holding the parts one after another.
  static SharedText Join(std::span<const std::string_view> parts);

  // `size` characters from `offset` of what this handle shows, in the same
  // block; the range is clamped to what there is.
  SharedText Slice(std::size_t offset, std::size_t size) const;

  std::string_view View() const { return {data(), size_}; }
  operator std::string_view() const { return View(); } // NOLINT: readers take it as a view
  std::string Str() const { return std::string(View()); }
  const char* data() const { return block_ != nullptr ? block_->Chars() + offset_ : ""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void swap(SharedText& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(offset_, other.offset_);
    std::swap(size_, other.size_);
  }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.View() == b.View(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.View() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.View() == b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + std::string(b.View()); }
  friend std::string operator+(const SharedText& a, const std::string& b) { return std::string(a.View()) + b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.View(); }

private:
  friend class SharedTextPool;

  // The count and the length, followed in the same allocation by the characters.
  struct Block {
    std::uint32_t Handles;
    std::uint32_t Size;
    const char* Chars() const { return reinterpret_cast<const char*>(this + 1); }
  };

  void Retain() const noexcept {
    if (block_ != nullptr) ++block_->Handles;
  }
  void Release() noexcept {
    if (block_ != nullptr && --block_->Handles == 0) Free(block_);
  }
  static void Free(Block* block) noexcept;
  // A block of `capacity` characters, not yet written, with one handle.
  static SharedText Reserve(std::size_t capacity);
  char* Writable() { return const_cast<char*>(block_->Chars()); }

  Block* block_ = nullptr; // null for the empty text
  std::uint32_t offset_ = 0;
  std::uint32_t size_ = 0;
};

} // namespace tevko::ir

template <>
struct std::hash<tevko::ir::SharedText> {
  std::size_t operator()(const tevko::ir::SharedText& t) const noexcept {
    return std::hash<std::string_view>{}(t.View());
  }
};

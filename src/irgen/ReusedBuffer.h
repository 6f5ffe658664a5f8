// A text buffer borrowed from its owner for the length of one call and
// handed back, capacity and all, when the call ends: names built on every
// lookup then cost no allocation. A nested borrower finds the owner's buffer
// taken and starts from an empty one, so reentry is safe.
#pragma once

#include <string>
#include <utility>

namespace tevko::irgen {

class ReusedBuffer {
public:
  explicit ReusedBuffer(std::string& owner) : owner_(owner), text_(std::move(owner)) { text_.clear(); }
  ~ReusedBuffer() { owner_ = std::move(text_); }
  ReusedBuffer(const ReusedBuffer&) = delete;
  ReusedBuffer& operator=(const ReusedBuffer&) = delete;

  std::string& Text() { return text_; }

private:
  std::string& owner_;
  std::string text_;
};

} // namespace tevko::irgen

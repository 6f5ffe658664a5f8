#include "ir/SharedText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace tevko::ir {

SharedText::SharedText(std::string_view text) : SharedText(Join(std::span(&text, 1))) {}

SharedText SharedText::Reserve(std::size_t capacity) {
  SharedText text;
  if (capacity == 0) return text;
  if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("shared text too long");
  void* memory = ::operator new(sizeof(Block) + capacity);
  text.block_ = new (memory) Block{1, static_cast<std::uint32_t>(capacity)};
  text.size_ = text.block_->Size;
  return text;
}

SharedText SharedText::Join(std::span<const std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  SharedText joined = Reserve(total);
  if (total == 0) return joined;
  char* out = joined.Writable();
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return joined;
}

SharedText SharedText::Slice(std::size_t offset, std::size_t size) const {
  SharedText part(*this);
  const std::size_t start = std::min<std::size_t>(offset, size_);
  part.offset_ = offset_ + static_cast<std::uint32_t>(start);
  part.size_ = static_cast<std::uint32_t>(std::min<std::size_t>(size, size_ - start));
  return part;
}

void SharedText::Free(Block* block) noexcept {
  block->~Block();
  ::operator delete(block);
}

} // namespace tevko::ir

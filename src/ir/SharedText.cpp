#include "ir/SharedText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace tevko::ir {

SharedText::SharedText(std::string_view text) : SharedText(Join(std::span(&text, 1))) {}

SharedText SharedText::Join(std::span<const std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  SharedText joined;
  if (total == 0) return joined;
  if (total > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("shared text too long");
  void* memory = ::operator new(sizeof(Block) + total);
  joined.block_ = new (memory) Block{1, static_cast<std::uint32_t>(total)};
  char* out = reinterpret_cast<char*>(joined.block_ + 1);
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  joined.size_ = joined.block_->Size;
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

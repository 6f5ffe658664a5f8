#include "ir/SharedText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ir/PayloadStore.h"

namespace tevko::ir {

SharedText::SharedText(std::string_view text) : SharedText(Join(std::span(&text, 1))) {}

SharedText SharedText::Join(std::span<const std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  if (total == 0) return {};
  if (total > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("shared text too long");
  char* const start = static_cast<char*>(PayloadStore::Allocate(total, 1));
  char* out = start;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return SharedText(start, static_cast<std::uint32_t>(total));
}

SharedText SharedText::Slice(std::size_t offset, std::size_t size) const {
  const std::size_t start = std::min<std::size_t>(offset, size_);
  return SharedText(data_ + start, static_cast<std::uint32_t>(std::min<std::size_t>(size, size_ - start)));
}

} // namespace tevko::ir

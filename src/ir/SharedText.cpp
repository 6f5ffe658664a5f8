/*
 * Copies text into the thread's payload store as one record, a 32-bit count followed by the
 * characters, and returns the four-byte handle to it; Slice clamps its range and copies that range
 * the same way.
 */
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
  // An empty result gets no payload: reference 0 is the empty text.
  if (total == 0) return {};
  if (total > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("shared text too long");
  const auto count = static_cast<std::uint32_t>(total);
  std::uint32_t ref = 0;
  char* const payload = static_cast<char*>(PayloadStore::Allocate(sizeof count + total, alignof(std::uint32_t), ref));
  std::memcpy(payload, &count, sizeof count);
  char* const start = payload + sizeof count;
  char* out = start;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  }
  return SharedText(Counted{}, ref);
}

SharedText SharedText::Slice(std::size_t offset, std::size_t size) const {
  const std::size_t whole = this->size();
  const std::size_t start = std::min(offset, whole);
  const std::size_t count = std::min(size, whole - start);
  // Example: on a 10-character text, Slice(4, 100) gives start 4 and count 6, a new text; Slice(0,
  // 100) gives count 10, this handle.
  if (count == whole) return *this;
  return SharedText(View().substr(start, count));
}

} // namespace tevko::ir

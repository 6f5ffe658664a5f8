/*
 * Advises huge pages for the 2 MB-aligned inside of a buffer on Linux, and does nothing elsewhere.
 */
#include "common/LargeBuffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tevko::common {

void LargeBuffer::AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Begin rounds up and end rounds down: 5 MB at 0x1FF000 yields 0x200000 to 0x600000.
  std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t last = (begin + bytes) & ~(kHuge - 1);
  if (first < last) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

} // namespace tevko::common

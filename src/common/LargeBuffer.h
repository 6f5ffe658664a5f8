// Hints for large, short-lived buffers (the token array of a big module).
#pragma once

#include <cstddef>

namespace tevko::common {

struct LargeBuffer {
  // Asks the kernel to back the 2 MB-aligned part of [data, data + bytes)
  // with huge pages, so filling it takes a few page faults instead of one per
  // 4 KB. Only a hint: ignored where the system does not offer it.
  static void AdviseHugePages(void* data, std::size_t bytes);
};

} // namespace tevko::common

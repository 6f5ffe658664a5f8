#include "common/MallocPolicy.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__) && !defined(TEVKO_SANITIZE_BUILD)
#include <malloc.h>
#endif

namespace tevko::common {

void ApplyMallocPolicy() {
#if defined(__GLIBC__) && !defined(TEVKO_SANITIZE_BUILD)
  // No fast lists: each free of a large block (a pass's hash table, a
  // vector of a body) would otherwise first merge every small free chunk
  // into the heap, walking memory the optimiser has long left; that cost a
  // tenth of a large compile. Small blocks still recycle through the
  // per-thread cache. Peak memory does not grow.
  mallopt(M_MXFAST, 0);
  // Blocks of 256 KiB and more (token arrays, line tables, large hash
  // tables) come from the kernel and go back to it when freed. By default
  // the threshold rises to the largest such block freed, after which those
  // blocks stay in the heap when freed and add to the peak memory.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
}

} // namespace tevko::common

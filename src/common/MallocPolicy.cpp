#include "common/MallocPolicy.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__) && !defined(TEVKO_SANITIZE_BUILD)
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#endif

namespace tevko::common {

#if defined(__GLIBC__) && !defined(TEVKO_SANITIZE_BUILD)
namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugeHeap = "glibc.malloc.hugetlb=1";

// True when the kernel gives huge pages to memory that asks for them.
bool HugePagesOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  return std::getline(in, line) &&
         (line.find("[madvise]") != std::string::npos || line.find("[always]") != std::string::npos);
}

// glibc backs its heap with 2 MB pages only when told at start-up, through
// the environment. A compile first touches every page it allocates, and on
// virtual machines each 4 KB page fault can cost several microseconds: with
// 2 MB pages a large compile spends half the time or less. The re-start
// costs well under a millisecond; when it fails the compile goes on as is.
// Returns true when the heap already is on 2 MB pages (this is the new start).
bool StartAgainWithHugePageHeap(char** argv) {
  const char* current = std::getenv(kTunables);
  std::string tunables = current != nullptr ? current : "";
  if (tunables.find(kHugeHeap) != std::string::npos) return true;
  if (argv == nullptr || argv[0] == nullptr || tunables.find("glibc.malloc.hugetlb=") != std::string::npos) return false;
  if (!HugePagesOnRequest()) return false;
  const std::string previous = tunables;
  tunables += tunables.empty() ? kHugeHeap : std::string(":") + kHugeHeap;
  if (setenv(kTunables, tunables.c_str(), 1) != 0) return false;
  execv("/proc/self/exe", argv);
  // Still here: the re-start failed; leave the environment as it was.
  if (current != nullptr) setenv(kTunables, previous.c_str(), 1);
  else unsetenv(kTunables);
  return false;
}

// glibc asks the kernel for 2 MB pages only for a growth of the heap of at
// least 2 MB. Its first growth, made before main, is 2 MB from an unaligned
// start; the next one, up to the first 2 MB boundary, is shorter and stays on
// 4 KB pages, and the 2 MB page across the seam, filled in 4 KB pages before
// that growth existed, can never be huge either. So the heap's first 2 to
// 4 MB, where the source text and the syntax trees go, took a fault per
// 4 KB: 500 to 1,000 faults, most of the front end's time. Growing the heap
// once now by more than 2 MB, while the memory past the first boundary is
// still untouched, gets the whole rest advised; the pieces merge, and every
// later growth starts on a boundary. Only pages touched count as memory, and
// the growth is given back to the heap at once, so memory does not grow.
void GrowHeapPastFirstBoundary() {
#if __GLIBC_PREREQ(2, 33)
  constexpr int kDefaultTopPad = 128 << 10;
  constexpr int kDefaultTrimThreshold = 128 << 10;
  mallopt(M_TOP_PAD, 2 << 20);
  // Kept, not trimmed off again, when the block is freed.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // A block this size would otherwise come from the kernel, not the heap.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  const struct mallinfo2 info = mallinfo2();
  // More than the free space at the heap's end: the heap has to grow. Held
  // in a volatile, or the compiler drops an allocation nothing reads.
  void* volatile block = std::malloc(info.keepcost + (64 << 10));
  std::free(block);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
#endif
}

} // namespace
#endif

void ApplyMallocPolicy([[maybe_unused]] char** argv) {
#if defined(__GLIBC__) && !defined(TEVKO_SANITIZE_BUILD)
  if (StartAgainWithHugePageHeap(argv)) GrowHeapPastFirstBoundary();
  // No fast lists: each free of a large block (a pass's hash table, a
  // vector of a body) would otherwise first merge every small free chunk
  // into the heap, walking memory the optimiser has long left; that cost a
  // tenth of a large compile. Small blocks still recycle through the
  // per-thread cache. Peak memory does not grow.
  mallopt(M_MXFAST, 0);
  // Large blocks (token arrays, function bodies, a pass's tables) come from
  // the heap, up to glibc's largest threshold, and stay there when freed.
  // From the kernel, each such block was fresh memory: every pass that
  // rebuilt a long body faulted in its pages again, a third of a large
  // compile's time. Reusing them costs under a tenth more peak memory.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

} // namespace tevko::common

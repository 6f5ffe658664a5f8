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
void StartAgainWithHugePageHeap(char** argv) {
  const char* current = std::getenv(kTunables);
  std::string tunables = current != nullptr ? current : "";
  if (argv == nullptr || argv[0] == nullptr || tunables.find("glibc.malloc.hugetlb=") != std::string::npos) return;
  if (!HugePagesOnRequest()) return;
  const std::string previous = tunables;
  tunables += tunables.empty() ? kHugeHeap : std::string(":") + kHugeHeap;
  if (setenv(kTunables, tunables.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Still here: the re-start failed; leave the environment as it was.
  if (current != nullptr) setenv(kTunables, previous.c_str(), 1);
  else unsetenv(kTunables);
}

} // namespace
#endif

void ApplyMallocPolicy([[maybe_unused]] char** argv) {
#if defined(__GLIBC__) && !defined(TEVKO_SANITIZE_BUILD)
  StartAgainWithHugePageHeap(argv);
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

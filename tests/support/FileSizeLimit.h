// Makes every later write of this process past `bytes` fail with EFBIG (the
// way a full disk or a quota stops a write part way) instead of raising
// SIGXFSZ. Call it in a child process (EXPECT_EXIT), so the limit ends there.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace tevko::testing {

inline void LimitFileSize(std::size_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace tevko::testing

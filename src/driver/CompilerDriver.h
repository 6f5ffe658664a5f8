#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "common/CompilerOptions.h"
#include "driver/ICompilerPhase.h"

namespace tevko::driver {

// Runs the phases in order over one new context, with timing and progress
// output; stops after the first phase that leaves HasErrors set.
class CompilerDriver {
public:
  explicit CompilerDriver(std::vector<std::unique_ptr<ICompilerPhase>> phases)
      : phases_(std::move(phases)) {}

  // 0 when every phase succeeded, 1 after the first failed one.
  int Run(const common::CompilerOptions& options);

  // For the process entry only: once the run is over, the context (syntax
  // trees, IR, tables) is left to the operating system instead of being
  // freed piece by piece; the outputs are written and closed by then.
  // Sanitizer builds always free it, so leak checks stay meaningful.
  void LeaveContextAtExit() { leaveContextAtExit_ = true; }

  // A phase's time as reported: whole milliseconds, truncated (0.9 ms is 0).
  static long long WholeMilliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  }

private:
  std::vector<std::unique_ptr<ICompilerPhase>> phases_;
  bool leaveContextAtExit_ = false;
};

} // namespace tevko::driver

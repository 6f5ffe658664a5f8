// The jump targets of one enclosing loop.
#pragma once

#include <cstddef>
#include <string>

namespace tevko::irgen {

struct LoopLabels {
  std::string ContinueLabel;
  std::string BreakLabel;
  // Depth of the finally stack when the loop began: break and continue run
  // the finally bodies above it first.
  std::size_t FinallyDepth = 0;
};

} // namespace tevko::irgen

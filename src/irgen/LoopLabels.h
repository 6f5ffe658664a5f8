// The jump targets of one enclosing loop.
#pragma once

#include <cstddef>
#include <string>

#include "ir/Symbol.h"

namespace tevko::irgen {

struct LoopLabels {
  ir::Symbol ContinueLabel;
  ir::Symbol BreakLabel;
  // Depth of the finally stack when the loop began: break and continue run
  // the finally bodies above it first.
  std::size_t FinallyDepth = 0;
};

} // namespace tevko::irgen

#pragma once

#include <functional>

#include "cli/CommandLine.h"
#include "common/CompilerOptions.h"

namespace tevko::cli {

struct CompilerCliBuilder {
  // The tevkoc root command; its action builds CompilerOptions from the parse
  // result and returns handler(options) unchanged.
  static RootCommand BuildRootCommand(std::function<int(const common::CompilerOptions&)> handler);
};

} // namespace tevko::cli

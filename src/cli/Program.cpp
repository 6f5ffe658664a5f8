#include "cli/Program.h"

#include "driver/RunCompiler.h"

namespace tevko::cli {

int Program::Main(int, char**) { return 1; }

int Program::RunCompiler(const common::CompilerOptions& options) {
  return driver::RunCompiler(options);
}

} // namespace tevko::cli

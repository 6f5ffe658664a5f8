// Checks made on an output path before anything is written to it.
#pragma once

#include <string>

namespace tevko::frontend {
struct CompilationContext;
}

namespace tevko::driver {

struct OutputPath {
  // Refuses a path that names one of the program's own source files (the
  // entry file, a loaded module, the chip module), compared as files, so a
  // link or another spelling is caught: a CompilerError at the entry file's
  // line 1. A path that does not exist yet passes.
  static void CheckNotAnInput(const std::string& outputPath,
                              const frontend::CompilationContext& context);
};

} // namespace tevko::driver

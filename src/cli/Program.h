#pragma once

#include <string>
#include <vector>

#include "common/CompilerOptions.h"

namespace tevko::cli {

struct Program {
  // Parses the command line and runs the compiler; the result is the exit status.
  static int Main(int argc, char** argv);
  static int Main(const std::vector<std::string>& arguments, const std::string& commandName);

  // The command's handler: runs the phase pipeline over these options.
  static int RunCompiler(const common::CompilerOptions& options);
};

} // namespace tevko::cli

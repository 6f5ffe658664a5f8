#pragma once

#include "common/CompilerOptions.h"

namespace tevko::driver {

// Builds the fixed phase list for these options and runs it; the result is
// the process exit status.
int RunCompiler(const common::CompilerOptions& options);

} // namespace tevko::driver

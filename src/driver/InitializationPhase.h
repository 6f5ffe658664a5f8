#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

// Moves the device settings of the command line into the context, reads the
// entry file and sets up the module search directories.
class InitializationPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Initialization"; }
  void Run(frontend::CompilationContext& context) override;
};

} // namespace tevko::driver

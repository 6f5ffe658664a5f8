// Loads the chip description module named by --target before anything else is
// parsed, so that the device is known early.
#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class BootstrapPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Bootstrapping"; }
  // Handles its own failures: a warning "Chip bootstrap failed: ..." and
  // HasErrors, never an exception.
  void Run(common::CompilationContext& context) override;
};

} // namespace tevko::driver

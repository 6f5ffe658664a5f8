// Loads the chip description module named by --target before anything else is
// parsed, so that the device is known early.
#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class BootstrapPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Bootstrapping"; }
  // Handles its own failures and sets HasErrors, never throws: one error
  // line naming an unknown chip and the folders searched, or "Chip bootstrap
  // failed: ...", or, for an error at a position in the chip module, one
  // diagnostic against that module's file.
  void Run(frontend::CompilationContext& context) override;
};

} // namespace tevko::driver

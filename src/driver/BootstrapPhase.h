#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class BootstrapPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Bootstrapping"; }
  void Run(common::CompilationContext& context) override;
};

} // namespace tevko::driver

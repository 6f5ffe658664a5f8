#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class FrontendResolutionPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Semantic & Dependency Resolution"; }
  bool Guard(common::CompilationContext& context) override;
  void Run(common::CompilationContext& context) override;
};

} // namespace tevko::driver

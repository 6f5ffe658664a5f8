#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class IrGenerationPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "IR Generation"; }
  bool Guard(frontend::CompilationContext& context) override;
  void Run(frontend::CompilationContext& context) override;

  // TEVKO_NO_OPT is exactly "1" (not "1 ", not "true").
  static bool OptimizerDisabled();
};

} // namespace tevko::driver

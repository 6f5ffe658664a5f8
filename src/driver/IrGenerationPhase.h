#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class IrGenerationPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "IR Generation"; }
  bool Guard(common::CompilationContext& context) override;
  void Run(common::CompilationContext& context) override;

  // TEVKO_NO_OPT is exactly "1" (not "1 ", not "true").
  static bool OptimizerDisabled();

  // Coroutines and generators become state-machine classes, on the main tree
  // and then every module's in load order, and integer types are inferred on
  // the rewritten trees: the front end's last rewrites, run just before the
  // generator reads the trees.
  static void LowerCoroutinesAndInferTypes(common::CompilationContext& context);
};

} // namespace tevko::driver

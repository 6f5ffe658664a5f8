// Builds the module graph from the parsed entry program, runs the pre-scan,
// the device fallback and conditional compilation on every module in
// dependency order, then loads the imports that only conditional compilation
// exposed until no new module turns up.
#pragma once

#include <span>

#include "driver/CompilerPhaseBase.h"
#include "driver/IAstProcessor.h"
#include "frontend/DependencyGraphBuilder.h"
#include "frontend/ModuleLoader.h"

namespace tevko::driver {

class FrontendResolutionPhase : public CompilerPhaseBase {
public:
  // Post-conditional loading gives up after this many passes that each found
  // a new module.
  static constexpr int kMaxPasses = 10;

  FrontendResolutionPhase(frontend::IModuleLoader& loader,
                          frontend::IDependencyGraphBuilder& graphBuilder)
      : loader_(loader), graphBuilder_(graphBuilder) {}

  std::string_view Name() const override { return "Semantic & Dependency Resolution"; }
  bool Guard(frontend::CompilationContext& context) override;
  void Run(frontend::CompilationContext& context) override;

  void LoadPostConditionalModulesRecursive(std::span<IAstProcessor* const> processors,
                                           frontend::CompilationContext& context);

private:
  frontend::IModuleLoader& loader_;
  frontend::IDependencyGraphBuilder& graphBuilder_;
};

} // namespace tevko::driver

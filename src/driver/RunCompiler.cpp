/*
 * Wires one file-system module loader, and a dependency graph builder over it, into the front-end
 * resolution phase, lists the phases in their fixed order and runs them through a CompilerDriver.
 * The last phase is either IR serialisation or the back end, never both, chosen by WantsIrFile.
 */
#include "driver/RunCompiler.h"

#include <memory>
#include <vector>

#include "driver/BackendPhase.h"
#include "driver/BootstrapPhase.h"
#include "driver/CompilerDriver.h"
#include "driver/FrontendResolutionPhase.h"
#include "driver/GcAnalysisPhase.h"
#include "driver/InitializationPhase.h"
#include "driver/IrGenerationPhase.h"
#include "driver/IrSerializerPhase.h"
#include "driver/ParsingPhase.h"
#include "frontend/DependencyGraphBuilder.h"
#include "frontend/FileSystemModuleLoader.h"

namespace tevko::driver {

int RunCompiler(const common::CompilerOptions& options) {
  // The resolution phase holds the loader and graph builder by reference, so both are declared
  // before the driver and live until Run returns.
  frontend::FileSystemModuleLoader loader;
  frontend::DependencyGraphBuilder graphBuilder(loader);
  std::vector<std::unique_ptr<ICompilerPhase>> phases;
  phases.push_back(std::make_unique<InitializationPhase>());
  phases.push_back(std::make_unique<BootstrapPhase>());
  phases.push_back(std::make_unique<ParsingPhase>());
  phases.push_back(std::make_unique<FrontendResolutionPhase>(loader, graphBuilder));
  phases.push_back(std::make_unique<IrGenerationPhase>());
  phases.push_back(std::make_unique<GcAnalysisPhase>());
  if (options.WantsIrFile())
    phases.push_back(std::make_unique<IrSerializerPhase>());
  else
    phases.push_back(std::make_unique<BackendPhase>());
  CompilerDriver driver(std::move(phases));
  driver.LeaveContextAtExit();
  return driver.Run(options);
}

} // namespace tevko::driver

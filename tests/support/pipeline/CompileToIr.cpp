/*
 * Compiles a source string to IR in process for the tests. The entry text and any extra modules
 * are written into a scratch folder, and the compiler options are filled from CompileOptions. The
 * front-end phases then run in order through RunPhase. The IR generation steps are called one by
 * one so that Check can run the IR checker after generation, after optimisation and after the
 * can-fail analysis, each as options.Stage selects. Finally the IR is handed to the context so the
 * GC analysis phase can run on it, and a copy of it is returned.
 */
#include "support/pipeline/CompileToIr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "driver/BootstrapPhase.h"
#include "driver/FrontendResolutionPhase.h"
#include "driver/GcAnalysisPhase.h"
#include "driver/InitializationPhase.h"
#include "driver/IrGenerationPhase.h"
#include "driver/ParsingPhase.h"
#include "frontend/CompilationContext.h"
#include "frontend/DependencyGraphBuilder.h"
#include "frontend/FileSystemModuleLoader.h"
#include "ir/DataType.h"
#include "irgen/IRGenerator.h"
#include "opt/CanFailAnalyzer.h"
#include "opt/Optimizer.h"
#include "support/ScratchDirectory.h"
#include "support/ir/IrChecker.h"

namespace tevko::testing {

namespace {

namespace fs = std::filesystem;

// Guard is asked first, and Run is skipped when Guard declines. The comma operator makes the
// condition true when Run leaves errors in the context. Either way the failure becomes a
// runtime_error naming the phase, while a CompilerError thrown inside Run is not caught here and
// reaches the caller.
void RunPhase(driver::CompilerPhaseBase& phase, frontend::CompilationContext& context) {
  if (!phase.Guard(context) || (phase.Run(context), context.HasErrors))
    throw std::runtime_error("the " + std::string(phase.Name()) + " phase failed");
}

void Check(const ir::ProgramIR& program, const char* step, bool optimised) {
  IrCheckOptions options;
  // Unclosed begin markers are tolerated only once the optimiser has run; generator output must
  // balance them.
  options.AllowOpenMarkers = optimised;
  // Each problem is a non-fatal failure, so compilation goes on and every problem of the step is
  // reported.
  for (const std::string& problem : CheckProgramIr(program, options))
    ADD_FAILURE() << "ill-formed IR " << step << ": " << problem;
}

} // namespace

ir::ProgramIR CompileToIr(std::string_view source, const CompileOptions& options) {
  // The current directory is left alone: the entry file's folder is on the
  // search path.
  ScratchDirectory folder(false);
  folder.Write("main.py", std::string(source));
  const fs::path entry = folder.Absolute("main.py");
  // A dotted module name becomes a path under the folder, so drivers.uart is written as
  // drivers/uart.py.
  for (const auto& [name, text] : options.Modules) {
    std::string relative = name;
    for (char& c : relative)
      if (c == '.') c = '/';
    folder.Write(relative + ".py", std::string(text));
  }

  common::CompilerOptions compiler;
  compiler.FilePath = entry.string();
  compiler.Arch = options.Arch;
  compiler.Target = options.Target;
  compiler.Frequency = options.Frequency;
  // The fixtures folder is added before the caller's folders, so its modules are found first.
  if (!options.Target.empty() && options.FixturesWithTarget) compiler.Includes.push_back(TEVKO_TEST_FIXTURES);
  compiler.Includes.insert(compiler.Includes.end(), options.Includes.begin(), options.Includes.end());

  frontend::CompilationContext context(compiler);
  frontend::FileSystemModuleLoader loader;
  frontend::DependencyGraphBuilder graphBuilder(loader);
  driver::InitializationPhase initialization;
  driver::BootstrapPhase bootstrap;
  driver::ParsingPhase parsing;
  driver::FrontendResolutionPhase resolution(loader, graphBuilder);
  RunPhase(initialization, context);
  RunPhase(bootstrap, context);
  RunPhase(parsing, context);
  RunPhase(resolution, context);

  // The steps of the IR Generation phase, with the checker after each.
  ir::DataTypeExtensions::SetPointerSize(context.Device.PointerWidth());
  driver::IrGenerationPhase::LowerCoroutinesAndInferTypes(context);
  const driver::IrGenerationPhase::GeneratorInput input =
      driver::IrGenerationPhase::GeneratorInputOf(context.Modules);
  irgen::IRGenerator generator;
  std::unique_ptr<ir::ProgramIR> program =
      generator.Generate(context.MainTree(), input.Modules, context.Device, input.MainLines, input.ModuleLines,
                         context.Arena, context.Symbols);
  // A text whose id is already in the caller's map overwrites the old entry.
  if (options.StringTexts != nullptr)
    for (const auto& [id, text] : generator.StringTexts()) (*options.StringTexts)[id] = text;
  Check(*program, "after generation", false);
  // Generated stops after the first check. Unoptimised takes the checking path without the
  // optimiser, and Optimised runs the optimiser. Both then go through the can-fail analysis.
  const bool optimised = options.Stage == IrStage::Optimised;
  if (optimised) {
    *program = opt::Optimizer::Optimize(*program);
    Check(*program, "after optimisation", true);
  } else if (options.Stage != IrStage::Generated) {
    // As the compiler does without the optimiser: recursion is refused in
    // both modes alike, and the globals shared with interrupts are listed.
    opt::Optimizer::CheckWithoutOptimizing(*program);
  }
  if (options.Stage != IrStage::Generated) {
    opt::CanFailAnalyzer::Analyze(*program);
    opt::CanFailAnalyzer::InsertUncaughtPropagation(*program);
    // After optimisation the relaxed marker rule still applies to this check.
    Check(*program, "after the can-fail analysis", optimised);
  }

  // The GC phase reads the IR from the context, so the IR is moved there first. The GC analysis
  // runs for every stage.
  context.Ir = std::make_shared<ir::ProgramIR>(std::move(*program));
  driver::GcAnalysisPhase gc;
  RunPhase(gc, context);
  // Dereferencing the shared pointer yields an lvalue, so the caller receives a copy that outlives
  // the context.
  return *context.Ir;
}

} // namespace tevko::testing

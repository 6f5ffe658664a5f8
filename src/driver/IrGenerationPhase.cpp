#include "driver/IrGenerationPhase.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/CompilationContext.h"
#include "ir/DataType.h"
#include "ir/ProgramIR.h"
#include "irgen/IRGenerator.h"
#include "opt/CanFailAnalyzer.h"
#include "opt/Optimizer.h"

namespace tevko::driver {

// Needs the main syntax tree from parsing.
bool IrGenerationPhase::Guard(common::CompilationContext& context) {
  if (context.Ast != nullptr) return true;
  context.HasErrors = true;
  return false;
}

bool IrGenerationPhase::OptimizerDisabled() {
  const char* value = std::getenv("TEVKO_NO_OPT");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void IrGenerationPhase::Run(common::CompilationContext& context) {
  // Sizes of references and the "ptr" type depend on it, so it comes first.
  ir::DataTypeExtensions::SetPointerSize(context.Device.PointerWidth());

  irgen::IRGenerator generator;
  std::unique_ptr<ir::ProgramIR> program =
      generator.Generate(context.Ast, context.LoadedModules, context.Device, context.SourceLines,
                         context.ModuleSourceLines, context.Arena);

  if (!OptimizerDisabled()) *program = opt::Optimizer::Optimize(*program);

  opt::CanFailAnalyzer::Analyze(*program);
  opt::CanFailAnalyzer::InsertUncaughtPropagation(*program);

  // Only a program that got through every step is handed on.
  context.Ir = std::shared_ptr<ir::ProgramIR>(std::move(program));
}

} // namespace tevko::driver

#include "driver/IrGenerationPhase.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "frontend/CompilationContext.h"
#include "frontend/SourceModule.h"
#include "ir/DataType.h"
#include "ir/ProgramIR.h"
#include "irgen/IRGenerator.h"
#include "opt/CanFailAnalyzer.h"
#include "opt/Optimizer.h"

namespace tevko::driver {

namespace {

// What the generator takes, built from the module table: every module tree by
// each name it is registered under, in registration order; the lines of each
// module file by the name it was first loaded under; the entry file's lines.
struct GeneratorInput {
  irgen::ModuleMap Modules;
  irgen::LinesMap ModuleLines;
  std::vector<std::string> MainLines;
};

GeneratorInput GeneratorInputOf(const frontend::SourceModuleTable& table) {
  GeneratorInput input;
  for (const auto& [name, module] : table.Names()) input.Modules[name] = module->Tree;
  for (const frontend::SourceModule& module : table.Modules())
    input.ModuleLines[module.Name].assign(module.Lines.begin(), module.Lines.end());
  if (const frontend::SourceModule* entry = table.Entry())
    input.MainLines.assign(entry->Lines.begin(), entry->Lines.end());
  return input;
}

} // namespace

// Needs the main syntax tree from parsing.
bool IrGenerationPhase::Guard(frontend::CompilationContext& context) {
  if (context.MainTree() != nullptr) return true;
  context.HasErrors = true;
  return false;
}

bool IrGenerationPhase::OptimizerDisabled() {
  const char* value = std::getenv("TEVKO_NO_OPT");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

void IrGenerationPhase::Run(frontend::CompilationContext& context) {
  // Sizes of references and the "ptr" type depend on it, so it comes first.
  ir::DataTypeExtensions::SetPointerSize(context.Device.PointerWidth());

  irgen::IRGenerator generator;
  std::unique_ptr<ir::ProgramIR> program;
  try {
    GeneratorInput input = GeneratorInputOf(context.Modules);
    program = generator.Generate(context.MainTree(), input.Modules, context.Device, input.MainLines,
                                 input.ModuleLines, context.Arena);
  } catch (common::CompilerError& error) {
    // An error in an imported module's code is shown against that module's
    // file and lines, never against an unrelated line of the entry file.
    if (const frontend::SourceModule* file = context.Modules.FileOf(generator.ModuleInProgress()))
      if (file != context.Modules.Entry()) error.InFile(file->Path, file->Text);
    throw;
  }

  if (!OptimizerDisabled()) *program = opt::Optimizer::Optimize(*program);

  opt::CanFailAnalyzer::Analyze(*program);
  opt::CanFailAnalyzer::InsertUncaughtPropagation(*program);

  // Only a program that got through every step is handed on.
  context.Ir = std::shared_ptr<ir::ProgramIR>(std::move(program));
}

} // namespace tevko::driver

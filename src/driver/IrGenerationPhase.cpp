#include "driver/IrGenerationPhase.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/CompilerError.h"
#include "frontend/AsyncTransform.h"
#include "frontend/Ast.h"
#include "frontend/CompilationContext.h"
#include "frontend/SourceModule.h"
#include "frontend/TypeInference.h"
#include "ir/DataType.h"
#include "ir/ProgramIR.h"
#include "irgen/IRGenerator.h"
#include "opt/CanFailAnalyzer.h"
#include "opt/Optimizer.h"

namespace tevko::driver {

namespace {

// An error in an imported module's code is shown against that module's file
// and lines, never against an unrelated line of the entry file.
void ReportInModule(const frontend::CompilationContext& context, const frontend::ProgramNode* module,
                    common::CompilerError& error) {
  const frontend::SourceModule* file = context.Modules.FileOf(module);
  if (file != nullptr && file != context.Modules.Entry()) error.InFile(file->Path, file->Text);
}

} // namespace

IrGenerationPhase::GeneratorInput IrGenerationPhase::GeneratorInputOf(
    const frontend::SourceModuleTable& table) {
  // The entry file's line table is read where it is, not copied.
  static const irgen::SourceLines kNoLines;
  const frontend::SourceModule* entry = table.Entry();
  GeneratorInput input{{}, {}, entry != nullptr ? entry->Lines : kNoLines};
  for (const auto& [name, module] : table.Names()) input.Modules[name] = module->Tree;
  for (const frontend::SourceModule& module : table.Modules()) input.ModuleLines[module.Name] = module.Lines;
  return input;
}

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

void IrGenerationPhase::LowerCoroutinesAndInferTypes(frontend::CompilationContext& context) {
  const frontend::ProgramNode* current = nullptr;
  try {
    frontend::AsyncTransform::TransformProgram(*context.MainTree(), context.Arena, context.Symbols.get());
    std::vector<frontend::ProgramNode*> moduleTrees;
    for (const auto& [name, module] : context.Modules.Names()) {
      current = module->Tree;
      frontend::AsyncTransform::TransformProgram(*module->Tree, context.Arena, context.Symbols.get());
      moduleTrees.push_back(module->Tree);
    }
    current = nullptr;
    frontend::TypeInference::InferProgram(context.MainTree(), moduleTrees);
  } catch (frontend::InferenceRefusal& error) {
    ReportInModule(context, error.Tree, error);
    throw;
  } catch (common::CompilerError& error) {
    ReportInModule(context, current, error);
    throw;
  }
}

void IrGenerationPhase::Run(frontend::CompilationContext& context) {
  // Sizes of references and the "ptr" type depend on it, so it comes first.
  ir::DataTypeExtensions::SetPointerSize(context.Device.PointerWidth());

  // The front end's last rewrites, then the generator reads the trees.
  LowerCoroutinesAndInferTypes(context);

  std::unique_ptr<ir::ProgramIR> program;
  {
    // The generator's tables are released before the optimiser starts, so
    // the two never hold memory at the same time.
    irgen::IRGenerator generator;
    try {
      GeneratorInput input = GeneratorInputOf(context.Modules);
      program = generator.Generate(context.MainTree(), input.Modules, context.Device, input.MainLines,
                                   input.ModuleLines, context.Arena, context.Symbols);
    } catch (common::CompilerError& error) {
      ReportInModule(context, generator.ModuleInProgress(), error);
      throw;
    }
  }

  // Skipping the optimiser must not skip what the back ends rely on: the
  // recursion check and the globals shared with interrupt handlers.
  if (OptimizerDisabled()) {
    opt::Optimizer::CheckWithoutOptimizing(*program);
  } else {
    // Handed over: the optimiser lets each generated body go once it has
    // made the optimised one.
    *program = opt::Optimizer::Optimize(std::move(*program));
  }

  opt::CanFailAnalyzer::Analyze(*program);
  opt::CanFailAnalyzer::InsertUncaughtPropagation(*program);

  // Only a program that got through every step is handed on.
  context.Ir = std::shared_ptr<ir::ProgramIR>(std::move(program));
}

} // namespace tevko::driver

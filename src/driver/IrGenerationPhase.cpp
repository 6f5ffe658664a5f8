#include "driver/IrGenerationPhase.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/CompilationContext.h"
#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "frontend/AsyncTransform.h"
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
void ReportInModule(common::CompilationContext& context, const frontend::ProgramNode* module,
                    common::CompilerError& error) {
  if (module == nullptr) return;
  for (const auto& [path, tree] : context.ModulesByPath)
    if (tree == module) {
      if (const std::string* text = context.ModuleSources.find(path)) error.InFile(path, *text);
      return;
    }
}

} // namespace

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

void IrGenerationPhase::LowerCoroutinesAndInferTypes(common::CompilationContext& context) {
  const frontend::ProgramNode* current = nullptr;
  try {
    frontend::AsyncTransform::TransformProgram(*context.Ast, context.Arena);
    std::vector<frontend::ProgramNode*> moduleTrees;
    for (const auto& [name, tree] : context.LoadedModules) {
      current = tree;
      frontend::AsyncTransform::TransformProgram(*tree, context.Arena);
      moduleTrees.push_back(tree);
    }
    current = nullptr;
    frontend::TypeInference::InferProgram(context.Ast, moduleTrees);
  } catch (common::CompilerError& error) {
    ReportInModule(context, current, error);
    throw;
  }
}

void IrGenerationPhase::Run(common::CompilationContext& context) {
  // Sizes of references and the "ptr" type depend on it, so it comes first.
  ir::DataTypeExtensions::SetPointerSize(context.Device.PointerWidth());

  // The front end's last rewrites, then the generator reads the trees.
  LowerCoroutinesAndInferTypes(context);

  irgen::IRGenerator generator;
  std::unique_ptr<ir::ProgramIR> program;
  try {
    program = generator.Generate(context.Ast, context.LoadedModules, context.Device,
                                 context.SourceLines, context.ModuleSourceLines, context.Arena);
  } catch (common::CompilerError& error) {
    ReportInModule(context, generator.ModuleInProgress(), error);
    throw;
  }

  // Skipping the optimiser must not skip what the back ends rely on: the
  // recursion check and the globals shared with interrupt handlers.
  if (OptimizerDisabled())
    opt::Optimizer::CheckWithoutOptimizing(*program);
  else
    *program = opt::Optimizer::Optimize(*program);

  opt::CanFailAnalyzer::Analyze(*program);
  opt::CanFailAnalyzer::InsertUncaughtPropagation(*program);

  // Only a program that got through every step is handed on.
  context.Ir = std::shared_ptr<ir::ProgramIR>(std::move(program));
}

} // namespace tevko::driver

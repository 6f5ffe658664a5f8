#include "driver/ConditionalCompilationProcessor.h"

#include "common/CompilationContext.h"

namespace tevko::driver {

std::string ConditionalCompilationProcessor::ModuleNameOf(
    const frontend::ProgramNode& tree, const common::CompilationContext& context) {
  if (&tree == context.Ast) return "__main__";
  for (const auto& [name, module] : context.LoadedModules)
    if (module == &tree) return name;
  return "__main__";
}

void ConditionalCompilationProcessor::Process(frontend::ProgramNode& tree,
                                              common::CompilationContext& context) {
  compilator_.Evaluator.ModuleName = ModuleNameOf(tree, context);
  compilator_.Process(tree);
}

} // namespace tevko::driver

#include "driver/ConditionalCompilationProcessor.h"

#include "common/CompilationContext.h"

namespace tevko::driver {

const std::string& ConditionalCompilationProcessor::ModuleNameOf(
    const frontend::ProgramNode& tree, const common::CompilationContext& context) {
  static const std::string kMain = "__main__";
  if (&tree == context.Ast) return kMain;
  if (!indexed_ || indexedModules_ != context.LoadedModules.size()) {
    names_.clear();
    for (const auto& [name, module] : context.LoadedModules) names_.try_emplace(module, name);
    indexedModules_ = context.LoadedModules.size();
    indexed_ = true;
  }
  auto it = names_.find(&tree);
  return it == names_.end() ? kMain : it->second;
}

void ConditionalCompilationProcessor::Process(frontend::ProgramNode& tree,
                                              common::CompilationContext& context) {
  compilator_.Evaluator.ModuleName = ModuleNameOf(tree, context);
  compilator_.Process(tree);
}

} // namespace tevko::driver

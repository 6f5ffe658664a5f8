/*
 * Runs the shared conditional compilator over one tree after setting the evaluator's module name,
 * so `__name__` tests see that tree's own module.
 */
#include "driver/ConditionalCompilationProcessor.h"

#include "frontend/CompilationContext.h"

namespace tevko::driver {

const std::string& ConditionalCompilationProcessor::ModuleNameOf(
    const frontend::ProgramNode& tree, const frontend::CompilationContext& context) {
  // This is static, so the reference returned for an unregistered tree stays valid after the call.
  static const std::string kMain = "__main__";
  const frontend::SourceModule* file = context.Modules.FileOf(&tree);
  return file != nullptr ? file->Name : kMain;
}

void ConditionalCompilationProcessor::Process(frontend::ProgramNode& tree,
                                              frontend::CompilationContext& context) {
  compilator_.Evaluator.ModuleName = ModuleNameOf(tree, context);
  compilator_.Process(tree);
}

} // namespace tevko::driver

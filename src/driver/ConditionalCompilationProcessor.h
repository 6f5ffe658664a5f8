// Decides a module's compile-time conditions in place, with `__name__` set to
// the module's own name ("__main__" for the entry program).
#pragma once

#include <string>

#include "driver/IAstProcessor.h"
#include "frontend/ConditionalCompilator.h"

namespace tevko::driver {

class ConditionalCompilationProcessor : public IAstProcessor {
public:
  explicit ConditionalCompilationProcessor(frontend::ConditionalCompilator& compilator)
      : compilator_(compilator) {}
  void Process(frontend::ProgramNode& tree, frontend::CompilationContext& context) override;

  // The name a tree is known by: "__main__" for the entry program, else the
  // first name it was registered under, "__main__" when it has none.
  static const std::string& ModuleNameOf(const frontend::ProgramNode& tree,
                                         const frontend::CompilationContext& context);

private:
  frontend::ConditionalCompilator& compilator_;
};

} // namespace tevko::driver

// Decides a module's compile-time conditions in place, with `__name__` set to
// the module's own name ("__main__" for the entry program).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "driver/IAstProcessor.h"
#include "frontend/ConditionalCompilator.h"

namespace tevko::driver {

class ConditionalCompilationProcessor : public IAstProcessor {
public:
  explicit ConditionalCompilationProcessor(frontend::ConditionalCompilator& compilator)
      : compilator_(compilator) {}
  void Process(frontend::ProgramNode& tree, common::CompilationContext& context) override;

  // The name a tree is known by: "__main__" for the entry program, else the
  // first name it was registered under, "__main__" when it has none.
  const std::string& ModuleNameOf(const frontend::ProgramNode& tree,
                                  const common::CompilationContext& context);

private:
  frontend::ConditionalCompilator& compilator_;
  // Tree -> first registered name. Modules are only ever added while this
  // phase runs, so the index is rebuilt when the module count changes.
  std::unordered_map<const frontend::ProgramNode*, std::string> names_;
  std::size_t indexedModules_ = 0;
  bool indexed_ = false;
};

} // namespace tevko::driver

#pragma once

#include <string_view>

#include "frontend/CompilationContext.h"

namespace tevko::driver {

// One step of the pipeline. Phases talk to each other only through the context.
class ICompilerPhase {
public:
  virtual ~ICompilerPhase() = default;
  // The display name used in progress lines.
  virtual std::string_view Name() const = 0;
  virtual void Execute(frontend::CompilationContext& context) = 0;
};

} // namespace tevko::driver

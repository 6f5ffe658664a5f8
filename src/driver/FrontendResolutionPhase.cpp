#include "driver/FrontendResolutionPhase.h"

#include <stdexcept>

namespace tevko::driver {

// Needs the main syntax tree from parsing.
bool FrontendResolutionPhase::Guard(common::CompilationContext& context) {
  if (context.Ast != nullptr) return true;
  context.HasErrors = true;
  return false;
}

// Not built yet: fails as an internal error naming the phase.
void FrontendResolutionPhase::Run(common::CompilationContext&) {
  throw std::runtime_error("The phase 'Semantic & Dependency Resolution' is not available in this build yet.");
}

} // namespace tevko::driver

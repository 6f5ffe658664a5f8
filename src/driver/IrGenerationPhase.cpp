#include "driver/IrGenerationPhase.h"

#include <stdexcept>

namespace tevko::driver {

// Needs the main syntax tree from parsing.
bool IrGenerationPhase::Guard(common::CompilationContext& context) {
  if (context.Ast != nullptr) return true;
  context.HasErrors = true;
  return false;
}

// Not built yet: fails as an internal error naming the phase.
void IrGenerationPhase::Run(common::CompilationContext&) {
  throw std::runtime_error("The phase 'IR Generation' is not available in this build yet.");
}

} // namespace tevko::driver

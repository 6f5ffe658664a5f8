#include "driver/BackendPhase.h"

#include <stdexcept>

namespace tevko::driver {

// Needs the program IR from IR generation.
bool BackendPhase::Guard(common::CompilationContext& context) {
  if (context.Ir != nullptr) return true;
  context.HasErrors = true;
  return false;
}

// Not built yet: fails as an internal error naming the phase.
void BackendPhase::Run(common::CompilationContext&) {
  throw std::runtime_error("The phase 'Backend Phase' is not available in this build yet.");
}

} // namespace tevko::driver

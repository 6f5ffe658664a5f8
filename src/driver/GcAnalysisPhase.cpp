#include "driver/GcAnalysisPhase.h"

#include <stdexcept>

namespace tevko::driver {

// Needs the program IR from IR generation.
bool GcAnalysisPhase::Guard(common::CompilationContext& context) {
  if (context.Ir != nullptr) return true;
  context.HasErrors = true;
  return false;
}

// Not built yet: fails as an internal error naming the phase.
void GcAnalysisPhase::Run(common::CompilationContext&) {
  throw std::runtime_error("The phase 'GC Analysis' is not available in this build yet.");
}

} // namespace tevko::driver

#include "driver/BootstrapPhase.h"

#include <stdexcept>

namespace tevko::driver {

// Not built yet: fails as an internal error naming the phase.
void BootstrapPhase::Run(common::CompilationContext&) {
  throw std::runtime_error("The phase 'Bootstrapping' is not available in this build yet.");
}

} // namespace tevko::driver

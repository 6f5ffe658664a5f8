#include "driver/ParsingPhase.h"

#include <stdexcept>

namespace tevko::driver {

// Not built yet: fails as an internal error naming the phase.
void ParsingPhase::Run(common::CompilationContext&) {
  throw std::runtime_error("The phase 'Lexical & Syntax Analysis' is not available in this build yet.");
}

} // namespace tevko::driver

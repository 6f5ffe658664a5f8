/*
 * Hands each module tree to the shared visitor with the context's chip-bootstrapped flag.
 */
#include "driver/PreScanProcessor.h"

#include "frontend/CompilationContext.h"

namespace tevko::driver {

void PreScanProcessor::Process(frontend::ProgramNode& tree, frontend::CompilationContext& context) {
  visitor_.Scan(tree, context.ChipBootstrapped);
}

} // namespace tevko::driver

#include "driver/PreScanProcessor.h"

#include "common/CompilationContext.h"

namespace tevko::driver {

void PreScanProcessor::Process(frontend::ProgramNode& tree, common::CompilationContext& context) {
  visitor_.Scan(tree, context.ChipBootstrapped);
}

} // namespace tevko::driver

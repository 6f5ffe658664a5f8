// Fills the chip from --target and the architecture from --arch while no
// module has declared them. The tree itself is not looked at.
#pragma once

#include "driver/IAstProcessor.h"

namespace tevko::driver {

class DeviceConfigFallbackProcessor : public IAstProcessor {
public:
  void Process(frontend::ProgramNode& tree, frontend::CompilationContext& context) override;
};

} // namespace tevko::driver

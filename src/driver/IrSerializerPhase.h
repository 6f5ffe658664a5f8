/*
 * Declares the phase that writes the program IR to the requested file in place of the back end.
 */
#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class IrSerializerPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "IR Emit"; }
  bool Guard(frontend::CompilationContext& context) override;
  void Run(frontend::CompilationContext& context) override;
};

} // namespace tevko::driver

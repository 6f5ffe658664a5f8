/*
 * Fills an empty chip or architecture from the command-line options. Values already set are left
 * alone.
 */
#include "driver/DeviceConfigFallbackProcessor.h"

#include "frontend/CompilationContext.h"

namespace tevko::driver {

void DeviceConfigFallbackProcessor::Process(frontend::ProgramNode&,
                                            frontend::CompilationContext& context) {
  // Once both are set, each later call changes nothing.
  if (context.Device.Chip.empty()) context.Device.Chip = context.Options.Target;
  if (context.Device.Arch.empty()) context.Device.Arch = context.Options.Arch;
}

} // namespace tevko::driver

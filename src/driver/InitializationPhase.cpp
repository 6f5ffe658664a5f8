#include "driver/InitializationPhase.h"

#include <string>

#include "common/Diagnostic.h"
#include "common/TextFile.h"

namespace tevko::driver {

void InitializationPhase::Run(frontend::CompilationContext& context) {
  const common::CompilerOptions& options = context.Options;
  ir::DeviceConfig& device = context.Device;

  device.Frequency = options.Frequency;
  device.ResetVector = options.ResetVector;
  device.InterruptVector = options.InterruptVector;
  // --arch names the build target that chip descriptions are checked against;
  // the architecture itself comes from the chip module or the later fallback.
  if (!options.Arch.empty()) device.TargetChip = options.Arch;

  // KEY=VALUE, split at the first "="; an entry without one is ignored and a
  // later key replaces an earlier one.
  for (const std::string& entry : options.Configs) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    device.Fuses[entry.substr(0, eq)] = entry.substr(eq + 1);
  }

  try {
    context.Modules.SetEntry(options.FilePath, common::TextFile::ReadAllText(options.FilePath));
  } catch (const std::exception& error) {
    common::Diagnostic::ReportFatal(error.what());
    context.HasErrors = true;
    return;
  }

  for (const std::string& include : options.Includes) context.SearchPaths.push_back(include);
  std::size_t slash = options.FilePath.rfind('/');
  if (slash != std::string::npos)
    context.SearchPaths.push_back(slash == 0 ? std::string("/") : options.FilePath.substr(0, slash));
}

} // namespace tevko::driver

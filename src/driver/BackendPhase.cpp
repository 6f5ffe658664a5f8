#include "driver/BackendPhase.h"

#include <sstream>

#include "common/Logger.h"
#include "common/NumberText.h"
#include "driver/OutputPath.h"
#include "frontend/CompilationContext.h"
#include "ir/OutputFile.h"
#include "pio/CodeGenFactory.h"
#include "pio/PioProgramError.h"

namespace tevko::driver {

namespace {

// A refused statement of an imported module is shown with that module's
// lines: its line markers name it "<last part of its name>.py", the main
// program "main.py".
void ShowInModule(const frontend::CompilationContext& context, pio::PioProgramError& error) {
  if (error.SourceFile().empty() || error.SourceFile() == "main.py") return;
  for (const frontend::SourceModule& module : context.Modules.Modules()) {
    if (&module == context.Modules.Entry()) continue;
    const std::size_t dot = module.Name.rfind('.');
    const std::string last = dot == std::string::npos ? module.Name : module.Name.substr(dot + 1);
    if (last + ".py" != error.SourceFile()) continue;
    error.InFile(module.Path, module.Text);
    return;
  }
}

} // namespace

BackendPhase::BackendPhase() : factory_(&pio::CodeGenFactory::Create) {}

// Needs the program IR from IR generation.
bool BackendPhase::Guard(frontend::CompilationContext& context) {
  if (context.Ir != nullptr) return true;
  context.HasErrors = true;
  return false;
}

void BackendPhase::Run(frontend::CompilationContext& context) {
  ir::DeviceConfig& device = context.Device;
  const common::CompilerOptions& options = context.Options;
  OutputPath::CheckNotAnInput(options.OutputPath, context);

  // The architecture is chosen before the fill-ins below change anything.
  const std::string arch = !device.Arch.empty() ? device.Arch : !device.Chip.empty() ? device.Chip : options.Arch;
  if (device.Chip.empty()) device.Chip = options.Target;
  if (device.Arch.empty()) device.Arch = options.Arch;
  if (device.TargetChip.empty()) device.TargetChip = device.Chip;

  // A refused architecture or program must leave no directory or file
  // behind and an earlier output as it was: the text is rendered whole in
  // memory before the destination is touched.
  std::unique_ptr<ir::CodeGen> generator = factory_(arch, device);

  const std::string& outputPath = options.OutputPath;
  common::Logger::Verbose("tevkoc", "Compiling " + options.FilePath + " -> " + outputPath + " (" + arch +
                                        " @ " + common::ToDecimal(device.Frequency) + "Hz)");
  std::ostringstream text;
  try {
    generator->Compile(*context.Ir, text);
  } catch (pio::PioProgramError& error) {
    ShowInModule(context, error);
    throw;
  }

  ir::OutputFile::CreateDirectoriesFor(outputPath);
  ir::OutputFile::Write(outputPath, text.view());
  common::Logger::Verbose("tevkoc", "Output written to " + outputPath);
}

} // namespace tevko::driver

#include "driver/BootstrapPhase.h"

#include <exception>
#include <string>

#include "common/CompilerError.h"
#include "common/Diagnostic.h"
#include "common/TextFile.h"
#include "frontend/CompilationContext.h"
#include "frontend/TargetLoader.h"

namespace tevko::driver {

namespace {

// The build stops here, so the failure is an error line, not a warning.
void ReportFailure(frontend::CompilationContext& context, const std::string& message) {
  common::Diagnostic::ReportError("Chip bootstrap failed: " + message);
  context.HasErrors = true;
}

} // namespace

void BootstrapPhase::Run(frontend::CompilationContext& context) {
  const common::CompilerOptions& options = context.Options;
  if (options.Target.empty()) return;

  try {
    frontend::TargetLoaderResult result =
        frontend::TargetLoader::Bootstrap(options.Target, context.SearchPaths, context.Arena,
                                          context.Symbols.get());
    const ir::DeviceConfig& config = result.Config;
    ir::DeviceConfig& device = context.Device;
    device.Chip = config.Chip;
    device.DetectedChip = config.DetectedChip;
    device.Arch = config.Arch;
    // A size the chip module leaves out keeps what the device already had.
    if (config.RamSize > 0) device.RamSize = config.RamSize;
    if (config.FlashSize > 0) device.FlashSize = config.FlashSize;
    if (config.EepromSize > 0) device.EepromSize = config.EepromSize;
    if (device.TargetChip.empty()) device.TargetChip = options.Target;

    context.Modules.Add(result.ModuleName, result.FilePath, std::move(result.SourceText), result.Ast);
    context.ChipBootstrapped = true;
  } catch (const frontend::ChipNotFoundError& missing) {
    common::Diagnostic::ReportError("unknown chip '" + missing.Chip + "': no " + missing.SearchedFor +
                                    " in the folders searched (" + missing.Directories + ")");
    context.HasErrors = true;
  } catch (const common::CompilerError& error) {
    // A lexical or syntax error in the chip module is shown against that
    // module's own file and lines; anything else has no place to show.
    if (error.HasFile() && error.Line() > 0) {
      common::Diagnostic::Report(error, context.SourceCode(), options.FilePath);
      context.HasErrors = true;
    } else {
      ReportFailure(context, error.Message());
    }
  } catch (const common::SourceTooLargeError& error) {
    common::Diagnostic::ReportFatal(error.what());
    context.HasErrors = true;
  } catch (const std::exception& error) {
    ReportFailure(context, error.what());
  }
}

} // namespace tevko::driver

#include "driver/CompilerDriver.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>

#include "common/Logger.h"
#include "common/Version.h"
#include "frontend/CompilationContext.h"

namespace tevko::driver {

int CompilerDriver::Run(const common::CompilerOptions& options) {
  using common::Logger;
  Logger::VerboseEnabled = options.Verbose;
  Logger::PlainOutput = isatty(STDOUT_FILENO) == 0;
  Logger::PrintBanner(common::kVersion);

  auto owned = std::make_unique<frontend::CompilationContext>(options);
  frontend::CompilationContext& context = *owned;
#ifndef TEVKO_SANITIZE_BUILD
  // Freeing a large program's trees and IR one node at a time costs a tenth
  // of the run; the process is about to end, so the kernel reclaims it whole.
  struct Leave {
    std::unique_ptr<frontend::CompilationContext>& Context;
    bool Wanted;
    ~Leave() {
      if (Wanted) (void)Context.release();
    }
  } leave{owned, leaveContextAtExit_};
  // The trees die with the process, so their destructors need no record.
  if (leaveContextAtExit_) context.Arena.ForgoDestructors();
#endif
  for (const auto& phase : phases_) {
    auto start = std::chrono::steady_clock::now();
    Logger::PhaseStart(phase->Name());
    try {
      phase->Execute(context);
    } catch (const std::exception& error) {
      Logger::Error("Fatal", "Unhandled exception in phase '" + std::string(phase->Name()) +
                                 "': " + error.what());
      context.HasErrors = true;
    } catch (...) {
      Logger::Error("Fatal", "Unhandled exception in phase '" + std::string(phase->Name()) +
                                 "': unknown exception");
      context.HasErrors = true;
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (context.HasErrors) {
      Logger::BuildFailed(phase->Name());
      return 1;
    }
    Logger::PhaseEnd(phase->Name(), WholeMilliseconds(elapsed));
  }

  Logger::PrintTargetSummary(context.Device.Chip, context.Device.Frequency);
  // An IR build has already announced its file from the emit phase.
  if (!options.WantsIrFile()) Logger::BuildSuccess(options.OutputPath);
  return 0;
}

} // namespace tevko::driver

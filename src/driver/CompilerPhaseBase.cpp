/*
 * Runs a phase behind its Guard and turns each kind of thrown failure into one printed diagnostic,
 * setting context.HasErrors so the driver stops after this phase.
 */
#include "driver/CompilerPhaseBase.h"

#include <exception>

#include "common/CompilerError.h"
#include "common/Diagnostic.h"
#include "common/TextFile.h"
#include "ir/OutputFile.h"

namespace tevko::driver {

bool CompilerPhaseBase::Guard(frontend::CompilationContext&) { return true; }

void CompilerPhaseBase::Execute(frontend::CompilationContext& context) {
  // A false Guard returns silently, because the override has already set HasErrors.
  if (!Guard(context)) return;
  try {
    Run(context);
  } catch (const common::CompilerError& error) {
    // Reported against the entry program's source and Options.FilePath unless the error has been
    // tagged with another file.
    common::Diagnostic::Report(error, context.SourceCode(), context.Options.FilePath);
    context.HasErrors = true;
  } catch (const common::IoError& error) {
    // A source file that cannot be read, or is too large.
    common::Diagnostic::ReportFatal(error.what());
    context.HasErrors = true;
  } catch (const ir::OutputError& error) {
    common::Diagnostic::ReportError(error.what());
    context.HasErrors = true;
  } catch (const std::exception& error) {
    // Anything not caught by the branches above, including non-standard throws, is reported as an
    // internal error.
    common::Diagnostic::ReportInternal(error.what(), context.Options.FilePath);
    context.HasErrors = true;
  } catch (...) {
    common::Diagnostic::ReportInternal("unknown exception", context.Options.FilePath);
    context.HasErrors = true;
  }
}

} // namespace tevko::driver

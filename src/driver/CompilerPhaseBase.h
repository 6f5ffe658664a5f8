#pragma once

#include "driver/ICompilerPhase.h"

namespace tevko::driver {

// Base of every phase: Execute checks the phase's precondition, runs it, and
// turns any failure into a printed diagnostic and context.HasErrors.
class CompilerPhaseBase : public ICompilerPhase {
public:
  void Execute(frontend::CompilationContext& context) final;

  // The precondition. An override that finds its input missing sets
  // context.HasErrors itself and returns false without printing anything.
  virtual bool Guard(frontend::CompilationContext& context);

  // The phase's work. User errors are thrown as CompilerError; anything else
  // thrown is reported as an internal error.
  virtual void Run(frontend::CompilationContext& context) = 0;
};

} // namespace tevko::driver

#pragma once

#include "driver/CompilerPhaseBase.h"
#include "ir/Instruction.h"

namespace tevko::driver {

class GcAnalysisPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "GC Analysis"; }
  bool Guard(frontend::CompilationContext& context) override;
  void Run(frontend::CompilationContext& context) override;

  // Whether a Copy, Return, Call, Binary or Unary names a GC_REF variable or
  // temporary among the operands it carries; other kinds never count.
  static bool HasGcRefOperand(const ir::Instruction& instruction);
};

} // namespace tevko::driver

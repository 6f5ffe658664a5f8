#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class BackendPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Backend Phase"; }
  bool Guard(common::CompilationContext& context) override;
  void Run(common::CompilationContext& context) override;
};

} // namespace tevko::driver

// The IR optimiser: whole-program checks and the per-function rewriting
// passes. The passes are not built yet: Optimize hands back an unchanged copy
// of its argument, which already keeps the contract callers rely on (a new
// program, the argument untouched, instruction records shared).
#pragma once

#include "ir/ProgramIR.h"

namespace tevko::opt {

class Optimizer {
public:
  Optimizer() = delete;

  static ir::ProgramIR Optimize(const ir::ProgramIR& program);
};

} // namespace tevko::opt

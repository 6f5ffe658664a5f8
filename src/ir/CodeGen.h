// An in-process code generator: turns a whole program into target assembly.
#pragma once

#include <ostream>

#include "ir/ProgramIR.h"

namespace tevko::ir {

class CodeGen {
public:
  virtual ~CodeGen() = default;
  // Writes the target assembly text of the whole program to `out`. Fails by
  // throwing when the target cannot express the program; text already
  // written stays in `out`.
  virtual void Compile(const ProgramIR& program, std::ostream& out) = 0;
};

} // namespace tevko::ir

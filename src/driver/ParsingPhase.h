/*
 * Declares the phase that parses the entry file into the main syntax tree.
 */
#pragma once

#include "driver/CompilerPhaseBase.h"

namespace tevko::driver {

class ParsingPhase : public CompilerPhaseBase {
public:
  std::string_view Name() const override { return "Lexical & Syntax Analysis"; }
  void Run(frontend::CompilationContext& context) override;
};

} // namespace tevko::driver

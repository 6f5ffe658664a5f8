// Where the generator is reading: the module whose tree is scanned or lowered,
// the file name its line markers carry and the line of the statement being
// lowered. Errors are reported there.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/Ast.h"

namespace tevko::irgen {

struct SourcePosition {
  const frontend::ProgramNode* Module = nullptr;  // null for the main program
  std::string ModuleName;                         // dotted; "" for the main program
  std::string File;                               // "main.py" for the main program
  // Line of the statement being lowered; not advanced inside inline
  // expansions, so an error there points at the call.
  std::int32_t Line = 0;
};

} // namespace tevko::irgen

// One function waiting to be lowered: the module it was declared in travels
// with it, since lowering runs after every scan.
#pragma once

#include <string>

#include "frontend/Ast.h"

namespace tevko::irgen {

struct FunctionEntry {
  std::string Prefix;  // "" for the main program
  frontend::FunctionDef* Definition = nullptr;
  std::string SourceFile;  // "main.py" for the main program
  const frontend::ProgramNode* Module = nullptr;  // null for the main program
  std::string ModuleName;  // dotted; "" for the main program
};

} // namespace tevko::irgen

// The symbol tables of one imported module, keyed by the module's own bare
// names (no prefix).
#pragma once

#include <string>
#include <vector>

#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/OrderedMap.h"
#include "irgen/SymbolInfo.h"

namespace tevko::irgen {

struct ModuleScope {
  OrderedMap<std::string, SymbolInfo> Symbols;
  OrderedMap<std::string, ir::DataType> MutableGlobals;
  // Bare function name -> return type text.
  OrderedMap<std::string, std::string> ReturnTypes;
  // Bare function name -> parameter names.
  OrderedMap<std::string, std::vector<std::string>> ParamNames;
  // Bare name -> definition of the module's @inline functions.
  OrderedMap<std::string, frontend::FunctionDef*> Functions;
};

} // namespace tevko::irgen

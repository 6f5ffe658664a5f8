// The symbol tables of one imported module, keyed by the module's own bare
// names (no prefix). Modules imported under two names share one scope.
#pragma once

#include <string>

#include "ir/DataType.h"
#include "ir/OrderedMap.h"
#include "irgen/FunctionInfo.h"
#include "irgen/SymbolInfo.h"

namespace tevko::irgen {

struct ModuleScope {
  OrderedMap<std::string, SymbolInfo> Symbols;
  OrderedMap<std::string, ir::DataType> MutableGlobals;
  // Every function the module defines, by bare name; FunctionInfo::Expanded
  // marks its @inline functions.
  OrderedMap<std::string, FunctionInfo> Functions;
};

} // namespace tevko::irgen

// The state of one compilation, shared by every phase. Phases never call each
// other; everything one phase hands to a later one lives here.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerOptions.h"
#include "ir/DeviceConfig.h"
#include "ir/OrderedMap.h"

namespace tevko::frontend {
struct ProgramNode;
}
namespace tevko::ir {
struct ProgramIR;
}

namespace tevko::common {

struct CompilationContext {
  explicit CompilationContext(CompilerOptions options) : Options(std::move(options)) {}
  CompilationContext(const CompilationContext&) = delete;
  CompilationContext& operator=(const CompilationContext&) = delete;

  CompilerOptions Options;
  ir::DeviceConfig Device;
  std::string SourceCode;
  std::vector<std::string> SourceLines;
  std::vector<std::string> SearchPaths{"."};
  // Keyed by full file path.
  OrderedMap<std::string, frontend::ProgramNode*> ModulesByPath;
  // Keyed by dotted module name, in load order.
  OrderedMap<std::string, frontend::ProgramNode*> LoadedModules;
  OrderedMap<std::string, std::vector<std::string>> ModuleSourceLines;
  // Module file path -> its whole text, so diagnostics about an imported module
  // can show that module's own lines.
  OrderedMap<std::string, std::string> ModuleSources;
  // File paths being loaded right now (import-cycle guard).
  OrderedSet<std::string> ModulesInProgress;
  frontend::ProgramNode* Ast = nullptr;
  std::shared_ptr<ir::ProgramIR> Ir;
  bool HasErrors = false;
  bool ChipBootstrapped = false;
  bool GcRequired = false;
  // Owns every syntax tree of the compilation.
  common::Arena Arena;
};

} // namespace tevko::common

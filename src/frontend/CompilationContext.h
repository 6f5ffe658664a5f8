// The state of one compilation, shared by every phase. Phases never call each
// other; everything one phase hands to a later one lives here. It lives in the
// front end because it holds the syntax trees; the IR generator never sees it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerOptions.h"
#include "frontend/SourceModule.h"
#include "ir/DeviceConfig.h"
#include "ir/SymbolTable.h"

namespace tevko::ir {
struct ProgramIR;
}

namespace tevko::frontend {

struct CompilationContext {
  explicit CompilationContext(common::CompilerOptions options) : Options(std::move(options)) {}
  CompilationContext(const CompilationContext&) = delete;
  CompilationContext& operator=(const CompilationContext&) = delete;

  common::CompilerOptions Options;
  ir::DeviceConfig Device;
  std::vector<std::string> SearchPaths{"."};
  // Every source file of the program: the entry file (set by initialization,
  // its tree by parsing), the chip module and the imported modules.
  SourceModuleTable Modules;
  // The one interner of the compilation: the lexer interns every name into
  // it, the syntax trees and the IR hold its symbols. The programs built
  // from the trees share it, so it lives as long as the last of them.
  std::shared_ptr<ir::SymbolTable> Symbols = std::make_shared<ir::SymbolTable>();
  std::shared_ptr<ir::ProgramIR> Ir;
  bool HasErrors = false;
  bool ChipBootstrapped = false;
  bool GcRequired = false;
  // Owns every syntax tree of the compilation.
  common::Arena Arena;

  // The entry file's text ("" before it is read) and tree (null before it is
  // parsed).
  const std::string& SourceCode() const {
    static const std::string kNone;
    return Modules.Entry() != nullptr ? Modules.Entry()->Text : kNone;
  }
  ProgramNode* MainTree() const {
    return Modules.Entry() != nullptr ? Modules.Entry()->Tree : nullptr;
  }
};

} // namespace tevko::frontend

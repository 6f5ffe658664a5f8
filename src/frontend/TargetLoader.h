// Finds, reads, parses and pre-scans the chip description module
// "tevko/chips/<chip>.py" named by --target.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ir/DeviceConfig.h"

namespace tevko::common {
class Arena;
}

namespace tevko::ir {
class SymbolTable;
}

namespace tevko::frontend {

struct ProgramNode;

struct TargetLoaderResult {
  // The device as the chip module's device_info call declares it.
  ir::DeviceConfig Config;
  std::string ModuleName;  // "tevko.chips.<chip>"
  std::string FilePath;    // absolute path of the chip module
  ProgramNode* Ast = nullptr;
  std::string SourceText;  // the whole text; its lines are split when it is registered
};

// No chip module for the chip in any search directory. Its message is the
// loader's full text ("Chip definition not found: ..."); the members let the
// driver word the one line it prints.
class ChipNotFoundError : public std::runtime_error {
public:
  ChipNotFoundError(const std::string& message, std::string chip, std::string searchedFor,
                    std::string directories)
      : std::runtime_error(message), Chip(std::move(chip)), SearchedFor(std::move(searchedFor)),
        Directories(std::move(directories)) {}
  std::string Chip;
  std::string SearchedFor;  // "tevko/chips/<chip>.py"
  std::string Directories;  // the search directories, joined with ", "
};

struct TargetLoader {
  // Throws ChipNotFoundError when no search directory holds the module, and
  // a plain std::runtime_error with the user-facing message when it is
  // unreadable or declares no architecture; lexer, parser and device_info
  // errors are CompilerErrors carrying the module's file. Names are
  // interned in `symbols`, the compilation's table, when one is given.
  static TargetLoaderResult Bootstrap(const std::string& chip,
                                      const std::vector<std::string>& searchPaths,
                                      common::Arena& arena, ir::SymbolTable* symbols = nullptr);

  // Absolute path of the chip module in the first directory that holds it.
  static std::string ResolveChipModule(const std::string& chip,
                                       const std::vector<std::string>& searchPaths);
};

} // namespace tevko::frontend

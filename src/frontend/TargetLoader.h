// Finds, reads, parses and pre-scans the chip description module
// "tevko/chips/<chip>.py" named by --target.
#pragma once

#include <string>
#include <vector>

#include "ir/DeviceConfig.h"

namespace tevko::common {
class Arena;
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

struct TargetLoader {
  // Throws a plain std::runtime_error with the user-facing message when the
  // module is missing, unreadable or declares no architecture; lexer, parser
  // and device_info errors are CompilerErrors carrying the module's file.
  static TargetLoaderResult Bootstrap(const std::string& chip,
                                      const std::vector<std::string>& searchPaths,
                                      common::Arena& arena);

  // Absolute path of the chip module in the first directory that holds it.
  static std::string ResolveChipModule(const std::string& chip,
                                       const std::vector<std::string>& searchPaths);
};

} // namespace tevko::frontend

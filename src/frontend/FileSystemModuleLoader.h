// Loads modules as source files from the search directories. All state lives
// in the compilation context, so one loader can serve a whole compilation.
#pragma once

#include "frontend/ModuleLoader.h"

namespace tevko::frontend {

class FileSystemModuleLoader : public IModuleLoader {
public:
  ProgramNode* LoadModule(const std::string& moduleName, const std::string& importerPath,
                          frontend::CompilationContext& context) override;

  std::string ResolveModulePath(const std::string& moduleName,
                                const std::vector<std::string>& searchPaths,
                                const std::string& importerPath,
                                std::int32_t relativeLevel) const override {
    return Resolve(moduleName, searchPaths, importerPath, relativeLevel);
  }

  // The path search itself: "dir/a/b.py" before "dir/a/b/__init__.py", the
  // directories in order; "asyncio" is looked up as "tevko.asyncio". A
  // relative level above 0 searches from the importer's directory instead.
  static std::string Resolve(const std::string& moduleName,
                             const std::vector<std::string>& searchPaths,
                             const std::string& importerPath, std::int32_t relativeLevel);
};

} // namespace tevko::frontend

// The interface through which the module graph and front-end resolution load
// imported modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tevko::frontend {

struct CompilationContext;
struct ImportStmt;
struct ProgramNode;

class IModuleLoader {
public:
  virtual ~IModuleLoader() = default;

  // The syntax tree of the named module, parsed on first use and registered in
  // the context under that name. Throws a CompilerError ("ImportError" when
  // the module cannot be found; the lexer's and parser's errors carry the
  // module's file).
  virtual ProgramNode* LoadModule(const std::string& moduleName, const std::string& importerPath,
                                  frontend::CompilationContext& context) = 0;

  // LoadModule for the module an import statement names; a module that
  // cannot be loaded (an error with no place of its own) is reported at the
  // start of that statement's line.
  ProgramNode* LoadImported(const ImportStmt& import, const std::string& importerPath,
                            frontend::CompilationContext& context);

  // Rewrites each `from pkg import sub` of the module's imports, where `pkg`
  // is a directory of modules (no file of its own) and `pkg.sub` a module,
  // into `import pkg.sub as sub`, as Python binds a namespace package's
  // submodule; names that are no such submodule stay in the from-import.
  void ImportSubmodulesByName(ProgramNode& module, const std::string& importerPath,
                              frontend::CompilationContext& context) const;

  // The file path of a module on the search path. Throws a plain
  // std::runtime_error carrying the user-facing message when nothing matches.
  virtual std::string ResolveModulePath(const std::string& moduleName,
                                        const std::vector<std::string>& searchPaths,
                                        const std::string& importerPath,
                                        std::int32_t relativeLevel) const = 0;
};

} // namespace tevko::frontend

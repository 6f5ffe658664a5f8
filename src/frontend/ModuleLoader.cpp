/*
 * Two helpers built on the virtual LoadModule and ResolveModulePath. LoadImported loads an
 * import's module and moves an error that has no line or file of its own to the import statement's
 * line. ImportSubmodulesByName rewrites the module's import list in place: each absolute
 * from-import of a package with no file of its own is split so that names which resolve as
 * `pkg.name` become plain module imports.
 */
#include "frontend/ModuleLoader.h"

#include "common/CompilerError.h"
#include <stdexcept>

#include "frontend/Ast.h"
#include "frontend/BuiltinModuleNames.h"
#include "frontend/CompilationContext.h"

namespace tevko::frontend {

ProgramNode* IModuleLoader::LoadImported(const ImportStmt& import, const std::string& importerPath,
                                         frontend::CompilationContext& context) {
  try {
    return LoadModule(import.Module, importerPath, context);
  } catch (const common::CompilerError& error) {
    // Errors inside the module (its syntax) carry their own file and line.
    if (error.Line() != 0 || error.HasFile() || import.Line <= 0) throw;
    // The error keeps its type, message and length but is placed at column 1 of the import's line.
    throw common::CompilerError(error.ErrorType(), error.Message(), import.Line, 1, error.Length());
  }
}

void IModuleLoader::ImportSubmodulesByName(ProgramNode& module, const std::string& importerPath,
                                           frontend::CompilationContext& context) const {
  auto resolves = [&](const std::string& name) {
    try {
      // Used only as a yes/no test at relative level 0: the path is discarded, and a runtime_error
      // means "not found".
      ResolveModulePath(name, context.SearchPaths, importerPath, 0);
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  };
  auto fromNamespacePackage = [&](const ImportStmt& import) {
    return import.RelativeLevel == 0 && !import.Names.empty() && import.Names.front() != "*" &&
           !BuiltinModuleNames::Contains(import.Module) && !resolves(import.Module);
  };
  bool any = false;
  for (const ImportStmt* import : module.Imports) any = any || fromNamespacePackage(*import);
  // If no import qualifies, the list is left as it was.
  if (!any) return;

  std::vector<ImportStmt*> imports;
  for (ImportStmt* import : module.Imports) {
    if (!fromNamespacePackage(*import)) {
      imports.push_back(import);
      continue;
    }
    std::vector<std::string> rest;
    for (const std::string& name : import->Names) {
      std::string submodule = import->Module + "." + name;
      if (!resolves(submodule)) {
        rest.push_back(name);
        continue;
      }
      auto* single = context.Arena.Make<ImportStmt>(std::move(submodule), std::vector<std::string>{}, 0);
      single->Line = import->Line;
      const std::string* alias = import->Aliases.find(name);
      // The new import binds under the name's alias, or under the name itself when it has none.
      single->ModuleAlias = alias != nullptr ? *alias : name;
      imports.push_back(single);
    }
    // If no name resolved, the original statement is kept. If some did, the remaining names get a
    // new from-import that keeps their aliases. If all did, the original statement is dropped.
    if (rest.size() == import->Names.size()) {
      imports.push_back(import);
    } else if (!rest.empty()) {
      // The names left keep reporting the package as not found.
      auto* left = context.Arena.Make<ImportStmt>(import->Module, std::move(rest), 0);
      left->Line = import->Line;
      for (const std::string& name : left->Names)
        if (const std::string* alias = import->Aliases.find(name)) left->Aliases[name] = *alias;
      imports.push_back(left);
    }
  }
  // The rebuilt list keeps the original imports' order.
  module.Imports = std::move(imports);
}

} // namespace tevko::frontend

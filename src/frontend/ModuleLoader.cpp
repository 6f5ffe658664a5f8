#include "frontend/ModuleLoader.h"

#include "common/CompilerError.h"
#include "frontend/Ast.h"

namespace tevko::frontend {

ProgramNode* IModuleLoader::LoadImported(const ImportStmt& import, const std::string& importerPath,
                                         frontend::CompilationContext& context) {
  try {
    return LoadModule(import.Module, importerPath, context);
  } catch (const common::CompilerError& error) {
    // Errors inside the module (its syntax) carry their own file and line.
    if (error.Line() != 0 || error.HasFile() || import.Line <= 0) throw;
    throw common::CompilerError(error.ErrorType(), error.Message(), import.Line, 1, error.Length());
  }
}

} // namespace tevko::frontend

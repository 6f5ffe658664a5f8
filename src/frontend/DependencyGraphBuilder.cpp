#include "frontend/DependencyGraphBuilder.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "frontend/BuiltinModuleNames.h"
#include "frontend/CompilationContext.h"
#include "frontend/ConditionalImportExtractor.h"

namespace tevko::frontend {

namespace {

struct Pending {
  ProgramNode* module;
  std::string path;
  std::string name;  // the value of __name__ while its imports are previewed
};

// Errors met while an imported module's imports are followed concern that
// module's file, not the entry file.
[[noreturn]] void RethrowInModule(common::CompilerError& error, const Pending& current,
                                  const CompilationContext& context) {
  if (current.module != context.MainTree()) {
    if (const SourceModule* file = context.Modules.FileOf(current.module))
      error.InFile(file->Path, file->Text);
  }
  throw;
}

} // namespace

DependencyGraph DependencyGraphBuilder::Build(ProgramNode* mainAst, const std::string& mainFilePath,
                                              frontend::CompilationContext& context) {
  DependencyGraph graph;
  std::deque<Pending> queue;
  std::unordered_set<std::string> queued;  // the main module's name is never entered
  // A module's `__name__` is the first name it was loaded under, as conditional
  // compilation will see it, even when it is scanned again under another name.
  std::unordered_map<const ProgramNode*, std::string> moduleNames;
  int taken = 0;

  queue.push_back({mainAst, mainFilePath, "__main__"});
  graph.AddNode(mainAst);

  while (!queue.empty()) {
    if (++taken > kMaxModules)
      throw common::CompilerError(
          "ImportError", "Dependency graph exceeded maximum size. Possible circular dependency.", 0,
          0, 1);
    Pending current = std::move(queue.front());
    queue.pop_front();

    auto follow = [&](const ImportStmt* import) {
      const std::string& name = import->Module;
      if (BuiltinModuleNames::Contains(name)) return;
      // Every name is resolved as absolute: the relative level is not passed on.
      ProgramNode* imported = Loader.LoadImported(*import, current.path, context);
      std::string importedPath;
      try {
        importedPath = Loader.ResolveModulePath(name, context.SearchPaths, current.path, 0);
      } catch (const common::CompilerError&) {
        throw;
      } catch (const std::runtime_error& failure) {
        // LoadModule just found the file, so this cannot normally fail.
        throw common::CompilerError("ImportError", failure.what(), import->Line, import->Line > 0 ? 1 : 0, 1);
      }
      graph.AddDependencyEdge(imported, current.module, import);
      if (!queued.insert(name).second) return;
      const std::string& moduleName = moduleNames.try_emplace(imported, name).first->second;
      queue.push_back({imported, std::move(importedPath), moduleName});
    };

    try {
      Loader.ImportSubmodulesByName(*current.module, current.path, context);
      for (const ImportStmt* import : current.module->Imports) follow(import);
      for (const ImportStmt* import :
           ConditionalImportExtractor::Extract(*current.module, context.Device, current.name))
        follow(import);
    } catch (common::CompilerError& error) {
      RethrowInModule(error, current, context);
    }
  }
  return graph;
}

} // namespace tevko::frontend

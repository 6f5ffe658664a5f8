// Discovers every module a program imports, breadth-first, loading each once
// through the module loader, and records the import edges in a DependencyGraph.
#pragma once

#include <string>

#include "frontend/DependencyGraph.h"
#include "frontend/ModuleLoader.h"

namespace tevko::frontend {

struct CompilationContext;

class IDependencyGraphBuilder {
public:
  virtual ~IDependencyGraphBuilder() = default;
  virtual DependencyGraph Build(ProgramNode* mainAst, const std::string& mainFilePath,
                                frontend::CompilationContext& context) = 0;
};

class DependencyGraphBuilder : public IDependencyGraphBuilder {
public:
  // More modules than this taken from the queue means something is wrong.
  static constexpr int kMaxModules = 5000;

  explicit DependencyGraphBuilder(IModuleLoader& loader) : Loader(loader) {}

  // Loads (and registers in the context) every module reached from mainAst
  // through top-level imports and imports in compile-time branches that are
  // taken. Imports of "tevko.types", "tevko.chips" and "enum" are skipped.
  DependencyGraph Build(ProgramNode* mainAst, const std::string& mainFilePath,
                        frontend::CompilationContext& context) override;

  IModuleLoader& Loader;
};

} // namespace tevko::frontend

// Directed graph over module syntax trees with a breadth-first topological
// sort. Edges run from an imported module to its importer, so the sort yields
// every module after all the modules it imports.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/CompilerError.h"
#include "ir/OrderedMap.h"

namespace tevko::frontend {

struct ImportStmt;
struct ProgramNode;

// The "SemanticError" of an import cycle, at the line of the import that
// closes it; Importer is the module holding that import (its file is the
// one the error concerns), null when no import statement is known.
class ImportCycleError : public common::CompilerError {
public:
  ImportCycleError(const ProgramNode* importer, int line)
      : CompilerError("SemanticError", "Cyclic dependency detected. Cannot build compilation tree.",
                      line, line > 0 ? 1 : 0, 1),
        Importer(importer) {}
  const ProgramNode* Importer;
};

class DependencyGraph {
public:
  // Adds the module with no successors and in-degree 0; a known module is left alone.
  void AddNode(ProgramNode* module);

  // One edge per call, duplicates kept: a module importing another twice
  // holds two edges to it, and the sort releases both. `import` is the
  // statement of `target` that imports `source`, when known.
  void AddDependencyEdge(ProgramNode* source, ProgramNode* target,
                         const ImportStmt* import = nullptr);

  // Consumes the in-degree counts: call once per graph. Throws an
  // ImportCycleError on a cycle, at the import that closes it: following
  // the imports depth-first from the first module, in the order they were
  // added, the first import of a module whose own imports are still being
  // followed.
  std::vector<ProgramNode*> GetTopologicalSort();

  // Modules in the order they were first added.
  const OrderedSet<ProgramNode*>& Nodes() const { return nodes_; }
  const std::vector<ProgramNode*>& Successors(ProgramNode* module) const;
  int32_t InDegree(ProgramNode* module) const;

private:
  struct Import {
    ProgramNode* module;
    const ImportStmt* statement;
  };
  struct Entry {
    std::vector<ProgramNode*> successors;
    std::vector<Import> imports;  // the reverse edges, with their statements
    int32_t inDegree = 0;
  };

  [[noreturn]] void ThrowCycle() const;

  OrderedSet<ProgramNode*> nodes_;
  std::unordered_map<ProgramNode*, Entry> entries_;
};

} // namespace tevko::frontend

// Directed graph over module syntax trees with a breadth-first topological
// sort. Edges run from an imported module to its importer, so the sort yields
// every module after all the modules it imports.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ir/OrderedMap.h"

namespace tevko::frontend {

struct ProgramNode;

class DependencyGraph {
public:
  // Adds the module with no successors and in-degree 0; a known module is left alone.
  void AddNode(ProgramNode* module);

  // One edge per call, duplicates kept: a module importing another twice
  // holds two edges to it, and the sort releases both.
  void AddDependencyEdge(ProgramNode* source, ProgramNode* target);

  // Consumes the in-degree counts: call once per graph. Throws the
  // "SemanticError" on a cycle.
  std::vector<ProgramNode*> GetTopologicalSort();

  // Modules in the order they were first added.
  const OrderedSet<ProgramNode*>& Nodes() const { return nodes_; }
  const std::vector<ProgramNode*>& Successors(ProgramNode* module) const;
  int32_t InDegree(ProgramNode* module) const;

private:
  struct Entry {
    std::vector<ProgramNode*> successors;
    int32_t inDegree = 0;
  };
  OrderedSet<ProgramNode*> nodes_;
  std::unordered_map<ProgramNode*, Entry> entries_;
};

} // namespace tevko::frontend

#include "frontend/DependencyGraph.h"

#include <deque>

#include "common/CompilerError.h"

namespace tevko::frontend {

void DependencyGraph::AddNode(ProgramNode* module) {
  if (nodes_.insert(module)) entries_.try_emplace(module);
}

void DependencyGraph::AddDependencyEdge(ProgramNode* source, ProgramNode* target) {
  AddNode(source);
  AddNode(target);
  entries_.at(source).successors.push_back(target);
  Entry& targetEntry = entries_.at(target);
  // Wraps like the rest of the compiler's counters; unreachable in practice.
  targetEntry.inDegree = static_cast<int32_t>(static_cast<uint32_t>(targetEntry.inDegree) + 1u);
}

const std::vector<ProgramNode*>& DependencyGraph::Successors(ProgramNode* module) const {
  return entries_.at(module).successors;
}

int32_t DependencyGraph::InDegree(ProgramNode* module) const {
  return entries_.at(module).inDegree;
}

std::vector<ProgramNode*> DependencyGraph::GetTopologicalSort() {
  std::vector<ProgramNode*> result;
  result.reserve(nodes_.size());
  std::deque<ProgramNode*> ready;
  for (ProgramNode* module : nodes_)
    if (entries_.at(module).inDegree == 0) ready.push_back(module);

  while (!ready.empty()) {
    ProgramNode* module = ready.front();
    ready.pop_front();
    result.push_back(module);
    for (ProgramNode* successor : entries_.at(module).successors) {
      Entry& entry = entries_.at(successor);
      if (--entry.inDegree == 0) ready.push_back(successor);
    }
  }

  if (result.size() < nodes_.size())
    throw common::CompilerError("SemanticError",
                                "Cyclic dependency detected. Cannot build compilation tree.", 0,
                                0, 1);
  return result;
}

} // namespace tevko::frontend

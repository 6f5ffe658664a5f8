/*
 * Keeps module nodes in first-added order, each with forward edges from imported module to
 * importer and reverse import records holding the statement. GetTopologicalSort runs Kahn's
 * algorithm over the forward edges and in-degrees. Only when some modules are left unordered does
 * ThrowCycle walk the reverse records depth-first to find the import that closes a cycle.
 */
#include "frontend/DependencyGraph.h"

#include <deque>

#include "frontend/Ast.h"

namespace tevko::frontend {

void DependencyGraph::AddNode(ProgramNode* module) {
  // The entry is made only when the set reports a new module, so re-adding a known module keeps
  // its edges and in-degree.
  if (nodes_.insert(module)) entries_.try_emplace(module);
}

void DependencyGraph::AddDependencyEdge(ProgramNode* source, ProgramNode* target,
                                        const ImportStmt* import) {
  AddNode(source);
  AddNode(target);
  entries_.at(source).successors.push_back(target);
  entries_.at(target).imports.push_back({source, import});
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
  // Modules with in-degree 0 import nothing in the graph and seed the queue in first-added order.
  // Example: A imports B, so the edge B→A gives A in-degree 1. B is taken first, its edge drops A
  // to 0, and the result is B, A.
  for (ProgramNode* module : nodes_)
    if (entries_.at(module).inDegree == 0) ready.push_back(module);

  while (!ready.empty()) {
    ProgramNode* module = ready.front();
    ready.pop_front();
    result.push_back(module);
    for (ProgramNode* successor : entries_.at(module).successors) {
      Entry& entry = entries_.at(successor);
      // The counts are decremented in place, so a second sort on the same graph starts from wrong
      // counts.
      if (--entry.inDegree == 0) ready.push_back(successor);
    }
  }

  // Modules on a cycle, or downstream of one, never reach 0, so fewer modules come out than were
  // added.
  if (result.size() < nodes_.size()) ThrowCycle();
  return result;
}

void DependencyGraph::ThrowCycle() const {
  // Iterative depth-first walk: a module is "open" while its imports are
  // being followed; an import of an open module closes a cycle.
  enum class State : std::uint8_t { Unseen, Open, Done };
  std::unordered_map<const ProgramNode*, State> state;
  struct Frame {
    ProgramNode* module;
    std::size_t next;
  };
  std::vector<Frame> stack;
  for (ProgramNode* root : nodes_) {
    if (state[root] != State::Unseen) continue;
    state[root] = State::Open;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::vector<Import>& imports = entries_.at(frame.module).imports;
      if (frame.next == imports.size()) {
        state[frame.module] = State::Done;
        stack.pop_back();
        continue;
      }
      const Import& import = imports[frame.next++];
      State& seen = state[import.module];
      // An Open module is on the current stack path, so reaching it again closes a cycle. Done
      // modules are passed over.
      if (seen == State::Open) {
        const int line = import.statement != nullptr ? import.statement->Line : 0;
        throw ImportCycleError(import.statement != nullptr ? frame.module : nullptr, line);
      }
      if (seen == State::Unseen) {
        seen = State::Open;
        stack.push_back({import.module, 0});
      }
    }
  }
  // Unreachable for a graph the sort could not order; kept as the old report.
  throw ImportCycleError(nullptr, 0);
}

} // namespace tevko::frontend

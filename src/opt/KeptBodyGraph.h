// A body's control-flow graph kept from one pass to a later one while the
// body keeps its shape: the same length, with the same labels and the same
// terminators (kinds and targets) at the same positions. A pass that only
// replaces operands keeps it; a graph built again would be the same.
#pragma once

#include <cstddef>
#include <optional>

#include "opt/BodyGraph.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

class KeptBodyGraph {
public:
  // The tables live in the arena's kept part, which the passes' resets of
  // the arena leave alone.
  explicit KeptBodyGraph(ScratchArena& scratch) : memory_(scratch.Kept()) {}
  KeptBodyGraph(const KeptBodyGraph&) = delete;
  KeptBodyGraph& operator=(const KeptBodyGraph&) = delete;
  ~KeptBodyGraph() { Forget(); }

  // The graph of the body as it is now, or null.
  const BodyGraph* Get() const { return graph_ ? &*graph_ : nullptr; }
  // An empty graph, replacing the one kept, for the caller to build (Add
  // for every instruction, then Finish) from the body as it is now.
  BodyGraph& Fresh(std::size_t instructions) {
    Forget();
    return graph_.emplace(&memory_, instructions, &memory_);
  }
  // The body changed its shape (or may have).
  void Forget() {
    graph_.reset();
    memory_.Reset();
  }

private:
  ScratchArena& memory_;
  std::optional<BodyGraph> graph_;
};

} // namespace tevko::opt

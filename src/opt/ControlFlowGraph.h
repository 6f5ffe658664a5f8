// The control-flow graph of one function body, built for the length of one
// pass: the dead-code sweep and the passes that follow values across blocks
// use it; the body list stays the lasting form.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"

namespace tevko::opt {

struct BasicBlock {
  explicit BasicBlock(std::string name) : LabelName(std::move(name)) {}

  // "entry" for the first block, the name of the Label that starts it, or
  // "bb_<n>" for a block that starts after a terminator.
  std::string LabelName;
  // In body order; a block that starts with a Label holds it first.
  std::vector<ir::InstrPtr> Instructions;
  // Without duplicates. Preds may still name blocks that are no longer in
  // the graph (unreachable ones): check InGraph before using one.
  std::vector<BasicBlock*> Preds;
  std::vector<BasicBlock*> Succs;
  // Position in ControlFlowGraph::Blocks; kNotInGraph once removed.
  std::size_t Position = kNotInGraph;

  static constexpr std::size_t kNotInGraph = static_cast<std::size_t>(-1);
  bool InGraph() const { return Position != kNotInGraph; }
};

struct ControlFlowGraph {
  // The first block; null for an empty body.
  BasicBlock* Entry = nullptr;
  // The blocks reachable from Entry, in body order.
  std::vector<BasicBlock*> Blocks;
  // Every block ever made, removed ones included, since Preds may point at them.
  std::vector<std::unique_ptr<BasicBlock>> Storage;

  // Entry is entered from outside the body (the function is called), so a
  // forward analysis starts it with no facts, even when a back edge makes
  // it the target of a jump from inside the body.
  bool EnteredFromOutside(const BasicBlock& block) const { return &block == Entry; }

  // The instructions of the blocks, concatenated in block order: the body
  // without its unreachable parts.
  std::vector<ir::InstrPtr> Body() const;
};

// Builds the graph of a body: blocks start at labels and after terminators;
// empty blocks are dropped (names keep their numbers); edges come from each
// block's last instruction; blocks not reachable from Entry are dropped.
ControlFlowGraph BuildCfg(const std::vector<ir::InstrPtr>& body);
inline ControlFlowGraph BuildCfg(const ir::Function& f) { return BuildCfg(f.Body); }

// Adds the edge from -> to unless it is already there.
void Connect(BasicBlock& from, BasicBlock& to);

} // namespace tevko::opt

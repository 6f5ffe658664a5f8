// The control-flow graph of one function body with each block's
// instructions in a list of its own, built for the length of one analysis;
// the body list stays the lasting form. The optimiser's passes use the same
// graph as position ranges over the body (BodyGraph.h), which copies no list.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"

namespace tevko::opt {

struct BasicBlock {
  explicit BasicBlock(std::string name, std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : LabelName(std::move(name)), Instructions(memory), Preds(memory), Succs(memory) {}

  // "entry" for the first block, the name of the Label that starts it, or
  // "bb_<n>" for a block that starts after a terminator.
  std::string LabelName;
  // In body order; a block that starts with a Label holds it first.
  std::pmr::vector<ir::Instr> Instructions;
  // Without duplicates. Preds may still name blocks that are no longer in
  // the graph (unreachable ones): check InGraph before using one.
  std::pmr::vector<BasicBlock*> Preds;
  std::pmr::vector<BasicBlock*> Succs;
  // Position of the block's first instruction in the body it was built from.
  std::size_t BodyStart = 0;
  // Position in ControlFlowGraph::Blocks; kNotInGraph once removed.
  std::size_t Position = kNotInGraph;

  static constexpr std::size_t kNotInGraph = static_cast<std::size_t>(-1);
  bool InGraph() const { return Position != kNotInGraph; }
};

struct ControlFlowGraph {
  // The blocks and their lists live in one arena that goes with the graph,
  // or in the caller's: a sweep builds tens of thousands of small lists in
  // a long function, and one release beats freeing each of them.
  explicit ControlFlowGraph(std::pmr::memory_resource* memory = nullptr)
      : OwnMemory(memory != nullptr ? nullptr : std::make_unique<std::pmr::monotonic_buffer_resource>()),
        Memory(memory != nullptr ? memory : OwnMemory.get()), Blocks(Memory), Storage(Memory) {}

  std::unique_ptr<std::pmr::monotonic_buffer_resource> OwnMemory;
  std::pmr::memory_resource* Memory;
  // The first block; null for an empty body.
  BasicBlock* Entry = nullptr;
  // The blocks reachable from Entry, in body order.
  std::pmr::vector<BasicBlock*> Blocks;
  // Every block ever made, removed ones included, since Preds may point at
  // them. BuildCfg reserves room for the most blocks a body can make
  // before adding any, so blocks never move.
  std::pmr::vector<BasicBlock> Storage;

  // Entry is entered from outside the body (the function is called), so a
  // forward analysis starts it with no facts, even when a back edge makes
  // it the target of a jump from inside the body.
  bool EnteredFromOutside(const BasicBlock& block) const { return &block == Entry; }

  // The instructions of the blocks, concatenated in block order: the body
  // without its unreachable parts. TakeBody moves them into `body` (which it
  // empties first), leaving the blocks empty.
  std::vector<ir::Instr> Body() const;
  void TakeBody(std::vector<ir::Instr>& body);
};

// Builds the graph of a body: blocks start at labels and after terminators;
// empty blocks are dropped (names keep their numbers); edges come from each
// block's last instruction; blocks not reachable from Entry are dropped.
// From an rvalue the records are moved into the blocks, leaving `body` a list
// of nulls with its storage, for a caller that puts the graph back into it
// (TakeBody). `memory`, when given, holds the graph's tables and must
// outlive it.
ControlFlowGraph BuildCfg(std::vector<ir::Instr>&& body, std::pmr::memory_resource* memory = nullptr);
ControlFlowGraph BuildCfg(const std::vector<ir::Instr>& body, std::pmr::memory_resource* memory = nullptr);
inline ControlFlowGraph BuildCfg(const ir::Function& f) { return BuildCfg(f.Body); }

// Adds the edge from -> to unless it is already there.
void Connect(BasicBlock& from, BasicBlock& to);

} // namespace tevko::opt

// The control-flow graph of a body as ranges of positions into it: blocks
// hold no copy of their instructions, so building the graph walks the
// records once and moves none of them. A pass that rewrites instructions
// in place (replacing list elements) keeps the graph valid; Compact then
// makes the reachable blocks the body. The blocks and edges are those of
// BuildCfg (ControlFlowGraph.h), which keeps the per-block lists for the
// callers that want them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/Instruction.h"
#include "ir/Symbol.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

// How control leaves a block, read off its last instruction.
struct BlockExit {
  enum Kind : std::uint8_t { FallThrough, Jump, Conditional, Handler, Leaves } How = FallThrough;
  // The label jumped to (Jump, Conditional, Handler).
  ir::Symbol Target;
};
BlockExit ExitOf(const ir::Instruction& last);

class BodyGraph {
public:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  // `memory` holds the graph's tables and must outlive it; `instructions`
  // is about the length of the body. The table of
  // label names is taken from `ids` (or is the graph's own without one).
  BodyGraph(std::pmr::memory_resource* memory, std::size_t instructions, ScratchArena* ids = nullptr);

  // Building: every instruction of the body in order, then Finish. Add
  // returns the block that holds the instruction. Views into the label and
  // jump records are kept until Finish, so the body must not change before.
  std::uint32_t Add(const ir::Instruction& instr) {
    // Exactly the terminators leave other than by falling through (ExitOf);
    // most instructions do neither, and are only counted.
    switch (instr.Kind) {
    case ir::InstrKind::Label: return AddLabel(static_cast<const ir::Label&>(instr));
    case ir::InstrKind::Jump:
    case ir::InstrKind::Return:
    case ir::InstrKind::SignalError: return AddExit(instr);
    default:
      if (ir::IsConditionalJump(instr.Kind)) return AddExit(instr);
      ++position_;
      return static_cast<std::uint32_t>(starts_.size() - 1);
    }
  }
  void Finish();
  // Building by a walk that counts positions itself: only the labels and
  // the terminators are told, each with its position, and Finish is told
  // the body's length. The other instructions cost the graph nothing.
  // Each returns the block that holds the instruction, as Add does.
  std::uint32_t LabelAt(const ir::Label& label, std::uint32_t position) {
    position_ = position;
    return AddLabel(label);
  }
  std::uint32_t ExitAt(const ir::Instruction& instr, std::uint32_t position) {
    position_ = position;
    return AddExit(instr);
  }
  void FinishAt(std::uint32_t length) {
    position_ = length;
    Finish();
  }
  // Add for every instruction of the body, then Finish.
  void Build(const std::vector<ir::Instr>& body);

  // Blocks are numbered in body order; empty ones (a terminator followed
  // by a label) keep a number but have no instruction, no edge, and are
  // never reachable.
  std::uint32_t BlockCount() const { return static_cast<std::uint32_t>(starts_.size() - 1); }
  std::uint32_t Begin(std::uint32_t b) const { return starts_[b]; }
  std::uint32_t End(std::uint32_t b) const { return starts_[b + 1]; }
  bool Reachable(std::uint32_t b) const { return reachable_[b] != 0; }
  // The first non-empty block, entered from outside the body; kNone for an empty body.
  std::uint32_t Entry() const { return entry_; }
  // The blocks reachable from Entry, in body order.
  const std::pmr::vector<std::uint32_t>& Reachables() const { return order_; }

  // Successors without duplicates: a jump's or handler's target first, then
  // the next block.
  template <class F>
  void ForEachSucc(std::uint32_t b, F&& f) const {
    if (succs_[2 * b] != kNone) f(succs_[2 * b]);
    if (succs_[2 * b + 1] != kNone) f(succs_[2 * b + 1]);
  }
  // Predecessors in body order, unreachable ones included: check Reachable.
  // Listed at the first ask: most sweeps ask none.
  template <class F>
  void ForEachPred(std::uint32_t b, F&& f) const {
    if (predStart_.empty()) [[unlikely]]
      ListPreds();
    for (std::uint32_t k = predStart_[b]; k < predStart_[b + 1]; ++k) f(preds_[k]);
  }

  // Moves the instructions of the reachable blocks, in order, to the front
  // of `body` and drops the rest, keeping only positions `keep(p)` accepts.
  // True when the body's length changed.
  template <class Keep>
  bool Compact(std::vector<ir::Instr>& body, Keep&& keep) const {
    const std::size_t before = body.size();
    std::size_t out = 0;
    for (const std::uint32_t b : order_)
      for (std::uint32_t p = Begin(b); p < End(b); ++p)
        if (keep(p)) {
          if (out != p) body[out] = std::move(body[p]);
          ++out;
        }
    body.resize(out);
    return out != before;
  }

private:
  // The blocks the lists have room for before they first grow.
  static constexpr std::size_t kFirstBlocks = 256;

  std::uint32_t AddLabel(const ir::Label& label);
  // A terminator: its block ends after it.
  std::uint32_t AddExit(const ir::Instruction& instr);
  // Fills predStart_ and preds_ from the successors.
  void ListPreds() const;

  std::pmr::memory_resource* memory_;
  std::pmr::vector<std::uint32_t> starts_;
  std::pmr::vector<BlockExit> exits_;
  SymbolIndexLease labels_; // label name -> block; a later label takes over
  std::uint32_t position_ = 0;
  std::pmr::vector<std::uint32_t> succs_;
  // Empty until ListPreds.
  mutable std::pmr::vector<std::uint32_t> predStart_, preds_;
  std::pmr::vector<std::uint8_t> reachable_;
  std::pmr::vector<std::uint32_t> order_;
  std::uint32_t entry_ = kNone;
};

} // namespace tevko::opt

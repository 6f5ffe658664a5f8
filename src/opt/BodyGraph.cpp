#include "opt/BodyGraph.h"

#include <algorithm>

#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

BlockExit ExitOf(const Instruction& last) {
  switch (last.Kind) {
  case InstrKind::Jump: return {BlockExit::Jump, static_cast<const ir::Jump&>(last).Target};
  case InstrKind::Return: return {BlockExit::Leaves, {}};
  case InstrKind::SignalError: {
    // An error goes to its handler, or leaves the function.
    const auto& signal = static_cast<const SignalError&>(last);
    if (signal.CatchLabel) return {BlockExit::Handler, *signal.CatchLabel};
    return {BlockExit::Leaves, {}};
  }
  case InstrKind::BranchOnError: return {BlockExit::Conditional, static_cast<const BranchOnError&>(last).ErrorLabel};
  default:
    if (ir::IsConditionalJump(last.Kind)) return {BlockExit::Conditional, *JumpTargetOf(last)};
    return {};
  }
}

BodyGraph::BodyGraph(std::pmr::memory_resource* memory, std::size_t instructions, ScratchArena* ids)
    : memory_(memory), starts_(memory), exits_(memory), labels_(ids), succs_(memory), predStart_(memory),
      preds_(memory), reachable_(memory), order_(memory) {
  // Every block but the entry starts at a label or after a terminator, and
  // most instructions are neither: the lists grow with the blocks met. Room
  // for one per instruction would make the scratch arena add chunks of that
  // size for a long body of few blocks (an array's initialisation), kept
  // for every later function.
  const std::size_t room = std::min<std::size_t>(instructions + 2, kFirstBlocks);
  starts_.reserve(room);
  exits_.reserve(room);
  // The entry block.
  starts_.push_back(0);
  exits_.emplace_back();
}

std::uint32_t BodyGraph::AddLabel(const ir::Label& label) {
  const auto block = static_cast<std::uint32_t>(starts_.size());
  starts_.push_back(position_++);
  exits_.emplace_back();
  labels_->Assign(label.Name, block);
  return block;
}

std::uint32_t BodyGraph::AddExit(const Instruction& instr) {
  const auto block = static_cast<std::uint32_t>(starts_.size() - 1);
  ++position_;
  exits_.back() = ExitOf(instr);
  starts_.push_back(position_);
  exits_.emplace_back();
  return block;
}

void BodyGraph::Finish() {
  starts_.push_back(position_);
  const std::uint32_t n = BlockCount();
  succs_.assign(2 * static_cast<std::size_t>(n), kNone);
  reachable_.assign(n, 0);
  auto empty = [&](std::uint32_t b) { return starts_[b] == starts_[b + 1]; };
  auto labelled = [&](ir::Symbol target) {
    const std::uint32_t k = labels_->Find(target);
    return k == SymbolIndex::kAbsent ? kNone : k;
  };
  // Edges from each non-empty block's exit; a jump to a label the body
  // lacks adds none. The next block is the next non-empty one.
  std::uint32_t next = kNone;
  for (std::uint32_t b = n; b-- > 0;) {
    if (empty(b)) continue;
    if (entry_ == kNone || b < entry_) entry_ = b;
    const BlockExit& exit = exits_[b];
    std::uint32_t first = kNone, second = kNone;
    switch (exit.How) {
    case BlockExit::Jump:
    case BlockExit::Handler: first = labelled(exit.Target); break;
    case BlockExit::Conditional:
      first = labelled(exit.Target);
      second = next;
      break;
    case BlockExit::FallThrough: first = next; break;
    case BlockExit::Leaves: break;
    }
    if (first == kNone) std::swap(first, second);
    if (second == first) second = kNone;
    succs_[2 * b] = first;
    succs_[2 * b + 1] = second;
    next = b;
  }
  if (entry_ == kNone) return;

  // What the entry reaches, breadth first.
  // Each block is queued at most once: sized once, it never moves.
  std::pmr::vector<std::uint32_t> queue(memory_);
  queue.reserve(n);
  queue.push_back(entry_);
  reachable_[entry_] = 1;
  for (std::size_t head = 0; head < queue.size(); ++head)
    ForEachSucc(queue[head], [&](std::uint32_t s) {
      if (reachable_[s] == 0) {
        reachable_[s] = 1;
        queue.push_back(s);
      }
    });
  order_.reserve(queue.size());
  for (std::uint32_t b = 0; b < n; ++b)
    if (reachable_[b] != 0) order_.push_back(b);
}

void BodyGraph::ListPreds() const {
  const std::uint32_t n = BlockCount();
  predStart_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (std::uint32_t b = 0; b < n; ++b) ForEachSucc(b, [&](std::uint32_t s) { ++predStart_[s + 1]; });
  for (std::uint32_t b = 0; b < n; ++b) predStart_[b + 1] += predStart_[b];
  preds_.resize(predStart_[n]);
  std::pmr::vector<std::uint32_t> fill(predStart_.begin(), predStart_.end() - 1, memory_);
  for (std::uint32_t b = 0; b < n; ++b) ForEachSucc(b, [&](std::uint32_t s) { preds_[fill[s]++] = b; });
}

void BodyGraph::Build(const std::vector<Instr>& body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    Add(*body[i]);
  }
  Finish();
}

} // namespace tevko::opt

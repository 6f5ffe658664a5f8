// A body being rewritten at a moving position: the instructions before the
// position in one list, those from it on in another, stored backwards, so
// that stepping, stepping back and replacing a span at the position cost
// what they move, never the length of the body. The unconditional jumps at
// or after the position are indexed by target; every change happens at the
// position, so each target's list of jumps grows and shrinks at one end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ir/Instruction.h"
#include "ir/Symbol.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

class BodyCursor {
public:
  // The index of jumps by target is taken from `ids` (or is the cursor's
  // own without one).
  BodyCursor(std::vector<ir::InstrPtr>&& body, ScratchArena* ids) : targets_(ids) {
    ahead_.reserve(body.size());
    for (std::size_t k = body.size(); k-- > 0;) Push(std::move(body[k]));
    body.clear();
    behind_ = std::move(body);
    behind_.reserve(ahead_.size());
  }

  std::size_t Position() const { return behind_.size(); }
  std::size_t Size() const { return behind_.size() + ahead_.size(); }
  bool AtEnd() const { return ahead_.empty(); }

  // The instruction at position p of the whole body.
  const ir::InstrPtr& At(std::size_t p) const {
    return p < behind_.size() ? behind_[p] : ahead_[ahead_.size() - 1 - (p - behind_.size())];
  }

  void Step() {
    Unindex(ahead_.size() - 1);
    behind_.push_back(std::move(ahead_.back()));
    ahead_.pop_back();
  }
  // Moves the position back to p.
  void StepBackTo(std::size_t p) {
    while (behind_.size() > p) {
      Push(std::move(behind_.back()));
      behind_.pop_back();
    }
  }
  // Replaces the `count` instructions from the position on with `with`;
  // the position stays, at the first of them.
  void Replace(std::size_t count, std::vector<ir::InstrPtr>&& with) {
    for (std::size_t k = 0; k < count; ++k) {
      Unindex(ahead_.size() - 1);
      ahead_.pop_back();
    }
    for (std::size_t k = with.size(); k-- > 0;) Push(std::move(with[k]));
  }

  // Calls f(position) for the unconditional jumps to `label` at or after
  // the position, nearest first, while f returns true.
  template <class F>
  void ForEachJumpTo(ir::Symbol label, F&& f) const {
    const std::uint32_t id = targets_->Find(label);
    if (id == SymbolIndex::kAbsent) return;
    const std::vector<std::uint32_t>& at = jumps_[id];
    for (std::size_t k = at.size(); k-- > 0;)
      if (!f(PositionOf(at[k]))) return;
  }
  // Whether an unconditional jump to `label` lies at a position in
  // [Position(), to).
  bool JumpsBefore(ir::Symbol label, std::size_t to) const {
    const std::uint32_t id = targets_->Find(label);
    return id != SymbolIndex::kAbsent && !jumps_[id].empty() && PositionOf(jumps_[id].back()) < to;
  }

  std::vector<ir::InstrPtr> TakeBody() {
    while (!ahead_.empty()) {
      behind_.push_back(std::move(ahead_.back()));
      ahead_.pop_back();
    }
    return std::move(behind_);
  }

private:
  std::size_t PositionOf(std::uint32_t slot) const { return behind_.size() + (ahead_.size() - 1 - slot); }

  void Push(ir::InstrPtr&& instr) {
    if (const auto* jump = ir::As<ir::Jump>(instr)) {
      const auto [id, added] = targets_->Insert(jump->Target, static_cast<std::uint32_t>(jumps_.size()));
      if (added) jumps_.emplace_back();
      jumps_[id].push_back(static_cast<std::uint32_t>(ahead_.size()));
    }
    ahead_.push_back(std::move(instr));
  }
  // The slot is always the last of ahead_, so it is the last of its
  // target's list too.
  void Unindex(std::size_t slot) {
    if (const auto* jump = ir::As<ir::Jump>(ahead_[slot])) jumps_[targets_->Find(jump->Target)].pop_back();
  }

  std::vector<ir::InstrPtr> behind_;
  std::vector<ir::InstrPtr> ahead_; // backwards: the instruction at the position is last
  SymbolIndexLease targets_;
  std::vector<std::vector<std::uint32_t>> jumps_; // by target: slots in ahead_, ascending
};

} // namespace tevko::opt

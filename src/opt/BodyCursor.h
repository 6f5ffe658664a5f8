// A body being rewritten at a moving position, held in one vector with a
// gap at the position: the instructions before the position lie before the
// gap, those from it on after it, flush with the vector's end. Stepping,
// stepping back and replacing a span at the position cost what they move,
// never the length of the body; while no replacement has opened a gap,
// stepping moves nothing at all. The unconditional jumps at or after the
// position are indexed by target, each by its distance from the vector's
// end, which no step or growth of the gap changes; every change happens at
// the position, so each target's list of jumps grows and shrinks at one end.
#pragma once

#include <algorithm>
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
  // own without one). The position starts at `start`, as if stepped there.
  BodyCursor(std::vector<ir::Instr>&& body, ScratchArena* ids, std::size_t start = 0)
      : buf_(std::move(body)), gapBegin_(start), gapEnd_(start), targets_(ids) {
    for (std::size_t k = buf_.size(); k-- > start;) Index(k);
  }

  std::size_t Position() const { return gapBegin_; }
  std::size_t Size() const { return buf_.size() - (gapEnd_ - gapBegin_); }
  bool AtEnd() const { return gapEnd_ == buf_.size(); }

  // The instruction at position p of the whole body.
  const ir::Instr& At(std::size_t p) const { return p < gapBegin_ ? buf_[p] : buf_[gapEnd_ + (p - gapBegin_)]; }

  void Step() {
    Unindex(gapEnd_);
    if (gapBegin_ != gapEnd_) buf_[gapBegin_] = std::move(buf_[gapEnd_]);
    ++gapBegin_;
    ++gapEnd_;
  }
  // Moves the position back to p.
  void StepBackTo(std::size_t p) {
    while (gapBegin_ > p) {
      --gapBegin_;
      --gapEnd_;
      if (gapBegin_ != gapEnd_) buf_[gapEnd_] = std::move(buf_[gapBegin_]);
      Index(gapEnd_);
    }
  }
  // Replaces the `count` instructions from the position on with `with`;
  // the position stays, at the first of them.
  void Replace(std::size_t count, std::vector<ir::Instr>&& with) {
    for (std::size_t k = 0; k < count; ++k) {
      Unindex(gapEnd_);
      buf_[gapEnd_++] = nullptr;
    }
    if (with.size() > gapEnd_ - gapBegin_) Widen(with.size());
    for (std::size_t k = with.size(); k-- > 0;) {
      buf_[--gapEnd_] = std::move(with[k]);
      Index(gapEnd_);
    }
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

  std::vector<ir::Instr> TakeBody() {
    if (gapBegin_ != gapEnd_) {
      std::size_t to = gapBegin_;
      for (std::size_t k = gapEnd_; k < buf_.size(); ++k) buf_[to++] = std::move(buf_[k]);
      buf_.resize(to);
    }
    gapBegin_ = gapEnd_ = buf_.size();
    return std::move(buf_);
  }

private:
  // A jump's slot: its distance from the vector's end.
  std::uint32_t SlotOf(std::size_t k) const { return static_cast<std::uint32_t>(buf_.size() - 1 - k); }
  std::size_t PositionOf(std::uint32_t slot) const { return gapBegin_ + (buf_.size() - 1 - slot - gapEnd_); }

  // Indexes the instruction at k, the nearest to the position after the gap.
  // Few instructions are jumps: the look at the kind is inline.
  void Index(std::size_t k) {
    if (buf_[k]->Kind == ir::InstrKind::Jump) [[unlikely]]
      IndexJump(k);
  }
  [[gnu::noinline]] void IndexJump(std::size_t k) {
    const auto& jump = static_cast<const ir::Jump&>(*buf_[k]);
    const auto [id, added] = targets_->Insert(jump.Target, static_cast<std::uint32_t>(jumps_.size()));
    if (added) jumps_.emplace_back();
    jumps_[id].push_back(SlotOf(k));
  }
  // The instruction at k is always the first after the gap, so it is the
  // last of its target's list too.
  void Unindex(std::size_t k) {
    if (const auto* jump = ir::As<ir::Jump>(buf_[k])) jumps_[targets_->Find(jump->Target)].pop_back();
  }

  // Makes the gap hold at least `need` slots, with room to spare so that
  // widening costs a constant per instruction inserted. The vector grows at
  // its end and only what lies after the gap moves there (keeping each
  // jump's distance from the end): when the room the vector already has
  // holds what is needed, the gap takes that room and no instruction before
  // it moves; otherwise the vector grows by its own doubling, which is
  // enough to spare.
  void Widen(std::size_t need) {
    const std::size_t size = buf_.size();
    const std::size_t grow = need - (gapEnd_ - gapBegin_);
    std::size_t more = grow + Size() / 2;
    if (size + more > buf_.capacity() && size + grow <= buf_.capacity()) more = buf_.capacity() - size;
    buf_.resize(size + more);
    std::move_backward(buf_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                       buf_.begin() + static_cast<std::ptrdiff_t>(size), buf_.end());
    gapEnd_ += more;
  }

  std::vector<ir::Instr> buf_;
  std::size_t gapBegin_ = 0; // the position
  std::size_t gapEnd_ = 0;   // the instruction at the position, unless at the end
  SymbolIndexLease targets_;
  std::vector<std::vector<std::uint32_t>> jumps_; // by target: slots, ascending
};

} // namespace tevko::opt

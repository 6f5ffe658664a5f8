// One numbering of the names of a function (temporaries, variables,
// labels), shared by every pass the pipeline runs over it: a name gets a
// small number the first time any pass meets it and keeps it until the
// function leaves the pipeline. A pass then keeps its facts in plain
// vectors indexed by that number, without numbering the body again and
// without clearing a table of its own afterwards.
//
// Numbers are never taken back: a name the passes removed keeps its number
// (a pass sizes its vectors by Count(), a little more than the names left).
// Names a pass invents (the unroller's copies) are numbered when first met,
// like any other.
#pragma once

#include <cstdint>
#include <memory>

#include "ir/Symbol.h"
#include "opt/ScratchArena.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

class FunctionNames {
public:
  static constexpr std::uint32_t kNone = SymbolIndex::kAbsent;

  // The index comes from `scratch` when given (and goes back to it), at
  // the first name numbered: a function whose passes number nothing costs
  // no table.
  explicit FunctionNames(ScratchArena* scratch = nullptr) : scratch_(scratch) {}
  FunctionNames(const FunctionNames&) = delete;
  FunctionNames& operator=(const FunctionNames&) = delete;
  ~FunctionNames() {
    if (index_ != nullptr && scratch_ != nullptr) scratch_->GiveBack(*index_);
  }

  // The number of `name`, given now if it had none.
  std::uint32_t Number(ir::Symbol name) {
    if (index_ == nullptr) [[unlikely]]
      TakeIndex();
    const auto [id, added] = index_->Insert(name, count_);
    if (added) ++count_;
    return id;
  }
  // The number of `name`, or kNone when no pass has met it.
  std::uint32_t Find(ir::Symbol name) const { return index_ != nullptr ? index_->Find(name) : kNone; }
  // Every number given is below this.
  std::uint32_t Count() const { return count_; }

private:
  void TakeIndex() {
    if (scratch_ != nullptr) {
      index_ = &scratch_->TakeIndex();
    } else {
      own_ = std::make_unique<SymbolIndex>();
      index_ = own_.get();
    }
  }

  ScratchArena* scratch_;
  SymbolIndex* index_ = nullptr;
  std::unique_ptr<SymbolIndex> own_;
  std::uint32_t count_ = 0;
};

} // namespace tevko::opt

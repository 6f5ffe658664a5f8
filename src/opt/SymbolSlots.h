// A table keyed by names, as a plain vector indexed by the symbol's dense
// id: a lookup is one load, with no hash, no compare and no copy of text.
//
// Ids are dense over the whole program, so the vector is as long as the
// symbol table, not as the function a pass looks at: it is made once and
// kept from one function to the next (ScratchArena hands them out), and
// Clear resets only the slots written since the last Clear, through the
// list of their ids. That list also gives the names in the order they were
// first given a value, for a pass whose output follows an order.
//
// Slots grow with the table when a pass interns new names. The empty handle
// has a slot of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"

namespace tevko::opt {

template <class T>
class SymbolSlots {
public:
  explicit SymbolSlots(T absent = T{}) : absent_(absent), empty_(absent) {}
  SymbolSlots(const SymbolSlots&) = delete;
  SymbolSlots& operator=(const SymbolSlots&) = delete;

  // The value of `name`, or the absent value.
  const T& Find(ir::Symbol name) const {
    if (!name.IsSet()) return empty_;
    const std::uint32_t id = name.Id();
    return id < values_.size() ? values_[id] : absent_;
  }
  bool Contains(ir::Symbol name) const { return Find(name) != absent_; }

  // The value of `name`, after giving it `value` if it had none; the bool
  // says whether it was new.
  std::pair<T, bool> Insert(ir::Symbol name, T value) {
    T& slot = SlotOf(name);
    if (slot != absent_) return {slot, false};
    slot = value;
    Touch(name);
    return {value, true};
  }

  // Sets the value of `name` (to a value other than the absent one).
  void Assign(ir::Symbol name, T value) {
    T& slot = SlotOf(name);
    if (slot == absent_) Touch(name);
    slot = value;
  }

  // The value of `name` (or absent), which goes back to absent.
  T Take(ir::Symbol name) {
    if (!name.IsSet()) return std::exchange(empty_, absent_);
    const std::uint32_t id = name.Id();
    return id < values_.size() ? std::exchange(values_[id], absent_) : absent_;
  }

  // Every slot back to absent.
  void Clear() {
    for (const std::uint32_t id : touched_) {
      if (id == kEmptyId) empty_ = absent_;
      else values_[id] = absent_;
    }
    touched_.clear();
  }
  bool Empty() const { return touched_.empty(); }

  // Ids of the names given a value since the last Clear, in that order
  // (kEmptyId for the empty handle); a name whose value went back to
  // absent may come again.
  const std::vector<std::uint32_t>& Touched() const { return touched_; }
  static constexpr std::uint32_t kEmptyId = static_cast<std::uint32_t>(-1);

private:
  T& SlotOf(ir::Symbol name) {
    if (!name.IsSet()) return empty_;
    const std::uint32_t id = name.Id();
    if (id >= values_.size()) Grow(name, id);
    return values_[id];
  }

  void Grow(ir::Symbol name, std::uint32_t id) {
    // To the table's size: growing by one name at a time would copy the
    // vector again and again while a pass interns names.
    std::size_t size = name.Table() != nullptr ? name.Table()->Size() : 0;
    if (size <= id) size = static_cast<std::size_t>(id) + 1;
    if (size < values_.size() + values_.size() / 2) size = values_.size() + values_.size() / 2;
    values_.resize(size, absent_);
  }

  void Touch(ir::Symbol name) { touched_.push_back(name.IsSet() ? name.Id() : kEmptyId); }

  T absent_;
  T empty_;
  std::vector<T> values_;
  std::vector<std::uint32_t> touched_;
};

// Names to small numbers (a pass's own numbering of the names it meets).
class SymbolIndex : public SymbolSlots<std::uint32_t> {
public:
  static constexpr std::uint32_t kAbsent = static_cast<std::uint32_t>(-1);
  SymbolIndex() : SymbolSlots<std::uint32_t>(kAbsent) {}
};

} // namespace tevko::opt

// A table keyed by names, indexed by the symbol's dense id: a lookup is
// two loads (the page, then the slot), with no hash, no compare and no copy
// of text.
//
// Ids are dense over the whole program, so the table covers the whole
// symbol table, not the function a pass looks at: it is made once and kept
// from one function to the next (ScratchArena hands them out). The slots
// sit in pages of consecutive ids, made when first written; the names of
// one function were mostly interned together, so it writes few pages.
// Clear resets only the slots written since the last Clear, through the
// list of their ids, and keeps the pages it emptied for the next writes:
// the memory held is what one function writes, not the symbol table's size.
// The list also gives the names in the order they were first given a
// value, for a pass whose output follows an order.
//
// The page directory grows with the table when a pass interns new names.
// The empty handle has a slot of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
    const std::size_t page = id >> kPageBits;
    if (page >= pages_.size() || pages_[page] == nullptr) return absent_;
    return pages_[page][id & kPageMask];
  }
  bool Contains(ir::Symbol name) const { return Find(name) != absent_; }

  // The slot of `name` when it has a value, to change in place (never to
  // the absent value); null when absent. One look where Find and Assign
  // would take two.
  T* FindValue(ir::Symbol name) {
    T& slot = const_cast<T&>(std::as_const(*this).Find(name));
    return slot != absent_ ? &slot : nullptr;
  }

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
    const std::size_t page = id >> kPageBits;
    if (page >= pages_.size() || pages_[page] == nullptr) return absent_;
    return std::exchange(pages_[page][id & kPageMask], absent_);
  }

  // Every slot back to absent, and the pages written back to the spares.
  void Clear() {
    for (const std::uint32_t id : touched_) {
      if (id == kEmptyId) empty_ = absent_;
      else pages_[id >> kPageBits][id & kPageMask] = absent_;
    }
    touched_.clear();
    for (const std::size_t page : used_) {
      spare_.push_back(pages_[page]);
      pages_[page] = nullptr;
    }
    used_.clear();
  }
  bool Empty() const { return touched_.empty(); }

  // Ids of the names given a value since the last Clear, in that order
  // (kEmptyId for the empty handle); a name whose value went back to
  // absent may come again.
  const std::vector<std::uint32_t>& Touched() const { return touched_; }
  static constexpr std::uint32_t kEmptyId = static_cast<std::uint32_t>(-1);

private:
  static constexpr std::uint32_t kPageBits = 9;
  static constexpr std::uint32_t kPageSize = 1u << kPageBits, kPageMask = kPageSize - 1;

  // The common case inline: a page already there.
  T& SlotOf(ir::Symbol name) {
    if (!name.IsSet()) [[unlikely]]
      return empty_;
    const std::uint32_t id = name.Id();
    const std::size_t page = id >> kPageBits;
    if (page < pages_.size() && pages_[page] != nullptr) [[likely]]
      return pages_[page][id & kPageMask];
    return SlotWithPage(name, id);
  }

  [[gnu::noinline]] T& SlotWithPage(ir::Symbol name, std::uint32_t id) {
    const std::size_t page = id >> kPageBits;
    if (page >= pages_.size()) GrowDirectory(name, page);
    if (pages_[page] == nullptr) TakePage(page);
    return pages_[page][id & kPageMask];
  }

  void GrowDirectory(ir::Symbol name, std::size_t page) {
    // To the table's size: growing by one page at a time would copy the
    // directory again and again while a pass interns names.
    std::size_t size = name.Table() != nullptr ? (name.Table()->Size() >> kPageBits) + 1 : 0;
    if (size <= page) size = page + 1;
    pages_.resize(size, nullptr);
  }

  void TakePage(std::size_t page) {
    if (spare_.empty()) {
      owned_.push_back(std::make_unique<T[]>(kPageSize));
      T* fresh = owned_.back().get();
      for (std::uint32_t k = 0; k < kPageSize; ++k) fresh[k] = absent_;
      spare_.push_back(fresh);
    }
    pages_[page] = spare_.back();
    spare_.pop_back();
    used_.push_back(page);
  }

  void Touch(ir::Symbol name) { touched_.push_back(name.IsSet() ? name.Id() : kEmptyId); }

  T absent_;
  T empty_;
  // By id / kPageSize: the page holding those ids' slots, or null while
  // none of them has a value.
  std::vector<T*> pages_;
  // The pages in pages_ since the last Clear; pages all absent, ready for
  // use; every page made.
  std::vector<std::size_t> used_;
  std::vector<T*> spare_;
  std::vector<std::unique_ptr<T[]>> owned_;
  std::vector<std::uint32_t> touched_;
};

// Names to small numbers (a pass's own numbering of the names it meets).
class SymbolIndex : public SymbolSlots<std::uint32_t> {
public:
  static constexpr std::uint32_t kAbsent = static_cast<std::uint32_t>(-1);
  SymbolIndex() : SymbolSlots<std::uint32_t>(kAbsent) {}
};

} // namespace tevko::opt

// The one record of each distinct operand value.
//
// Operands are immutable and a program names the same few over and over
// (a variable in every statement that uses it, a temporary where it is
// written and where it is read), so each value gets one record, made the
// first time it is asked for: an open-addressed table finds it by kind and
// members, bit for bit, and a handle is its number, which costs nothing to
// copy or drop. Records are never freed: there is one per
// distinct value, and they live until the thread ends, which for the
// compiler is the compile. A record takes one 8-byte cell, or two (a float
// constant), and is named by its first cell's number: a handle and each of
// the table's slots are four bytes, and cells are cut one after another from
// 64 KiB blocks (Ref.h). A record keeps no hash: the slots are few (a
// temporary rarely enters them) and are placed again only when they double.
// A temporary, of which a program has one or two per instruction, is found
// without the slots: its name is made by number, densely per family
// (SymbolTable::Numbered), so the first record of each name has a cell of
// its own, at its number in blocks kept for the family
// (SymbolTable::TemporaryBlocks); only another type under the same name goes
// through the slots.
// Each thread has its
// own table (a program's IR is built, optimised and written by one thread);
// it is plain zeroed memory, so reaching it needs no construction guard, and
// its blocks stay reachable from it, so leak checkers see them held, not lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "ir/Ref.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"

namespace tevko::ir {

// The alignment every record gets; no operand kind may need more.
inline constexpr std::size_t kRecordAlignment = 8;

class OperandTable {
public:
  // The cell most records take; no operand kind may be larger than two.
  static constexpr std::size_t kCellBytes = OperandCells::kCellBytes;

  // The cell of the record that is `value` bit for bit: the one made before,
  // or a copy of `value` made now.
  template <class T>
  static std::uint32_t Intern(const T& value);

  // How many records the calling thread's table holds.
  static std::size_t Size() { return state_.Count; }

private:
  static constexpr std::uint32_t kCellBits = OperandCells::kCellBits;

  struct State {
    std::uint32_t* Slots; // cell numbers (0: empty); a power of two of them, at most half in use
    std::uint32_t Shift;  // 32 minus the log2 of the slot count: the hash's top bits pick the slot
    std::uint32_t Count;   // records
    std::uint32_t Indexed; // records in the slots
    std::uint32_t Cells;  // the next cell of the block records are cut from (cell 0 is never a record)
    std::uint32_t Blocks; // blocks made
    std::uint32_t BlockRoom; // room in the list of blocks (OperandCells)
  };

  static constinit inline thread_local State state_{};

  static std::size_t SlotOf(std::uint32_t hash, std::uint32_t shift) {
    // Spreads hashes that differ only in low bits (numbered names' do).
    return static_cast<std::size_t>((hash * 0x9E3779B1u) >> shift);
  }
  static Val* CellAt(std::uint32_t cell) { return static_cast<Val*>(const_cast<void*>(OperandCells::At(cell))); }
  static constexpr std::uint32_t kCellMask = (1u << kCellBits) - 1;
  // `count` new cells in a row, in a new block when the last one has not
  // that many left.
  static std::uint32_t NewCells(std::uint32_t count) {
    State& s = state_;
    if ((s.Cells & kCellMask) == 0 || (s.Cells & kCellMask) + count > kCellMask + 1)
      s.Cells = NewBlock(false) << kCellBits;
    if (s.Cells == 0) s.Cells = 1; // cell 0 marks an empty slot
    const std::uint32_t cell = s.Cells;
    s.Cells += count;
    return cell;
  }
  // The number of a new block; one kept for temporaries is zeroed, and is
  // never block 0.
  static std::uint32_t NewBlock(bool zeroed);
  // The record `value` in new cells.
  template <class T>
  static std::uint32_t NewRecord(const T& value) {
    const std::uint32_t cell = NewCells((sizeof(T) + kCellBytes - 1) / kCellBytes);
    new (CellAt(cell)) T(value);
    ++state_.Count;
    return cell;
  }
  // The cell of the temporary `value` at its name's number, made now if
  // need be; 0 where the slots decide: a name with its text, or another
  // type than the one the number's cell holds.
  static std::uint32_t NumberedTemporary(const Temporary& value) {
    std::uint32_t number = 0;
    std::vector<std::uint32_t>* blocks = SymbolTable::TemporaryBlocks(value.Name, number);
    if (blocks == nullptr) return 0;
    const std::size_t at = number >> kCellBits;
    if (at >= blocks->size()) blocks->resize(at + 1);
    std::uint32_t& block = (*blocks)[at];
    if (block == 0) block = NewBlock(true);
    const std::uint32_t cell = block << kCellBits | (number & kCellMask);
    Val* held = CellAt(cell);
    // An unused cell is zero; a record's kind is not.
    static_assert(static_cast<int>(ValKind::Temporary) != 0 && sizeof(Temporary) == kCellBytes);
    std::uint64_t head = 0;
    std::memcpy(&head, static_cast<const void*>(held), sizeof head);
    if (head == 0) {
      new (held) Temporary(value);
      ++state_.Count;
      return cell;
    }
    return static_cast<const Temporary*>(held)->MembersIdentical(value) ? cell : 0;
  }
  // Takes in the record in `cell`, whose hash is `hash`, at the empty slot
  // `slot`, the end of its hash's probe, or wherever it goes when there are
  // no slots yet.
  static void Add(std::uint32_t cell, std::size_t slot, std::uint32_t hash);
};

template <class T>
std::uint32_t OperandTable::Intern(const T& value) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "records are copied in and never destroyed");
  static_assert(alignof(T) <= kRecordAlignment && sizeof(T) <= 2 * kCellBytes);
  if constexpr (std::is_same_v<T, Temporary>)
    if (const std::uint32_t cell = NumberedTemporary(value)) return cell;
  const std::uint32_t hash = value.MembersBitsHash(static_cast<std::uint32_t>(T::kKind) + 1u);
  State& s = state_;
  std::size_t slot = 0;
  if (s.Slots != nullptr) {
    const std::size_t mask = (std::size_t{1} << (32 - s.Shift)) - 1;
    for (slot = SlotOf(hash, s.Shift);; slot = (slot + 1) & mask) {
      const std::uint32_t cell = s.Slots[slot];
      if (cell == 0) break;
      const Val* held = CellAt(cell);
      if (held->Kind == T::kKind && static_cast<const T*>(held)->MembersIdentical(value))
        return cell;
    }
  }
  const std::uint32_t cell = NewRecord(value);
  Add(cell, slot, hash);
  return cell;
}

// The record of kind T with these members in declaration order.
template <class T, class... Args, class = std::enable_if_t<std::is_base_of_v<Val, T>>>
Ref<T> Make(Args&&... args) {
  return Ref<T>::AtCell(OperandTable::Intern(T(std::forward<Args>(args)...)));
}

// The record equal to `record` except that `member` holds `value`; the
// record copied is left as it was. Usage: With(*tmp, &Temporary::Type, t).
template <class T, class M, class V, class = std::enable_if_t<std::is_base_of_v<Val, T>>>
Ref<T> With(const T& record, M T::*member, V&& value) {
  T copy(record);
  copy.*member = std::forward<V>(value);
  return Ref<T>::AtCell(OperandTable::Intern(copy));
}

} // namespace tevko::ir

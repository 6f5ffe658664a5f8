// The one record of each distinct operand value.
//
// Operands are immutable and a program names the same few over and over
// (a variable in every statement that uses it, a temporary where it is
// written and where it is read), so each value gets one record, made the
// first time it is asked for: an open-addressed table finds it by kind and
// members, bit for bit, and a handle is its number, which costs nothing to
// copy or drop. Records are never freed: there is one per
// distinct value, and they live until the thread ends, which for the
// compiler is the compile. Every kind fits a 16-byte cell, so a record is
// named by its cell's number: a handle and each of the table's slots are four
// bytes, and cells are cut one after another from 64 KiB blocks (Ref.h).
// A temporary, of which a program has one or two per instruction, is found
// without the table: its name is made by number, and beside such a name the
// symbol table keeps the cell of its first record (SymbolTable::TemporaryCell);
// only a second type under the same name goes through the table.
// Each thread has its
// own table (a program's IR is built, optimised and written by one thread);
// it is plain zeroed memory, so reaching it needs no construction guard, and
// its blocks stay reachable from it, so leak checkers see them held, not lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "ir/Ref.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"

namespace tevko::ir {

// The alignment every record gets; no operand kind may need more.
inline constexpr std::size_t kRecordAlignment = 8;

class OperandTable {
public:
  // The cell every record takes; no operand kind may be larger.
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
    std::uint32_t Cells;  // cells handed out, cell 0 (never a record) included
    std::uint32_t BlockRoom; // room in the list of blocks (OperandCells)
  };

  static constinit inline thread_local State state_{};

  static std::size_t SlotOf(std::uint32_t hash, std::uint32_t shift) {
    // Spreads hashes that differ only in low bits (numbered names' do).
    return static_cast<std::size_t>((hash * 0x9E3779B1u) >> shift);
  }
  static Val* CellAt(std::uint32_t cell) { return static_cast<Val*>(const_cast<void*>(OperandCells::At(cell))); }
  // A new cell, in a new block when the last one is full.
  static std::uint32_t NewCell() {
    State& s = state_;
    if ((s.Cells & ((1u << kCellBits) - 1)) == 0) AddBlock();
    return s.Cells++;
  }
  static void AddBlock();
  // The record `value` in a new cell, with its hash kept.
  template <class T>
  static std::uint32_t NewRecord(const T& value, std::uint32_t hash) {
    const std::uint32_t cell = NewCell();
    T* record = new (CellAt(cell)) T(value);
    record->keptHash_ = hash;
    ++state_.Count;
    return cell;
  }
  // The cell of the temporary `value` when its name keeps one for it, made
  // now if need be; else 0, and the slots decide.
  static std::uint32_t NotedTemporary(const Temporary& value, std::uint32_t hash) {
    std::uint32_t* noted = SymbolTable::TemporaryCell(value.Name);
    if (noted == nullptr) return 0;
    if (*noted == 0) return *noted = NewRecord(value, hash);
    // Another type under the same name, or a word from a table whose cells
    // were not this thread's: the slots.
    if (*noted >= state_.Cells) return 0;
    const Val* held = CellAt(*noted);
    return held->Kind == ValKind::Temporary && static_cast<const Temporary*>(held)->MembersIdentical(value) ? *noted
                                                                                                         : 0;
  }
  // Takes in the record in `cell` (with its hash kept) at the empty slot
  // `slot`, the end of its hash's probe, or wherever it goes when there are
  // no slots yet.
  static void Add(std::uint32_t cell, std::size_t slot);
};

template <class T>
std::uint32_t OperandTable::Intern(const T& value) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "records are copied in and never destroyed");
  static_assert(alignof(T) <= kRecordAlignment && sizeof(T) <= kCellBytes);
  const std::uint32_t hash = value.MembersHash(static_cast<std::uint32_t>(T::kKind) + 1u);
  if constexpr (std::is_same_v<T, Temporary>)
    if (const std::uint32_t cell = NotedTemporary(value, hash)) return cell;
  State& s = state_;
  std::size_t slot = 0;
  if (s.Slots != nullptr) {
    const std::size_t mask = (std::size_t{1} << (32 - s.Shift)) - 1;
    for (slot = SlotOf(hash, s.Shift);; slot = (slot + 1) & mask) {
      const std::uint32_t cell = s.Slots[slot];
      if (cell == 0) break;
      const Val* held = CellAt(cell);
      if (held->keptHash_ == hash && held->Kind == T::kKind && static_cast<const T*>(held)->MembersIdentical(value))
        return cell;
    }
  }
  const std::uint32_t cell = NewRecord(value, hash);
  Add(cell, slot);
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

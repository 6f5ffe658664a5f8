// Handle to an immutable IR operand record.
//
// Every distinct operand value has one record, made the first time the value
// is asked for and kept until the compile ends (OperandTable.h), so a handle
// is the number of the record's cell in the thread's table: four bytes, so
// that an instruction with three operands fits a slot of three words, and
// copying one writes nothing to the record and dropping one does nothing.
// Reaching the record is two loads (the block, then the cell). Unlike a raw
// pointer, == compares the records by value,
// which is what every user of operands means by equality: for one record per
// value that is identity, except that a float constant equals its values'
// other spellings (0.0 and -0.0, every NaN) and that names of different
// symbol tables (tests make those) equal by text. Same() asks for identity.
// std::hash agrees with ==.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tevko::ir {

// Where the operand records are: cells of 8 bytes cut one after another from
// blocks of 8192, found by the cell number's top bits; a record of 16 bytes
// (a float constant) takes two cells and is named by the first. The operand
// table (OperandTable.h) fills them; handles only read them.
class OperandCells {
public:
  static constexpr std::uint32_t kCellBits = 13; // 8192 cells, 64 KiB, per block
  static constexpr std::size_t kCellBytes = 8;

  static const void* At(std::uint32_t cell) {
    return blocks_[cell >> kCellBits] + (cell & ((1u << kCellBits) - 1)) * kCellBytes;
  }

private:
  friend class OperandTable;
  // The calling thread's blocks, by number; set by the operand table.
  static constinit inline thread_local char** blocks_ = nullptr;
};

template <class T>
class Ref {
public:
  using element_type = T;

  Ref() = default;
  Ref(std::nullptr_t) {} // NOLINT: null handles read as "absent"
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) noexcept : cell_(other.cell_) {} // NOLINT: upcast, as with pointers

  // A handle on the record of kind T (or derived from it) in `cell` of the
  // operand table; cell 0 is no record.
  static Ref AtCell(std::uint32_t cell) noexcept { return Ref(cell); }
  std::uint32_t Cell() const { return cell_; }

  const T* get() const { return cell_ != 0 ? Record() : nullptr; }
  const T& operator*() const { return *Record(); }
  const T* operator->() const { return Record(); }
  explicit operator bool() const { return cell_ != 0; }
  void swap(Ref& other) noexcept { std::swap(cell_, other.cell_); }

  // Value equality; two absent handles are equal, absent and present are not.
  friend bool operator==(const Ref& a, const Ref& b) { return a.cell_ == b.cell_ || SameValue(a.get(), b.get()); }

private:
  template <class U>
  friend class Ref;

  explicit Ref(std::uint32_t cell) noexcept : cell_(cell) {}
  const T* Record() const { return static_cast<const T*>(OperandCells::At(cell_)); }

  std::uint32_t cell_ = 0;
};

// Identity: the very same record (or both absent).
template <class A, class B>
bool Same(const Ref<A>& a, const Ref<B>& b) {
  return a.Cell() == b.Cell();
}

// The record as kind T when it is exactly of that kind, else null.
template <class T, class B>
const T* As(const B* record) {
  return record != nullptr && record->Kind == T::kKind ? static_cast<const T*>(record) : nullptr;
}
template <class T, class B>
const T* As(const Ref<B>& record) {
  return record && record->Kind == T::kKind ? static_cast<const T*>(&*record) : nullptr;
}
template <class T, class B>
bool Is(const Ref<B>& record) {
  return As<T>(record.get()) != nullptr;
}
// The same record as a handle of its exact kind T, or null.
template <class T, class B>
Ref<T> RefAs(const Ref<B>& record) {
  return As<T>(record.get()) != nullptr ? Ref<T>::AtCell(record.Cell()) : nullptr;
}

} // namespace tevko::ir

template <class T>
struct std::hash<tevko::ir::Ref<T>> {
  std::size_t operator()(const tevko::ir::Ref<T>& r) const noexcept {
    return r ? static_cast<std::size_t>(r->KeptHash()) : 0;
  }
};

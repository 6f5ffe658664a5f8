// Shared handle to an immutable IR operand record.
//
// Operands are shared freely between instructions, bodies and a program and
// its optimised copy. The handle is one pointer: the record carries its own
// count of handles (RefCounted), kept by Ref and nobody else, and is freed
// with the last handle. The count is a plain integer: a program's IR is
// built, optimised and written by one thread. Unlike a smart pointer, ==
// compares the records by value (kind and members), which is what every user
// of operands means by equality; use Same() to ask for
// identity. std::hash agrees with ==.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ir/RecordHeap.h"

namespace tevko::ir {

// The shared pointer the lists inside records (and nothing else) live in.
template <class T>
using RecordPtr = std::shared_ptr<T>;
template <class T, class... Args>
RecordPtr<T> MakeRecordPtr(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

template <class T>
class Ref;

// Base of the operand kinds' common base (Val): the count of
// Refs to the record. It is not part of the record's value: a copy of a
// record starts with no handles, and assignment leaves the count alone.
class RefCounted {
public:
  // Records come from the record heap (RecordHeap.h). Every record is freed
  // as its exact kind, so the size given back is the size taken.
  static void* operator new(std::size_t size) { return AllocateRecord(size); }
  static void operator delete(void* record, std::size_t size) noexcept { FreeRecord(record, size); }

protected:
  RefCounted() = default;
  RefCounted(const RefCounted&) noexcept {}
  RefCounted& operator=(const RefCounted&) noexcept { return *this; }
  ~RefCounted() = default;

private:
  template <class T>
  friend class Ref;
  mutable std::uint32_t handles_ = 0;
};

template <class T>
class Ref {
public:
  using element_type = T;

  Ref() = default;
  Ref(std::nullptr_t) {} // NOLINT: null handles read as "absent"
  Ref(const Ref& other) noexcept : p_(other.p_) { Retain(); }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) noexcept : p_(other.p_) { // NOLINT: upcast, as with pointers
    Retain();
  }
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(Ref<U>&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {} // NOLINT: upcast
  Ref& operator=(const Ref& other) noexcept {
    Ref(other).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  ~Ref() { Release(); }

  // A new handle on `record`: one just made with new, or one that other
  // handles already hold (the count lives in the record).
  static Ref Of(const T* record) noexcept { return Ref(record); }

  const T* get() const { return p_; }
  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void swap(Ref& other) noexcept { std::swap(p_, other.p_); }

  // Value equality; two absent handles are equal, absent and present are not.
  friend bool operator==(const Ref& a, const Ref& b) { return SameValue(a.get(), b.get()); }

private:
  template <class U>
  friend class Ref;

  explicit Ref(const T* record) noexcept : p_(record) { Retain(); }
  void Retain() const noexcept {
    if (p_ != nullptr) ++static_cast<const RefCounted*>(p_)->handles_;
  }
  void Release() noexcept {
    // DestroyRecord (beside each record base) deletes the record as its kind.
    if (p_ != nullptr && --static_cast<const RefCounted*>(p_)->handles_ == 0) DestroyRecord(p_);
  }

  const T* p_ = nullptr;
};

// Identity: the very same record (or both absent).
template <class A, class B>
bool Same(const Ref<A>& a, const Ref<B>& b) {
  return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}

// Makes a new record of kind T from its members in declaration order.
template <class T, class... Args, class = std::enable_if_t<std::is_base_of_v<RefCounted, T>>>
Ref<T> Make(Args&&... args) {
  return Ref<T>::Of(new T(std::forward<Args>(args)...));
}

// A new record equal to `record` except that `member` holds `value`; the
// record copied is left as it was. Usage: With(*bin, &Binary::Dst, newDst).
template <class T, class M, class V, class = std::enable_if_t<std::is_base_of_v<RefCounted, T>>>
Ref<T> With(const T& record, M T::*member, V&& value) {
  auto copy = std::make_unique<T>(record);
  (*copy).*member = std::forward<V>(value);
  return Ref<T>::Of(copy.release());
}

// The record as kind T when it is exactly of that kind, else null.
template <class T, class B>
const T* As(const B* record) {
  return record != nullptr && record->Kind == T::kKind ? static_cast<const T*>(record) : nullptr;
}
template <class T, class B>
const T* As(const Ref<B>& record) {
  return As<T>(record.get());
}
template <class T, class B>
bool Is(const Ref<B>& record) {
  return As<T>(record.get()) != nullptr;
}
// The same record as a handle of its exact kind T, or null.
template <class T, class B>
Ref<T> RefAs(const Ref<B>& record) {
  const T* exact = As<T>(record.get());
  return exact != nullptr ? Ref<T>::Of(exact) : nullptr;
}

} // namespace tevko::ir

template <class T>
struct std::hash<tevko::ir::Ref<T>> {
  std::size_t operator()(const tevko::ir::Ref<T>& r) const noexcept {
    return r ? static_cast<std::size_t>(HashValue(*r)) : 0;
  }
};

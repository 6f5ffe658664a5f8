// Handle to an immutable IR operand record.
//
// Every distinct operand value has one record, made the first time the value
// is asked for and kept until the compile ends (OperandTable.h), so a handle
// is a plain pointer: copying one writes nothing to the record and dropping
// one does nothing. Unlike a raw pointer, == compares the records by value,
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

template <class T>
class Ref {
public:
  using element_type = T;

  Ref() = default;
  Ref(std::nullptr_t) {} // NOLINT: null handles read as "absent"
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) noexcept : p_(other.p_) {} // NOLINT: upcast, as with pointers

  // A handle on `record`, which the operand table holds.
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

  explicit Ref(const T* record) noexcept : p_(record) {}

  const T* p_ = nullptr;
};

// Identity: the very same record (or both absent).
template <class A, class B>
bool Same(const Ref<A>& a, const Ref<B>& b) {
  return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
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
    return r ? static_cast<std::size_t>(r->KeptHash()) : 0;
  }
};

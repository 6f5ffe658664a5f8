// Shared handle to an immutable IR record (an operand or an instruction).
//
// Records are shared freely between bodies and between a program and its
// optimised copy, so the handle is a shared_ptr to const. Unlike shared_ptr,
// == compares the records by value (kind and members), which is what every
// user of operands and instructions means by equality; use Same() to ask for
// identity. std::hash agrees with ==.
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
  explicit Ref(std::shared_ptr<const T> p) : p_(std::move(p)) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) : p_(other.Shared()) {} // NOLINT: upcast, as with pointers

  const T* get() const { return p_.get(); }
  const T& operator*() const { return *p_; }
  const T* operator->() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }
  const std::shared_ptr<const T>& Shared() const { return p_; }

  // Value equality; two absent handles are equal, absent and present are not.
  friend bool operator==(const Ref& a, const Ref& b) { return SameValue(a.get(), b.get()); }

private:
  std::shared_ptr<const T> p_;
};

// Identity: the very same record (or both absent).
template <class A, class B>
bool Same(const Ref<A>& a, const Ref<B>& b) {
  return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}

// Makes a new record of kind T from its members in declaration order.
template <class T, class... Args>
Ref<T> Make(Args&&... args) {
  return Ref<T>(std::make_shared<const T>(std::forward<Args>(args)...));
}

// A new record equal to `record` except that `member` holds `value`; the
// record copied is left as it was. Usage: With(*bin, &Binary::Dst, newDst).
template <class T, class M, class V>
Ref<T> With(const T& record, M T::*member, V&& value) {
  auto copy = std::make_shared<T>(record);
  (*copy).*member = std::forward<V>(value);
  return Ref<T>(std::shared_ptr<const T>(std::move(copy)));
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
  if (As<T>(record.get()) == nullptr) return nullptr;
  return Ref<T>(std::static_pointer_cast<const T>(record.Shared()));
}

} // namespace tevko::ir

template <class T>
struct std::hash<tevko::ir::Ref<T>> {
  std::size_t operator()(const tevko::ir::Ref<T>& r) const noexcept {
    return r ? static_cast<std::size_t>(HashValue(*r)) : 0;
  }
};

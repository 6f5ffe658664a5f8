// An immutable list that records share instead of copying: the arguments of
// a call, the operands of an inline assembly block, the bytes of a flash table.
//
// A handle is the four-byte reference of the list's count, which its items
// follow in the thread's payload store (PayloadStore.h), where they stay
// until the compile ends; the handle is trivially copyable, so records
// holding one are too, and a copied record shares its list. Lists compare and hash by identity: the
// same list is equal, two separately made lists never are, even with equal
// items (a pass that rebuilds a list makes a new one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "ir/PayloadStore.h"

namespace tevko::ir {

// The items of a list: read as a range.
template <class T>
class alignas(8) ListItems {
public:
  const T* begin() const { return reinterpret_cast<const T*>(this + 1); }
  const T* end() const { return begin() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  const T& front() const { return *begin(); }
  const T& back() const { return end()[-1]; }

private:
  template <class U>
  friend class SharedList;
  explicit ListItems(std::uint32_t size) : size_(size) {}

  std::uint32_t size_;
};

template <class T>
class SharedList {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8, "items are copied in as bytes");

public:
  SharedList() = default;
  SharedList(std::nullptr_t) {} // NOLINT: null reads as "no list"

  // A new list holding a copy of `items` (an empty list is a list, not null).
  static SharedList Of(std::span<const T> items) {
    if (items.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("shared list too long");
    std::uint32_t ref = 0;
    void* memory = PayloadStore::Allocate(sizeof(ListItems<T>) + items.size() * sizeof(T), 8, ref);
    auto* list = new (memory) ListItems<T>(static_cast<std::uint32_t>(items.size()));
    if (!items.empty()) std::memcpy(const_cast<T*>(list->begin()), items.data(), items.size() * sizeof(T));
    return SharedList(ref);
  }

  const ListItems<T>* get() const {
    return ref_ != 0 ? static_cast<const ListItems<T>*>(PayloadStore::At(ref_)) : nullptr;
  }
  const ListItems<T>& operator*() const { return *get(); }
  const ListItems<T>* operator->() const { return get(); }
  explicit operator bool() const { return ref_ != 0; }
  // The items; none for no list.
  std::span<const T> Items() const {
    const ListItems<T>* items = get();
    return items != nullptr ? std::span<const T>(items->begin(), items->size()) : std::span<const T>();
  }

  friend bool operator==(const SharedList& a, const SharedList& b) { return a.ref_ == b.ref_; }

private:
  explicit SharedList(std::uint32_t ref) : ref_(ref) {}

  std::uint32_t ref_ = 0; // 0 for no list
};

} // namespace tevko::ir

template <class T>
struct std::hash<tevko::ir::SharedList<T>> {
  std::size_t operator()(const tevko::ir::SharedList<T>& list) const noexcept {
    return std::hash<const void*>{}(list.get());
  }
};

// A list member of a syntax-tree node (a body's statements, a call's
// arguments, a function's parameters). The parser copies each list, once it
// is complete, into the compilation's arena in one piece, so a tree of
// thousands of lists costs no heap block per list; the list is then a pointer
// and a count.
//
// The later passes that add to a list or copy one (lowering builds a few
// nodes of its own) get a heap buffer of the list's own, freed with it, as a
// vector would: they have no arena at hand, and they touch few lists. Items
// are trivial (pointers, small records of pointers), copied in bytes.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/Arena.h"

namespace tevko::frontend {

template <class T>
class ArenaList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "list items are copied in bytes and never destroyed");

public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  ArenaList() = default;
  ArenaList(std::initializer_list<T> items) { Replace(items.begin(), items.size()); }
  template <std::input_iterator It>
  ArenaList(It first, It last) {
    assign(first, last);
  }
  ArenaList(const ArenaList& other) { Replace(other.data_, other.size_); }
  ArenaList(ArenaList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ArenaList& operator=(const ArenaList& other) {
    if (this != &other) Replace(other.data_, other.size_);
    return *this;
  }
  ArenaList& operator=(ArenaList&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ArenaList& operator=(std::initializer_list<T> items) {
    Replace(items.begin(), items.size());
    return *this;
  }
  ~ArenaList() { Release(); }

  // The list becomes a copy of `items` made in `arena`: the builders' way,
  // one exact block per complete list.
  void Assign(common::Arena& arena, std::span<const T> items) {
    T* room = arena.AllocateArray<T>(items.size());
    if (!items.empty()) std::memcpy(static_cast<void*>(room), items.data(), items.size() * sizeof(T));
    Release();
    data_ = room;
    size_ = CheckedSize(items.size());
  }

  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  std::reverse_iterator<iterator> rbegin() { return std::reverse_iterator<iterator>(end()); }
  std::reverse_iterator<iterator> rend() { return std::reverse_iterator<iterator>(begin()); }
  std::reverse_iterator<const_iterator> rbegin() const { return std::reverse_iterator<const_iterator>(end()); }
  std::reverse_iterator<const_iterator> rend() const { return std::reverse_iterator<const_iterator>(begin()); }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  T& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("list index out of range");
    return data_[i];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("list index out of range");
    return data_[i];
  }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(const T& item) {
    const T copy = item;  // `item` may live in the storage about to move
    Reserve(std::size_t{size_} + 1);
    data_[size_++] = copy;
  }
  void pop_back() {
    assert(size_ > 0);
    --size_;
  }
  void clear() { size_ = 0; }
  void reserve(std::size_t count) { Reserve(count); }

  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::contiguous_iterator<It>) {
      Replace(std::to_address(first), static_cast<std::size_t>(last - first));
    } else {
      ArenaList items;
      for (; first != last; ++first) items.push_back(*first);
      *this = std::move(items);
    }
  }

  iterator insert(const_iterator at, const T& item) { return insert(at, &item, &item + 1); }
  iterator insert(const_iterator at, std::initializer_list<T> items) {
    return insert(at, items.begin(), items.end());
  }
  template <std::input_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    const std::size_t index = static_cast<std::size_t>(at - data_);
    // The items are copied out first: they may be this list's own.
    ArenaList items;
    for (; first != last; ++first) items.push_back(*first);
    if (items.empty()) return data_ + index;
    Reserve(std::size_t{size_} + items.size_);
    std::memmove(static_cast<void*>(data_ + index + items.size_), data_ + index,
                 (size_ - index) * sizeof(T));
    std::memcpy(static_cast<void*>(data_ + index), items.data_, items.size_ * sizeof(T));
    size_ += items.size_;
    return data_ + index;
  }

  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const std::size_t from = static_cast<std::size_t>(first - data_);
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count == 0) return data_ + from;
    MakeOwn(size_);
    std::memmove(static_cast<void*>(data_ + from), data_ + from + count,
                 (size_ - from - count) * sizeof(T));
    size_ -= static_cast<std::uint32_t>(count);
    return data_ + from;
  }

  friend bool operator==(const ArenaList& a, const ArenaList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  static std::uint32_t CheckedSize(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("list too long");
    return static_cast<std::uint32_t>(count);
  }

  void Release() {
    if (capacity_ != 0) ::operator delete(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  // Room for `count` items in a buffer of the list's own, the items kept.
  void Reserve(std::size_t count) {
    if (count <= capacity_) return;
    MakeOwn(std::max<std::size_t>({count, std::size_t{size_} * 2, 4}));
  }
  // The items moved to a heap buffer of at least `room` items when they are
  // not in one already (arena storage is shared by nothing, but it is not
  // the list's to grow or to free).
  void MakeOwn(std::size_t room) {
    if (capacity_ != 0 && room <= capacity_) return;
    const std::uint32_t rooms = CheckedSize(std::max<std::size_t>(room, size_));
    T* fresh = static_cast<T*>(::operator new(std::size_t{rooms} * sizeof(T)));
    if (size_ != 0) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
    const std::uint32_t size = size_;
    Release();
    data_ = fresh;
    size_ = size;
    capacity_ = rooms;
  }
  // The list becomes a copy of the `count` items at `items`, which may be
  // its own.
  void Replace(const T* items, std::size_t count) {
    if (count == 0) {
      size_ = 0;
      return;
    }
    const std::uint32_t size = CheckedSize(count);
    T* fresh = static_cast<T*>(::operator new(count * sizeof(T)));
    std::memcpy(static_cast<void*>(fresh), items, count * sizeof(T));
    Release();
    data_ = fresh;
    size_ = size;
    capacity_ = size;
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  // Items the heap buffer holds; 0 when the items are in the arena (or none).
  std::uint32_t capacity_ = 0;
};

} // namespace tevko::frontend

// A sequence whose push_back never moves an existing element, so references
// into it survive growth (code such as `map[b] = map.at(a)` reads through one).
// Elements live in segments of doubling size: segment s holds kFirst << s of
// them, so n elements take about log2(n) allocations, an empty sequence takes
// none and a small one a single small block. Erasing shifts the later elements
// down by one, as a vector does.
#pragma once

#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tevko {

template <class T>
class StableVector {
  static constexpr std::size_t kFirst = 4;

  template <bool Const>
  class Iter {
    using Owner = std::conditional_t<Const, const StableVector, StableVector>;

  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    Iter() = default;
    Iter(Owner* owner, std::size_t pos) : owner_(owner), pos_(pos) {}
    // A template, so it is not the copy constructor of the mutable iterator.
    template <bool OtherConst>
      requires(Const && !OtherConst)
    Iter(const Iter<OtherConst>& other) : owner_(other.owner_), pos_(other.pos_) {}

    reference operator*() const { return (*owner_)[pos_]; }
    pointer operator->() const { return &(*owner_)[pos_]; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iter& operator++() { ++pos_; return *this; }
    Iter operator++(int) { Iter old = *this; ++pos_; return old; }
    Iter& operator--() { --pos_; return *this; }
    Iter operator--(int) { Iter old = *this; --pos_; return old; }
    Iter& operator+=(difference_type n) { pos_ += static_cast<std::size_t>(n); return *this; }
    Iter& operator-=(difference_type n) { pos_ -= static_cast<std::size_t>(n); return *this; }
    friend Iter operator+(Iter it, difference_type n) { return it += n; }
    friend Iter operator+(difference_type n, Iter it) { return it += n; }
    friend Iter operator-(Iter it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return static_cast<difference_type>(a.pos_) - static_cast<difference_type>(b.pos_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.pos_ == b.pos_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.pos_ <=> b.pos_; }

  private:
    friend class Iter<true>;
    Owner* owner_ = nullptr;
    std::size_t pos_ = 0;
  };

public:
  using value_type = T;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  StableVector() = default;
  StableVector(const StableVector& other) {
    try {
      for (const T& item : other) push_back(item);
    } catch (...) {
      Release();
      throw;
    }
  }
  StableVector(StableVector&& other) noexcept
      : segments_(std::move(other.segments_)), size_(std::exchange(other.size_, 0)) {
    other.segments_.clear();
  }
  StableVector& operator=(const StableVector& other) {
    if (this != &other) {
      StableVector copy(other);
      swap(copy);
    }
    return *this;
  }
  StableVector& operator=(StableVector&& other) noexcept {
    if (this != &other) {
      Release();
      segments_ = std::move(other.segments_);
      other.segments_.clear();
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~StableVector() { Release(); }

  void swap(StableVector& other) noexcept {
    segments_.swap(other.segments_);
    std::swap(size_, other.size_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  T& operator[](std::size_t i) {
    auto [segment, offset] = Locate(i);
    return segments_[segment][offset];
  }
  const T& operator[](std::size_t i) const {
    auto [segment, offset] = Locate(i);
    return segments_[segment][offset];
  }
  T& back() { return (*this)[size_ - 1]; }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    auto [segment, offset] = Locate(size_);
    if (segment == segments_.size()) {
      if (segments_.empty()) segments_.reserve(8);
      segments_.push_back(std::allocator<T>().allocate(kFirst << segment));
    }
    T* slot = segments_[segment] + offset;
    std::construct_at(slot, std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void push_back(const T& item) { emplace_back(item); }

  // Removes the element at `pos`; later elements move down by one.
  void erase_at(std::size_t pos) {
    for (std::size_t i = pos; i + 1 < size_; ++i) (*this)[i] = std::move((*this)[i + 1]);
    std::destroy_at(&(*this)[size_ - 1]);
    --size_;
  }

  // Destroys the elements and keeps the segments for reuse.
  void clear() {
    for (std::size_t i = size_; i > 0; --i) std::destroy_at(&(*this)[i - 1]);
    size_ = 0;
  }

private:
  // Segment s starts at element kFirst * (2^s - 1).
  static std::pair<std::size_t, std::size_t> Locate(std::size_t i) {
    std::size_t segment = static_cast<std::size_t>(std::bit_width(i / kFirst + 1)) - 1;
    return {segment, i - kFirst * ((std::size_t{1} << segment) - 1)};
  }

  void Release() {
    clear();
    for (std::size_t s = 0; s < segments_.size(); ++s)
      std::allocator<T>().deallocate(segments_[s], kFirst << s);
    segments_.clear();
    segments_.shrink_to_fit();
  }

  std::vector<T*> segments_;
  std::size_t size_ = 0;
};

} // namespace tevko

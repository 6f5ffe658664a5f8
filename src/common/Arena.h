// Bump allocator that owns every syntax-tree node of one compilation. Nodes are
// shared and rewritten in place by later passes, so nothing is freed before the
// compilation ends; destructors of non-trivial objects run when the arena dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tevko::common {

class Arena {
public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    // Destroy in reverse order of creation, like automatic objects.
    for (auto it = dtors_.rbegin(); it != dtors_.rend(); ++it) it->destroy(it->object);
  }

  template <class T, class... Args>
  T* Make(Args&&... args) {
    void* memory = Allocate(sizeof(T), alignof(T));
    T* object = new (memory) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>)
      if (keepsDestructors_) dtors_.push_back({object, [](void* p) { static_cast<T*>(p)->~T(); }});
    return object;
  }

  std::size_t BytesUsed() const { return used_; }

  // The owner promises that this arena is never destroyed (the process ends
  // with it alive), so the destructor list, 16 bytes per object with a
  // non-trivial destructor, is not kept. Call before the first Make.
  void ForgoDestructors() { keepsDestructors_ = false; }

private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  void* Allocate(std::size_t size, std::size_t align) {
    std::size_t offset = (offset_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || offset + size > blockSize_) {
      blockSize_ = size + align > kBlockSize ? size + align : kBlockSize;
      // Not zeroed: every object is constructed in place before use.
      blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[blockSize_]));
      offset = 0;
      auto base = reinterpret_cast<std::uintptr_t>(blocks_.back().get());
      offset = ((base + align - 1) & ~(std::uintptr_t(align) - 1)) - base;
    }
    offset_ = offset + size;
    used_ += size;
    return blocks_.back().get() + offset;
  }

  struct Dtor {
    void* object;
    void (*destroy)(void*);
  };
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::vector<Dtor> dtors_;
  std::size_t blockSize_ = 0;
  std::size_t offset_ = 0;
  std::size_t used_ = 0;
  bool keepsDestructors_ = true;
};

} // namespace tevko::common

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
    if (dtors_ != nullptr) dtors_->count = static_cast<std::size_t>(dtorNext_ - dtors_->entries);
    // Destroy in reverse order of creation, like automatic objects.
    for (DtorChunk* chunk = dtors_; chunk != nullptr; chunk = chunk->previous)
      for (std::size_t i = chunk->count; i-- > 0;) chunk->entries[i].destroy(chunk->entries[i].object);
  }

  template <class T, class... Args>
  T* Make(Args&&... args) {
    void* memory = Allocate(sizeof(T), alignof(T));
    T* object = new (memory) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>)
      if (keepsDestructors_) RecordDestructor(object, [](void* p) { static_cast<T*>(p)->~T(); });
    return object;
  }

  // Uninitialised room for `count` objects of a trivial type (the items of
  // a list copied in whole); null for none.
  template <class T>
  T* AllocateArray(std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "array items are copied in bytes and never destroyed");
    if (count == 0) return nullptr;
    return static_cast<T*>(Allocate(sizeof(T) * count, alignof(T)));
  }

  std::size_t BytesUsed() const { return used_; }

  // The owner promises that this arena is never destroyed (the process ends
  // with it alive), so the destructor list, 16 bytes per object with a
  // non-trivial destructor, is not kept. Call before the first Make.
  void ForgoDestructors() { keepsDestructors_ = false; }

private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // Inline, as every node is made through it: the bump within the current
  // block; a new block only when the object does not fit.
  [[gnu::always_inline]] void* Allocate(std::size_t size, std::size_t align) {
    const std::size_t offset = (offset_ + align - 1) & ~(align - 1);
    // blockSize_ is 0 before the first block, so the first object takes the
    // slow path too.
    if (offset + size > blockSize_) [[unlikely]]
      return AllocateInNewBlock(size, align);
    offset_ = offset + size;
    used_ += size;
    return block_ + offset;
  }

  [[gnu::noinline]] void* AllocateInNewBlock(std::size_t size, std::size_t align) {
    blockSize_ = size + align > kBlockSize ? size + align : kBlockSize;
    // Not zeroed: every object is constructed in place before use.
    blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[blockSize_]));
    block_ = blocks_.back().get();
    auto base = reinterpret_cast<std::uintptr_t>(block_);
    const std::size_t offset = ((base + align - 1) & ~(std::uintptr_t(align) - 1)) - base;
    offset_ = offset + size;
    used_ += size;
    return block_ + offset;
  }

  struct Dtor {
    void* object;
    void (*destroy)(void*);
  };
  // The destructor list lives in the arena's own blocks, in chunks chained
  // backwards, so recording one never copies the list nor touches memory
  // apart from the nodes.
  static constexpr std::size_t kDtorsPerChunk = 254;  // a chunk is 4 KB
  struct DtorChunk {
    DtorChunk* previous;
    std::size_t count;
    Dtor entries[kDtorsPerChunk];
  };

  // The common case inline: one compare and a store into the current chunk.
  [[gnu::always_inline]] void RecordDestructor(void* object, void (*destroy)(void*)) {
    if (dtorNext_ == dtorEnd_) [[unlikely]]
      StartDtorChunk();
    *dtorNext_++ = {object, destroy};
  }

  [[gnu::noinline]] void StartDtorChunk() {
    // The chunk before is full; only the current one's count is worked out
    // from the cursor, at the end.
    if (dtors_ != nullptr) dtors_->count = kDtorsPerChunk;
    auto* chunk = static_cast<DtorChunk*>(Allocate(sizeof(DtorChunk), alignof(DtorChunk)));
    used_ -= sizeof(DtorChunk);  // bookkeeping, not nodes
    chunk->previous = dtors_;
    chunk->count = 0;
    dtors_ = chunk;
    dtorNext_ = chunk->entries;
    dtorEnd_ = chunk->entries + kDtorsPerChunk;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* block_ = nullptr;  // the last block, where objects go
  DtorChunk* dtors_ = nullptr;
  Dtor* dtorNext_ = nullptr;  // the current chunk's next free entry
  Dtor* dtorEnd_ = nullptr;
  std::size_t blockSize_ = 0;
  std::size_t offset_ = 0;
  std::size_t used_ = 0;
  bool keepsDestructors_ = true;
};

} // namespace tevko::common

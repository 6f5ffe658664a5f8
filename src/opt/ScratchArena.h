// Memory for the short-lived tables of one pass (a control-flow graph, its
// liveness), reused from one pass to the next. A pipeline runs a sweep over
// a long function many times; taking its tables from the system each time
// costs more in page faults than the sweep itself. Freeing is a no-op:
// Reset hands everything back at once, keeping the chunks for the next user.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace tevko::opt {

class ScratchArena final : public std::pmr::memory_resource {
public:
  ScratchArena() = default;
  ScratchArena(const ScratchArena&) = delete;
  ScratchArena& operator=(const ScratchArena&) = delete;

  // Everything handed out so far becomes free again; whatever used it must
  // be gone.
  void Reset() {
    current_ = 0;
    used_ = 0;
  }

private:
  struct Chunk {
    std::unique_ptr<std::byte[]> Bytes;
    std::size_t Size;
  };

  void* do_allocate(std::size_t bytes, std::size_t align) override {
    for (;;) {
      if (current_ < chunks_.size()) {
        Chunk& c = chunks_[current_];
        // Aligned as an address: the chunk itself is only aligned for new[].
        const auto base = reinterpret_cast<std::uintptr_t>(c.Bytes.get());
        const std::size_t start = ((base + used_ + align - 1) & ~(std::uintptr_t{align} - 1)) - base;
        if (start + bytes <= c.Size) {
          used_ = start + bytes;
          return c.Bytes.get() + start;
        }
        if (current_ + 1 < chunks_.size()) {
          ++current_;
          used_ = 0;
          continue;
        }
      }
      // A new chunk at least twice the last one, so a long function needs few.
      const std::size_t last = chunks_.empty() ? kFirstChunk / 2 : chunks_.back().Size;
      const std::size_t size = std::max(last * 2, bytes + align);
      // Not zeroed: every user writes what it allocates before reading it.
      chunks_.push_back(Chunk{std::unique_ptr<std::byte[]>(new std::byte[size]), size});
      current_ = chunks_.size() - 1;
      used_ = 0;
    }
  }

  void do_deallocate(void*, std::size_t, std::size_t) override {}

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  static constexpr std::size_t kFirstChunk = 64 * 1024;

  std::vector<Chunk> chunks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
};

} // namespace tevko::opt

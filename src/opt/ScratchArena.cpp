#include "opt/ScratchArena.h"

namespace tevko::opt {

void ScratchArena::Enter() {
  if (current_ < chunks_.size()) {
    const Chunk& c = chunks_[current_];
    next_ = reinterpret_cast<std::uintptr_t>(c.Bytes.get()) + used_;
    end_ = reinterpret_cast<std::uintptr_t>(c.Bytes.get()) + c.Size;
  } else {
    next_ = end_ = 0;
  }
}

void* ScratchArena::do_allocate(std::size_t bytes, std::size_t align) {
  const std::uintptr_t start = (next_ + align - 1) & ~(std::uintptr_t{align} - 1);
  if (next_ != 0 && start <= end_ && bytes <= end_ - start) {
    used_ += start + bytes - next_;
    next_ = start + bytes;
    return reinterpret_cast<void*>(start);
  }
  void* p = AllocateSlowly(bytes, align);
  Enter();
  return p;
}

void* ScratchArena::AllocateSlowly(std::size_t bytes, std::size_t align) {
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

} // namespace tevko::opt

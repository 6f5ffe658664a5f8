// The memory the texts and lists inside IR records are written into.
//
// A record refers to its line text or its argument list by a plain pointer,
// so that copying, moving or dropping an instruction is copying its bytes:
// the payload must then outlive every record that refers to it, and it does,
// because nothing written here is freed before the thread ends, which for the
// compiler is the compile (as with the operand records, OperandTable.h).
// Payloads are cut one after another from 64 KiB blocks, so each costs its
// bytes and no allocation of its own; a payload too large to share a block
// gets one to itself. Each thread has its own store, plain zeroed memory
// reached with no construction guard; its blocks are chained from it, so
// leak checkers see them held, not lost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevko::ir {

class PayloadStore {
public:
  // `bytes` of memory aligned to `align` (a power of two, at most 8), held
  // until the thread ends.
  static void* Allocate(std::size_t bytes, std::size_t align) {
    State& s = state_;
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(s.Next) + (align - 1)) & ~std::uintptr_t{align - 1};
    if (s.Next != nullptr && at + bytes <= reinterpret_cast<std::uintptr_t>(s.End)) {
      s.Next = reinterpret_cast<char*>(at + bytes);
      return reinterpret_cast<void*>(at);
    }
    return AllocateInNewBlock(bytes);
  }

private:
  struct State {
    char* Next; // the free part of the block being filled
    char* End;
    void* Blocks; // the last block taken; each block's first word is the one before it
  };

  static constinit inline thread_local State state_{};

  static void* AllocateInNewBlock(std::size_t bytes);
};

} // namespace tevko::ir

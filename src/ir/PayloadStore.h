// The memory the texts and lists inside IR records are written into.
//
// A record refers to its line text or its argument list by a four-byte
// reference (the number of the block and the payload's place in it), so that
// copying, moving or dropping an instruction is copying its bytes and a
// reference costs half of a pointer: the payload must then outlive every
// record that refers to it, and it does, because nothing written here is
// freed before the thread ends, which for the compiler is the compile (as
// with the operand records, OperandTable.h). Payloads are cut one after
// another from 64 KiB blocks, so each costs its bytes and no allocation of
// its own; a payload too large to share a block gets one to itself. Each
// thread has its own store, plain zeroed memory reached with no construction
// guard; its blocks are chained from it, so leak checkers see them held, not
// lost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevko::ir {

class PayloadStore {
public:
  // `bytes` of memory aligned to `align` (a power of two, at most 8), held
  // until the thread ends; `ref` is set to its reference, never 0.
  static void* Allocate(std::size_t bytes, std::size_t align, std::uint32_t& ref) {
    State& s = state_;
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(s.Next) + (align - 1)) & ~std::uintptr_t{align - 1};
    if (s.Next != nullptr && at + bytes <= reinterpret_cast<std::uintptr_t>(s.End)) {
      s.Next = reinterpret_cast<char*>(at + bytes);
      ref = s.Filling << kPlaceBits | static_cast<std::uint32_t>(at - reinterpret_cast<std::uintptr_t>(s.Start));
      return reinterpret_cast<void*>(at);
    }
    return AllocateInNewBlock(bytes, ref);
  }

  // The payload a reference made by Allocate names.
  static const void* At(std::uint32_t ref) { return state_.Starts[ref >> kPlaceBits] + (ref & kPlaceMask); }

private:
  static constexpr unsigned kPlaceBits = 16; // a block's payloads start within 64 KiB of it
  static constexpr std::uint32_t kPlaceMask = (1u << kPlaceBits) - 1;

  struct State {
    char* Next; // the free part of the block being filled
    char* End;
    char* Start;           // where the block being filled starts
    std::uint32_t Filling; // its number
    std::uint32_t Count;   // blocks numbered; number 0 is none, so that no reference is 0
    std::uint32_t Room;    // room in Starts
    char** Starts;         // where each block's payloads start, by number
    void* Blocks; // the last block taken; each block's first word is the one before it
  };

  static constinit inline thread_local State state_{};

  static void* AllocateInNewBlock(std::size_t bytes, std::uint32_t& ref);
};

} // namespace tevko::ir

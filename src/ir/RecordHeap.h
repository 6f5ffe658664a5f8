// Memory for IR operand records (instructions live by value in their bodies).
//
// Lowering a large program makes hundreds of thousands of small records that
// live until the program is freed, and the optimiser frees and makes them in
// waves. Taken one by one from the C library's heap, each record cost about
// as much as the lowering that made it, and as much again to free. Here a
// record is cut from a shared 64 KiB block, and a freed record goes onto a
// list of free records of its size, from which the next record of that size
// comes: both are a few instructions. Each thread has its own blocks and
// lists (IR is built, optimised and written by one thread); blocks are kept
// for the life of the process, which a compile is.
#pragma once

#include <cstddef>
#include <new>

namespace tevko::ir {

// The alignment every record gets; no record kind may need more.
inline constexpr std::size_t kRecordAlignment = 8;

namespace record_heap {

inline constexpr std::size_t kGrain = kRecordAlignment; // sizes are rounded up to this
inline constexpr std::size_t kLargest = 256;            // larger records come from the C heap
inline constexpr std::size_t kClasses = kLargest / kGrain + 1;

struct FreeNode {
  FreeNode* Next;
};

// Zero-initialised, so that no thread's copy needs a construction guard.
struct Heap {
  FreeNode* Free[kClasses];
  char* Cursor;
  char* End;
};

inline constinit thread_local Heap heap{};

// Starts a new block and cuts `bytes` from it.
void* CutFromNewBlock(std::size_t bytes);

} // namespace record_heap

// Memory for one record of `size` bytes, aligned to kRecordAlignment.
inline void* AllocateRecord(std::size_t size) {
  using namespace record_heap;
#if defined(TEVKO_SANITIZE_BUILD)
  // Sanitised builds see every record as an allocation of its own, so that a
  // use after free is caught.
  return ::operator new(size);
#else
  const std::size_t cls = (size + kGrain - 1) / kGrain;
  if (cls >= kClasses) return ::operator new(size);
  Heap& h = heap;
  if (FreeNode* node = h.Free[cls]) {
    h.Free[cls] = node->Next;
    return node;
  }
  const std::size_t bytes = cls * kGrain;
  if (static_cast<std::size_t>(h.End - h.Cursor) < bytes) return CutFromNewBlock(bytes);
  void* record = h.Cursor;
  h.Cursor += bytes;
  return record;
#endif
}

// Returns the memory of a record of `size` bytes (the size it was made with).
inline void FreeRecord(void* record, std::size_t size) noexcept {
  using namespace record_heap;
#if defined(TEVKO_SANITIZE_BUILD)
  (void)size;
  ::operator delete(record);
#else
  const std::size_t cls = (size + kGrain - 1) / kGrain;
  if (cls >= kClasses) {
    ::operator delete(record);
    return;
  }
  auto* node = static_cast<FreeNode*>(record);
  Heap& h = heap;
  node->Next = h.Free[cls];
  h.Free[cls] = node;
#endif
}

} // namespace tevko::ir

#include "ir/RecordHeap.h"

namespace tevko::ir::record_heap {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
static_assert(alignof(std::max_align_t) >= kGrain && kBlockSize % kGrain == 0);
} // namespace

// The rest of the block left behind is smaller than the record asked for.
// Blocks are never handed back: freed records go onto the lists, and the
// process's end reclaims the rest (statics may still free records then).
void* CutFromNewBlock(std::size_t bytes) {
  Heap& h = heap;
  h.Cursor = static_cast<char*>(::operator new(kBlockSize));
  h.End = h.Cursor + kBlockSize;
  void* record = h.Cursor;
  h.Cursor += bytes;
  return record;
}

} // namespace tevko::ir::record_heap

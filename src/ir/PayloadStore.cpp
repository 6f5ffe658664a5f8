#include "ir/PayloadStore.h"

#include <new>

namespace tevko::ir {

namespace {
constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;
// The block's link to the one before it; payloads start after it, 8-aligned.
constexpr std::size_t kHeaderBytes = 8;
static_assert(sizeof(void*) <= kHeaderBytes && alignof(std::max_align_t) >= 8);
} // namespace

void* PayloadStore::AllocateInNewBlock(std::size_t bytes) {
  State& s = state_;
  // A payload of more than a quarter of a block gets a block of its own, and
  // the rest of the block being filled is kept for later payloads.
  const bool alone = bytes > kBlockBytes / 4;
  char* block = static_cast<char*>(::operator new(kHeaderBytes + (alone ? bytes : kBlockBytes)));
  *reinterpret_cast<void**>(block) = s.Blocks;
  s.Blocks = block;
  char* payload = block + kHeaderBytes;
  if (!alone) {
    s.Next = payload + bytes;
    s.End = block + kHeaderBytes + kBlockBytes;
  }
  return payload;
}

} // namespace tevko::ir

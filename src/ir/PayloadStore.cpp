#include "ir/PayloadStore.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace tevko::ir {

namespace {
constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;
// The block's link to the one before it; payloads start after it, 8-aligned.
constexpr std::size_t kHeaderBytes = 8;
static_assert(sizeof(void*) <= kHeaderBytes && alignof(std::max_align_t) >= 8);
} // namespace

void* PayloadStore::AllocateInNewBlock(std::size_t bytes, std::uint32_t& ref) {
  State& s = state_;
  // A payload of more than a quarter of a block gets a block of its own, and
  // the rest of the block being filled is kept for later payloads.
  const bool alone = bytes > kBlockBytes / 4;
  if (s.Count == 0) s.Count = 1;
  if (s.Count > (0xFFFFFFFFu >> kPlaceBits)) throw std::length_error("too many payload blocks");
  const std::uint32_t number = s.Count++;
  if (number >= s.Room) {
    const std::uint32_t room = s.Room == 0 ? 64 : s.Room * 2;
    auto* starts = static_cast<char**>(::operator new(room * sizeof(char*)));
    if (s.Starts != nullptr) std::memcpy(starts, s.Starts, s.Room * sizeof(char*));
    ::operator delete(s.Starts);
    s.Starts = starts;
    s.Room = room;
  }
  char* block = static_cast<char*>(::operator new(kHeaderBytes + (alone ? bytes : kBlockBytes)));
  *reinterpret_cast<void**>(block) = s.Blocks;
  s.Blocks = block;
  char* payload = block + kHeaderBytes;
  s.Starts[number] = payload;
  if (!alone) {
    s.Next = payload + bytes;
    s.End = payload + kBlockBytes;
    s.Start = payload;
    s.Filling = number;
  }
  ref = number << kPlaceBits;
  return payload;
}

} // namespace tevko::ir

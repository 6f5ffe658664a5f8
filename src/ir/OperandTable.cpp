#include "ir/OperandTable.h"

#include <cstring>

namespace tevko::ir {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::uint32_t kFirstSlotBits = 10;
static_assert(alignof(std::max_align_t) >= kRecordAlignment && kBlockSize % kRecordAlignment == 0);
} // namespace

// The rest of the block left behind is smaller than the record asked for.
void* OperandTable::CutFromNewBlock(std::size_t bytes) {
  State& s = state_;
  char* block = static_cast<char*>(::operator new(kBlockSize));
  std::memcpy(block, &s.Blocks, sizeof(void*));
  s.Blocks = block;
  s.Cursor = block + kRecordAlignment;
  s.End = block + kBlockSize;
  void* memory = s.Cursor;
  s.Cursor += bytes;
  return memory;
}

void OperandTable::Add(Val* record, std::size_t slot) {
  State& s = state_;
  if (s.Slots == nullptr) {
    s.Shift = 32 - kFirstSlotBits;
    s.Slots = new const Val*[std::size_t{1} << kFirstSlotBits]();
    slot = SlotOf(record->keptHash_, s.Shift);
  }
  s.Slots[slot] = record;
  ++s.Count;
  const std::size_t size = std::size_t{1} << (32 - s.Shift);
  if (s.Count * 2 <= size) return;
  // Doubles the slots and places every record again by its kept hash.
  const Val** old = s.Slots;
  s.Shift -= 1;
  const std::size_t mask = size * 2 - 1;
  s.Slots = new const Val*[size * 2]();
  for (std::size_t i = 0; i < size; ++i) {
    if (old[i] == nullptr) continue;
    std::size_t to = SlotOf(old[i]->keptHash_, s.Shift);
    while (s.Slots[to] != nullptr) to = (to + 1) & mask;
    s.Slots[to] = old[i];
  }
  delete[] old;
}

} // namespace tevko::ir

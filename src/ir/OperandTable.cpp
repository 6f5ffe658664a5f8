#include "ir/OperandTable.h"

#include <cstring>

namespace tevko::ir {

namespace {
constexpr std::uint32_t kFirstSlotBits = 10;
static_assert(alignof(std::max_align_t) >= kRecordAlignment && OperandTable::kCellBytes % kRecordAlignment == 0);
} // namespace

std::uint32_t OperandTable::NewBlock(bool zeroed) {
  State& s = state_;
  // Block 0 holds cell 0, which no record takes: records are cut from it.
  if (zeroed && s.Blocks == 0) {
    NewBlock(false);
    s.Cells = 1;
  }
  const std::uint32_t block = s.Blocks++;
  if (block == s.BlockRoom) {
    // The list of blocks doubles; the old one is let go (the blocks stay).
    const std::uint32_t room = s.BlockRoom == 0 ? 16 : s.BlockRoom * 2;
    char** blocks = new char*[room];
    if (block != 0) std::memcpy(blocks, OperandCells::blocks_, block * sizeof(char*));
    delete[] OperandCells::blocks_;
    OperandCells::blocks_ = blocks;
    s.BlockRoom = room;
  }
  constexpr std::size_t bytes = (std::size_t{1} << kCellBits) * kCellBytes;
  char* memory = static_cast<char*>(::operator new(bytes));
  if (zeroed) std::memset(memory, 0, bytes);
  OperandCells::blocks_[block] = memory;
  return block;
}

void OperandTable::Add(std::uint32_t cell, std::size_t slot, std::uint32_t hash) {
  State& s = state_;
  if (s.Slots == nullptr) {
    s.Shift = 32 - kFirstSlotBits;
    s.Slots = new std::uint32_t[std::size_t{1} << kFirstSlotBits]();
    slot = SlotOf(hash, s.Shift);
  }
  s.Slots[slot] = cell;
  ++s.Indexed;
  const std::size_t size = std::size_t{1} << (32 - s.Shift);
  if (s.Indexed * 2 <= size) return;
  // Doubles the slots and places every record again by its hash.
  const std::uint32_t* old = s.Slots;
  s.Shift -= 1;
  const std::size_t mask = size * 2 - 1;
  s.Slots = new std::uint32_t[size * 2]();
  for (std::size_t i = 0; i < size; ++i) {
    if (old[i] == 0) continue;
    const Val& held = *CellAt(old[i]);
    const std::uint32_t placed =
        Visit(held, [&](const auto& x) { return x.MembersBitsHash(static_cast<std::uint32_t>(held.Kind) + 1u); });
    std::size_t to = SlotOf(placed, s.Shift);
    while (s.Slots[to] != 0) to = (to + 1) & mask;
    s.Slots[to] = old[i];
  }
  delete[] old;
}

} // namespace tevko::ir

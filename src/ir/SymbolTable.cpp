#include "ir/SymbolTable.h"

#include <algorithm>
#include <new>
#include <string>

namespace tevko::ir {

const std::string& Symbol::EmptyText() {
  static const std::string empty;
  return empty;
}

std::uint32_t Symbol::EmptyHash() { return SymbolTable::HashOf(std::string_view()); }

SymbolTable::~SymbolTable() {
  for (std::uint32_t id = 0; id < size_; ++id) At(id).~Entry();
  for (ChunkHeader* chunk : chunks_) ::operator delete(chunk, std::align_val_t(Symbol::kChunkBytes));
}

Symbol SymbolTable::Add(std::string_view text, std::uint32_t hash, std::size_t at) {
  if ((static_cast<std::size_t>(size_) + 1) * 4 > slots_.size() * 3) {
    Grow();
    const std::size_t mask = slots_.size() - 1;
    at = hash & mask;
    while (slots_[at].Place != 0) at = (at + 1) & mask;
  }
  if (size_ % kPerChunk == 0) {
    auto* chunk = static_cast<ChunkHeader*>(::operator new(Symbol::kChunkBytes, std::align_val_t(Symbol::kChunkBytes)));
    chunk->Owner = this;
    chunks_.push_back(chunk);
  }
  const std::uint32_t index = size_ % kPerChunk;
  Entry* entry = EntriesOf(chunks_.back()) + index;
  ::new (entry) Entry{std::string(text), size_, hash};
  ++size_;
  const auto chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
  slots_[at] = Slot{hash, (chunk << kPlaceBits) | (index + 1)};
  return Symbol(entry);
}

Symbol SymbolTable::Find(std::string_view text) const {
  if (slots_.empty()) return Symbol();
  const std::uint32_t hash = HashOf(text);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i].Place != 0; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot.Hash != hash) continue;
    const Entry& entry = AtPlace(slot.Place);
    if (SameText(entry.Text, text)) return Symbol(&entry);
  }
  return Symbol();
}

void SymbolTable::Grow() {
  // The slots carry the hashes: placing them again reads no entry.
  std::vector<Slot> bigger(std::max<std::size_t>(kFirstSlots, slots_.size() * 2), Slot{0, 0});
  const std::size_t mask = bigger.size() - 1;
  for (const Slot slot : slots_) {
    if (slot.Place == 0) continue;
    std::size_t i = slot.Hash & mask;
    while (bigger[i].Place != 0) i = (i + 1) & mask;
    bigger[i] = slot;
  }
  slots_.swap(bigger);
}

} // namespace tevko::ir

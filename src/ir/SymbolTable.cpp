#include "ir/SymbolTable.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string>

namespace tevko::ir {

namespace {

std::uint32_t HashOf(std::string_view text) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

} // namespace

const std::string& Symbol::EmptyText() {
  static const std::string empty;
  return empty;
}

std::uint32_t Symbol::EmptyHash() { return HashOf(std::string_view()); }

SymbolTable::~SymbolTable() {
  for (std::uint32_t id = 0; id < size_; ++id) At(id).~Entry();
  for (ChunkHeader* chunk : chunks_) ::operator delete(chunk, std::align_val_t(Symbol::kChunkBytes));
}

inline std::uint32_t& SymbolTable::SlotOf(std::string_view text, std::uint32_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint32_t& slot = slots_[i];
    if (slot == 0) return slot;
    const Entry& entry = At(slot - 1);
    if (entry.Hash == hash && entry.Text == text) return slot;
  }
}

Symbol SymbolTable::Intern(std::string_view text) {
  const std::uint32_t hash = HashOf(text);
  if ((static_cast<std::size_t>(size_) + 1) * 4 > slots_.size() * 3) Grow();
  std::uint32_t& slot = SlotOf(text, hash);
  if (slot != 0) return Symbol(&At(slot - 1));
  if (size_ % kPerChunk == 0) {
    auto* chunk = static_cast<ChunkHeader*>(::operator new(Symbol::kChunkBytes, std::align_val_t(Symbol::kChunkBytes)));
    chunk->Owner = this;
    chunks_.push_back(chunk);
  }
  Entry* entry = EntriesOf(chunks_.back()) + size_ % kPerChunk;
  ::new (entry) Entry{std::string(text), size_, hash};
  slot = ++size_;
  return Symbol(entry);
}

Symbol SymbolTable::Find(std::string_view text) const {
  if (slots_.empty()) return Symbol();
  const std::uint32_t hash = HashOf(text);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    const Entry& entry = At(slots_[i] - 1);
    if (entry.Hash == hash && entry.Text == text) return Symbol(&entry);
  }
  return Symbol();
}

void SymbolTable::Grow() {
  std::vector<std::uint32_t> bigger(std::max<std::size_t>(64, slots_.size() * 2));
  const std::size_t mask = bigger.size() - 1;
  for (std::uint32_t id = 0; id < size_; ++id) {
    std::size_t i = At(id).Hash & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = id + 1;
  }
  slots_.swap(bigger);
}

} // namespace tevko::ir

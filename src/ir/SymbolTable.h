// The interner of one compilation: every distinct name gets one entry, made
// on first use and kept, unmoved, as long as the table lives. Whoever starts
// a compilation makes the table and hands it to the generator and the
// optimiser; every ProgramIR built with it holds it, so no record outlives
// the entries its names point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ir/Symbol.h"

namespace tevko::ir {

class SymbolTable {
public:
  SymbolTable() = default;
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;
  ~SymbolTable();

  // The symbol of `text`: the entry made the first time this text was
  // interned, or a new one with the next id.
  Symbol Intern(std::string_view text);
  // The symbol of `text` if it was interned already, else the empty handle.
  Symbol Find(std::string_view text) const;
  // How many entries there are: every id is below this.
  std::uint32_t Size() const { return size_; }

private:
  using Entry = Symbol::Entry;

  // A chunk: the owning table, then as many entries as fill it (a chunk
  // filled only to a power of two would leave a third of its pages to the
  // C heap's free lists, which touch them).
  struct alignas(Entry) ChunkHeader {
    SymbolTable* Owner;
  };
  static constexpr std::uint32_t kPerChunk =
      static_cast<std::uint32_t>((Symbol::kChunkBytes - sizeof(ChunkHeader)) / sizeof(Entry));

  static Entry* EntriesOf(ChunkHeader* chunk) { return reinterpret_cast<Entry*>(chunk + 1); }
  // The division is by a constant: a multiply and a shift.
  const Entry& At(std::uint32_t id) const { return EntriesOf(chunks_[id / kPerChunk])[id % kPerChunk]; }
  // The slot of `text`: the one holding its entry, or the empty one where it
  // would go.
  std::uint32_t& SlotOf(std::string_view text, std::uint32_t hash);
  // Doubles the index and places every entry again.
  void Grow();

  std::vector<ChunkHeader*> chunks_;
  std::uint32_t size_ = 0;
  // The entries by their hash, as id + 1 (0 is an empty slot): open
  // addressing with linear probing, the size a power of two, at most three
  // quarters full.
  std::vector<std::uint32_t> slots_;
};

} // namespace tevko::ir

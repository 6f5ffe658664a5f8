// Memory for the short-lived tables of one pass (a control-flow graph, its
// liveness), reused from one pass to the next. A pipeline runs a sweep over
// a long function many times; taking its tables from the system each time
// costs more in page faults than the sweep itself. Freeing is a no-op:
// Reset hands everything back at once, keeping the chunks for the next user.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

#include "ir/Instr.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

class ScratchArena final : public std::pmr::memory_resource {
public:
  ScratchArena() = default;
  ScratchArena(const ScratchArena&) = delete;
  ScratchArena& operator=(const ScratchArena&) = delete;

  // Everything handed out so far becomes free again; whatever used it must
  // be gone.
  void Reset() {
    current_ = 0;
    used_ = 0;
    Enter();
  }

  // A second arena, for tables a later pass reads again (a graph kept while
  // the body keeps its shape): Reset leaves it alone, and its chunks serve
  // every function the first one serves.
  ScratchArena& Kept() {
    if (!kept_) kept_ = std::make_unique<ScratchArena>();
    return *kept_;
  }

  // A table of names by symbol id, empty, for the caller to hand back
  // (SymbolIndexLease does both). The tables are as long as the symbol
  // table: made once, they serve every function of a program.
  SymbolIndex& TakeIndex() {
    if (freeIndexes_.empty()) {
      indexes_.push_back(std::make_unique<SymbolIndex>());
      return *indexes_.back();
    }
    SymbolIndex* index = freeIndexes_.back();
    freeIndexes_.pop_back();
    return *index;
  }
  void GiveBack(SymbolIndex& index) {
    index.Clear();
    freeIndexes_.push_back(&index);
  }

  // A body-sized buffer, empty, whose memory an earlier function already
  // used: a pass that builds a body into it touches no fresh pages. Hand it
  // back (emptied) with GiveBody for the next function.
  std::vector<ir::Instr> TakeBody() { return std::move(body_); }
  void GiveBody(std::vector<ir::Instr>&& body) {
    body.clear();
    if (body.capacity() > body_.capacity()) body_ = std::move(body);
  }

private:
  struct Chunk {
    std::unique_ptr<std::byte[]> Bytes;
    std::size_t Size;
  };

  // The free room of the current chunk, as addresses: most requests fit,
  // and are served by rounding `next_` up, with no look at the chunk list.
  void Enter();
  void* do_allocate(std::size_t bytes, std::size_t align) override;
  void* AllocateSlowly(std::size_t bytes, std::size_t align);

  void do_deallocate(void*, std::size_t, std::size_t) override {}

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  static constexpr std::size_t kFirstChunk = 64 * 1024;

  std::vector<Chunk> chunks_;
  std::unique_ptr<ScratchArena> kept_;
  std::vector<std::unique_ptr<SymbolIndex>> indexes_;
  std::vector<SymbolIndex*> freeIndexes_;
  std::vector<ir::Instr> body_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
  std::uintptr_t next_ = 0, end_ = 0;
};

// A SymbolIndex taken from an arena for as long as this lives, or, without
// an arena, one of its own.
class SymbolIndexLease {
public:
  explicit SymbolIndexLease(ScratchArena* scratch)
      : scratch_(scratch), index_(scratch != nullptr ? &scratch->TakeIndex() : &own_.emplace()) {}
  SymbolIndexLease(const SymbolIndexLease&) = delete;
  SymbolIndexLease& operator=(const SymbolIndexLease&) = delete;
  ~SymbolIndexLease() {
    if (scratch_ != nullptr) scratch_->GiveBack(*index_);
  }

  SymbolIndex& operator*() const { return *index_; }
  SymbolIndex* operator->() const { return index_; }

private:
  ScratchArena* scratch_;
  std::optional<SymbolIndex> own_;
  SymbolIndex* index_;
};

} // namespace tevko::opt

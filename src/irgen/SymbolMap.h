// A program-wide table of names keyed by the compilation's symbols, the table
// holding no copy of any name, and an entry costs no allocation of its own.
// A caller holding the symbol reaches the value without hashing text; one
// holding text finds the symbol first, in the compilation's table, where the
// program's names already are. Nothing iterates it: it keeps no order.
//
// A map of few names among many symbols (one array or list name per function
// among its dozens of temporaries and labels) keeps its entries in an
// open-addressed table by the symbol's dense id, sized to the entries; a slot
// per symbol would cost more than the entries themselves. Once a slot per
// symbol costs no more than that table would after growing (the types of
// every local), the values move to a plain vector indexed by the id, where a
// lookup is one load.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ir/Symbol.h"
#include "ir/SymbolTable.h"
#include "irgen/SymbolKeyed.h"

namespace tevko::irgen {

template <class V>
class SymbolMap : public SymbolKeyed<SymbolMap<V>, V> {
  using Base = SymbolKeyed<SymbolMap<V>, V>;
  friend Base;
  using Base::table_;

public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  bool erase(std::string_view name) { return size_ != 0 && erase(table_->Find(name)); }
  bool erase(const ir::HashedName& name) {
    return size_ != 0 && erase(table_->Find(name.Text, static_cast<std::uint32_t>(name.Hash)));
  }
  bool erase(ir::Symbol symbol) {
    if (size_ == 0) return false;
    if (symbol.IsSet() && symbol.Table() != table_) symbol = table_->Find(symbol.View());
    if (dense_) {
      if (Slot(symbol) == nullptr) return false;
      values_[symbol.Id()].reset();
      --size_;
      return true;
    }
    std::size_t hole = At(symbol);
    if (hole == kNowhere) return false;
    // Linear probing without tombstones: each entry after the erased one in
    // its run moves back to the hole unless its home lies cyclically in
    // (hole, where it sits], so that every probe still reaches it.
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; cells_[next].Key != 0; next = (next + 1) & mask) {
      const std::size_t home = Home(cells_[next].Key);
      const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      cells_[hole] = std::move(cells_[next]);
      hole = next;
    }
    cells_[hole] = Cell{};
    --size_;
    return true;
  }

  // Every entry goes. A map emptied so keeps the storage of its entries
  // (clearing walks it: callers drop a large map instead); one grown to a
  // slot per symbol starts again with few.
  void clear() {
    if (dense_) {
      std::vector<std::optional<V>>().swap(values_);
      dense_ = false;
      shift_ = 32;
    } else if (size_ != 0) {
      std::fill(cells_.begin(), cells_.end(), Cell{});
    }
    size_ = 0;
  }
  // The entries the storage holds, live or empty.
  std::size_t capacity() const { return dense_ ? values_.size() : cells_.size(); }

private:
  // The symbol's id plus one (0: an empty cell) and its value.
  struct Cell {
    std::uint32_t Key = 0;
    V Value{};
  };

  std::size_t Home(std::uint32_t key) const {
    // Ids are dense and consecutive: the multiply spreads neighbours apart.
    return static_cast<std::size_t>((key * 0x9E3779B1u) >> shift_);
  }

  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
  // The cell of `symbol`'s entry, or kNowhere.
  std::size_t At(ir::Symbol symbol) const {
    if (size_ == 0 || !symbol.IsSet()) return kNowhere;
    const std::uint32_t key = symbol.Id() + 1;
    const std::size_t mask = cells_.size() - 1;
    for (std::size_t i = Home(key);; i = (i + 1) & mask) {
      if (cells_[i].Key == key) return i;
      if (cells_[i].Key == 0) return kNowhere;
    }
  }
  V* Slot(ir::Symbol symbol) {
    if (dense_) {
      if (!symbol.IsSet() || symbol.Id() >= values_.size()) return nullptr;
      std::optional<V>& value = values_[symbol.Id()];
      return value ? &*value : nullptr;
    }
    const std::size_t at = At(symbol);
    return at == kNowhere ? nullptr : &cells_[at].Value;
  }

  V& Entry(ir::Symbol symbol) {
    if (!dense_ && (size_ + 1) * 2 > cells_.size()) {
      // At most half full, so that a probe for a name not there stops soon;
      // or a slot per symbol, once that costs no more.
      const std::size_t cells = cells_.empty() ? kFirstCells : cells_.size() * 2;
      if (static_cast<std::size_t>(table_->Size()) * sizeof(std::optional<V>) <= cells * sizeof(Cell))
        MakeDense();
      else
        Grow(cells);
    }
    if (dense_) {
      const std::uint32_t id = symbol.Id();
      // Ids grow with the program: room for the names made since, at once.
      if (id >= values_.size()) values_.resize(std::max<std::size_t>(id + 1, table_->Size()));
      std::optional<V>& value = values_[id];
      if (!value) {
        value.emplace();
        ++size_;
      }
      return *value;
    }
    const std::uint32_t key = symbol.Id() + 1;
    const std::size_t mask = cells_.size() - 1;
    std::size_t i = Home(key);
    while (cells_[i].Key != 0 && cells_[i].Key != key) i = (i + 1) & mask;
    Cell& cell = cells_[i];
    if (cell.Key == 0) {
      cell.Key = key;
      ++size_;
    }
    return cell.Value;
  }

  void Grow(std::size_t count) {
    std::vector<Cell> old = std::move(cells_);
    cells_.assign(count, Cell{});
    shift_ = 32u - static_cast<std::uint32_t>(std::countr_zero(count));
    const std::size_t mask = count - 1;
    for (Cell& cell : old) {
      if (cell.Key == 0) continue;
      std::size_t i = Home(cell.Key);
      while (cells_[i].Key != 0) i = (i + 1) & mask;
      cells_[i] = std::move(cell);
    }
  }

  void MakeDense() {
    values_.resize(table_->Size());
    for (Cell& cell : cells_)
      if (cell.Key != 0) values_[cell.Key - 1].emplace(std::move(cell.Value));
    std::vector<Cell>().swap(cells_);
    dense_ = true;
  }

  static constexpr std::size_t kFirstCells = 16;

  bool dense_ = false;
  std::vector<std::optional<V>> values_;
  std::vector<Cell> cells_;
  std::uint32_t shift_ = 32;
  std::size_t size_ = 0;
};

} // namespace tevko::irgen

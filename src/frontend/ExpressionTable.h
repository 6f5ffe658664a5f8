// Expressions by keyword that almost every node of a kind leaves empty
// (a function's `@asm_pio(...)` arguments). The table is made on the first
// insert, so an empty one is a null pointer in the node instead of a 48-byte
// map: on a large program that is a fifth of every function node. It reads
// like the map it holds (find, [], iteration in insertion order); a copied
// node gets its own copy, as with the map.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ir/OrderedMap.h"

namespace tevko::frontend {

struct Expression;

class ExpressionTable {
public:
  using Map = OrderedMap<std::string, Expression*>;

  ExpressionTable() = default;
  ExpressionTable(const ExpressionTable& other) : map_(CopyOf(other)) {}
  ExpressionTable& operator=(const ExpressionTable& other) {
    if (this != &other) map_ = CopyOf(other);
    return *this;
  }
  ExpressionTable(ExpressionTable&&) noexcept = default;
  ExpressionTable& operator=(ExpressionTable&&) noexcept = default;
  ~ExpressionTable() = default;

  bool empty() const { return map_ == nullptr || map_->empty(); }
  std::size_t size() const { return map_ == nullptr ? 0 : map_->size(); }

  // The slot of `key`, made (null) at the end when the key is new.
  Expression*& operator[](const std::string& key) {
    if (map_ == nullptr) map_ = std::make_unique<Map>();
    return (*map_)[key];
  }
  // The slot of `key`; null when absent.
  Expression** find(const std::string& key) { return map_ == nullptr ? nullptr : map_->find(key); }
  Expression* const* find(const std::string& key) const {
    return map_ == nullptr ? nullptr : static_cast<const Map&>(*map_).find(key);
  }

  // Every entry in insertion order (an empty map when there is none).
  const Map& Entries() const { return map_ != nullptr ? *map_ : Empty(); }
  operator const Map&() const { return Entries(); } // NOLINT: reads as the map
  Map::const_iterator begin() const { return Entries().begin(); }
  Map::const_iterator end() const { return Entries().end(); }
  // The entries for a walk that may replace their expressions; null when empty.
  Map* Mutable() { return map_.get(); }

private:
  static std::unique_ptr<Map> CopyOf(const ExpressionTable& other) {
    return other.map_ == nullptr ? nullptr : std::make_unique<Map>(*other.map_);
  }
  static const Map& Empty() {
    static const Map kEmpty;
    return kEmpty;
  }

  std::unique_ptr<Map> map_;
};

} // namespace tevko::frontend

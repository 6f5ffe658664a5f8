// The methods lowered as IR functions of their own, by the qualified name of
// that function. A program of many classes has thousands of them, and the
// table lives as long as the generator: the records sit one after another
// in blocks that never move (a record found stays valid while more are
// entered), and the index keyed by the compilation's symbols holds only a
// record's place, so an entry costs its record and a few bytes, with no copy
// of its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "ir/SymbolTable.h"
#include "irgen/ClassLayout.h"
#include "irgen/SymbolMap.h"

namespace tevko::irgen {

class OutlinedMethodTable {
public:
  // The table whose symbols key the entries; set before the first entry.
  void UseTable(ir::SymbolTable& table) { places_.UseTable(table); }

  // Enters `method` under `name`; a name entered before keeps its place and
  // takes the new record.
  void Enter(ir::Symbol name, OutlinedMethod method) { Put(places_[name], std::move(method)); }
  void Enter(std::string_view name, OutlinedMethod method) { Put(places_[name], std::move(method)); }

  const OutlinedMethod* find(ir::Symbol name) const {
    const std::uint32_t* place = places_.find(name);
    return place == nullptr ? nullptr : &records_[*place];
  }
  const OutlinedMethod* find(std::string_view name) const {
    const std::uint32_t* place = places_.find(name);
    return place == nullptr ? nullptr : &records_[*place];
  }
  bool contains(ir::Symbol name) const { return places_.contains(name); }
  bool contains(std::string_view name) const { return places_.contains(name); }
  const OutlinedMethod& at(std::string_view name) const {
    const OutlinedMethod* method = find(name);
    if (method == nullptr) throw std::out_of_range("no outlined method of this name");
    return *method;
  }

private:
  // `place` was just reached by one lookup; a fresh one grew the index.
  void Put(std::uint32_t& place, OutlinedMethod method) {
    if (places_.size() == records_.size()) {
      records_[place] = std::move(method);
      return;
    }
    place = static_cast<std::uint32_t>(records_.size());
    records_.push_back(std::move(method));
  }

  SymbolMap<std::uint32_t> places_;
  std::deque<OutlinedMethod> records_;
};

} // namespace tevko::irgen

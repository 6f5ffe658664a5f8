#include "irgen/OperandPool.h"

#include <algorithm>
#include <string>

#include "common/NameHash.h"

namespace tevko::irgen {

ir::ValPtr OperandPool::Constant(std::int32_t value) {
  const std::uint32_t slot = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(kFirstShared);
  if (slot >= static_cast<std::uint32_t>(kSharedCount)) return ir::Make<ir::Constant>(value);
  if (constants_.empty()) constants_.resize(kSharedCount);
  ir::ValPtr& shared = constants_[slot];
  if (!shared) shared = ir::Make<ir::Constant>(value);
  return shared;
}

ir::VariablePtr OperandPool::Variable(std::string_view name, ir::DataType type) {
  if ((filled_.size() + 1) * 2 > variables_.size()) {
    // Grow: rehash the variables held into a table twice the size.
    std::vector<ir::VariablePtr> old(std::max<std::size_t>(64, variables_.size() * 2));
    old.swap(variables_);
    filled_.clear();
    for (ir::VariablePtr& v : old) {
      if (!v) continue;
      std::size_t mask = variables_.size() - 1;
      std::size_t i = common::NameHash::Of(v->Name) & mask;
      while (variables_[i]) i = (i + 1) & mask;
      variables_[i] = std::move(v);
      filled_.push_back(static_cast<std::uint32_t>(i));
    }
  }
  const std::size_t mask = variables_.size() - 1;
  for (std::size_t i = common::NameHash::Of(name) & mask;; i = (i + 1) & mask) {
    ir::VariablePtr& held = variables_[i];
    if (!held) {
      held = ir::Make<ir::Variable>(std::string(name), type);
      filled_.push_back(static_cast<std::uint32_t>(i));
      return held;
    }
    if (held->Type == type && held->Name == name) return held;
  }
}

void OperandPool::StartFunction() {
  for (std::uint32_t i : filled_) variables_[i] = nullptr;
  filled_.clear();
}

} // namespace tevko::irgen

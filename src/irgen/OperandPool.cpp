#include "irgen/OperandPool.h"

#include <algorithm>
#include <string>

#include "ir/NameHash.h"

namespace tevko::irgen {

namespace {

// The record of a constant met for the first time, or outside the shared
// range; out of line, so that the common answer saves no registers.
[[gnu::noinline]] ir::ValPtr NewConstant(std::vector<ir::ValPtr>& shared, std::size_t count, std::uint32_t slot,
                                         std::int32_t value) {
  if (slot >= count) return ir::Make<ir::Constant>(value);
  if (shared.empty()) shared.resize(count);
  return shared[slot] = ir::Make<ir::Constant>(value);
}

} // namespace

ir::ValPtr OperandPool::Constant(std::int32_t value) {
  const std::uint32_t slot = static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(kFirstShared);
  if (slot < constants_.size())
    if (const ir::ValPtr& shared = constants_[slot]) return shared;
  return NewConstant(constants_, kSharedCount, slot, value);
}

namespace {

// Rehashes the variables held into a table twice the size.
[[gnu::noinline]] void GrowVariables(std::vector<ir::VariablePtr>& variables, std::vector<std::uint32_t>& filled) {
  std::vector<ir::VariablePtr> old(std::max<std::size_t>(64, variables.size() * 2));
  old.swap(variables);
  filled.clear();
  for (ir::VariablePtr& v : old) {
    if (!v) continue;
    std::size_t mask = variables.size() - 1;
    std::size_t i = ir::NameHash::Of(v->Name.Text()) & mask;
    while (variables[i]) i = (i + 1) & mask;
    variables[i] = std::move(v);
    filled.push_back(static_cast<std::uint32_t>(i));
  }
}

// The record of a name met for the first time in the function.
[[gnu::noinline]] ir::VariablePtr NewVariable(std::vector<ir::VariablePtr>& variables,
                                              std::vector<std::uint32_t>& filled, std::size_t slot,
                                              ir::Symbol name, ir::DataType type) {
  variables[slot] = ir::Make<ir::Variable>(name, type);
  filled.push_back(static_cast<std::uint32_t>(slot));
  return variables[slot];
}

} // namespace

// The growth and the new records are out of line: most calls find a record
// the function already has.
ir::VariablePtr OperandPool::Variable(const ir::HashedName& name, ir::DataType type) {
  if ((filled_.size() + 1) * 2 > variables_.size()) GrowVariables(variables_, filled_);
  const std::size_t mask = variables_.size() - 1;
  for (std::size_t i = name.Hash & mask;; i = (i + 1) & mask) {
    const ir::VariablePtr& held = variables_[i];
    if (!held) return NewVariable(variables_, filled_, i, table_->Intern(name.Text), type);
    if (held->Type == type && held->Name.Text() == name.Text) return held;
  }
}

// The symbol's hash is the low half of the name hash the slots are taken
// from, and no table is that large: the same slots as for its text.
ir::VariablePtr OperandPool::Variable(ir::Symbol name, ir::DataType type) {
  if ((filled_.size() + 1) * 2 > variables_.size()) GrowVariables(variables_, filled_);
  const std::size_t mask = variables_.size() - 1;
  for (std::size_t i = name.Hash() & mask;; i = (i + 1) & mask) {
    const ir::VariablePtr& held = variables_[i];
    if (!held) return NewVariable(variables_, filled_, i, name, type);
    if (held->Type == type && held->Name == name) return held;
  }
}

void OperandPool::StartFunction() {
  for (std::uint32_t i : filled_) variables_[i] = nullptr;
  filled_.clear();
}

} // namespace tevko::irgen

#include "ir/SymbolTable.h"

#include <functional>
#include <string>

namespace tevko::ir {

const std::string& Symbol::EmptyText() {
  static const std::string empty;
  return empty;
}

std::size_t Symbol::EmptyHash() { return std::hash<std::string_view>{}(std::string_view()); }

Symbol SymbolTable::Intern(std::string_view text) {
  const std::size_t hash = std::hash<std::string_view>{}(text);
  if (auto it = index_.find(text); it != index_.end()) return Symbol(it->second);
  entries_.push_back(Symbol::Entry{std::string(text), static_cast<std::uint32_t>(entries_.size()), hash, this});
  const Symbol::Entry& entry = entries_.back();
  index_.emplace(std::string_view(entry.Text), &entry);
  return Symbol(&entry);
}

Symbol SymbolTable::Find(std::string_view text) const {
  auto it = index_.find(text);
  return it != index_.end() ? Symbol(it->second) : Symbol();
}

} // namespace tevko::ir

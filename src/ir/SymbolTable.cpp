#include "ir/SymbolTable.h"

#include <algorithm>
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
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (; slots_[i] != nullptr; i = (i + 1) & mask)
    if (slots_[i]->Hash == hash && slots_[i]->Text == text) return Symbol(slots_[i]);
  entries_.push_back(Symbol::Entry{std::string(text), static_cast<std::uint32_t>(entries_.size()), hash, this});
  slots_[i] = &entries_.back();
  return Symbol(slots_[i]);
}

Symbol SymbolTable::Find(std::string_view text) const {
  if (slots_.empty()) return Symbol();
  const std::size_t hash = std::hash<std::string_view>{}(text);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask; slots_[i] != nullptr; i = (i + 1) & mask)
    if (slots_[i]->Hash == hash && slots_[i]->Text == text) return Symbol(slots_[i]);
  return Symbol();
}

void SymbolTable::Grow() {
  std::vector<const Symbol::Entry*> bigger(std::max<std::size_t>(64, slots_.size() * 2));
  const std::size_t mask = bigger.size() - 1;
  for (const Symbol::Entry& entry : entries_) {
    std::size_t i = entry.Hash & mask;
    while (bigger[i] != nullptr) i = (i + 1) & mask;
    bigger[i] = &entry;
  }
  slots_.swap(bigger);
}

} // namespace tevko::ir

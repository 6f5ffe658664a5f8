// A program-wide table of facts about names whose entries for the names of
// the function being lowered ("<function>.<name>") are kept by its function
// level, under the name alone, and go when it ends: nothing reads a
// function's locals once it is lowered, and the program's tables would
// otherwise hold every local of every function until the end of generation.
// The other names (globals, and whatever was entered before the function's
// lowering began) are kept for the whole program.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "irgen/NameHash.h"
#include "irgen/UnorderedNameTable.h"

namespace tevko::irgen {

template <class V>
class LocalNameTable {
public:
  using Locals = UnorderedNameTable<V>;

  // Who keeps the names of which function; the previous keeper is handed
  // back, to be restored when the function level ends.
  struct Keeper {
    const std::string* Function = nullptr;
    Locals* Names = nullptr;
  };
  Keeper Keep(Keeper keeper) {
    const Keeper previous = keeper_;
    keeper_ = keeper;
    return previous;
  }

  V* find(std::string_view key) { return Find(*this, HashedName(key)); }
  const V* find(std::string_view key) const { return Find(*this, HashedName(key)); }
  V* find(const HashedName& key) { return Find(*this, key); }
  const V* find(const HashedName& key) const { return Find(*this, key); }
  const V& at(std::string_view key) const {
    if (const V* t = find(key)) return *t;
    throw std::out_of_range("LocalNameTable::at: no such name");
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  bool contains(const HashedName& key) const { return find(key) != nullptr; }

  // A name the program's part holds stays there, so that a name has one
  // entry whichever part it was entered in first.
  V& operator[](const std::string& key) { return (*this)[HashedName(key)]; }
  V& operator[](const HashedName& key) {
    const std::string_view local = LocalPart(key.Text);
    if (local.empty()) return program_[key];
    if (V* known = program_.find(key)) return *known;
    return (*keeper_.Names)[std::string(local)];
  }

  bool erase(const std::string& key) {
    const std::string_view local = LocalPart(key);
    const bool localErased = !local.empty() && keeper_.Names->erase(local);
    return program_.erase(key) || localErased;
  }

private:
  // The name within the function being lowered; empty for any other name.
  std::string_view LocalPart(std::string_view key) const {
    if (keeper_.Names == nullptr) return {};
    const std::string& function = *keeper_.Function;
    if (function.empty() || key.size() <= function.size() + 1 || key[function.size()] != '.' ||
        !key.starts_with(function))
      return {};
    return key.substr(function.size() + 1);
  }

  template <class Self>
  static auto Find(Self& self, const HashedName& key) -> decltype(self.program_.find(key)) {
    const std::string_view local = self.LocalPart(key.Text);
    if (!local.empty())
      if (auto* t = self.keeper_.Names->find(local)) return t;
    return self.program_.find(key);
  }

  NameMap<V> program_;
  Keeper keeper_;
};

} // namespace tevko::irgen

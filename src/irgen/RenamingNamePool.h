// The instance renaming's pool of the names it meets.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ir/NameHash.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

// Every name the walk meets, held once. The scopes keep views of these
// texts, which stay put while the renames rewrite the syntax tree's names;
// a name is one text per program, whatever mentions it. A name the symbol
// table of the program holds is that entry's text, found from a symbol at
// no cost and from text by one lookup; only other texts (the fresh names
// before they reach the tree, names of trees with a table of their own) are
// copied here.
class RenamingNamePool {
public:
  explicit RenamingNamePool(const ir::SymbolTable* symbols) : Symbols(symbols) {}

  std::string_view Intern(std::string_view name) {
    if (const std::string_view known = InTable(name); known.data() != nullptr) return known;
    auto found = Texts.find(name);
    if (found == Texts.end()) found = Texts.emplace(std::string(name)).first;
    return *found;
  }
  std::string_view Intern(ir::Symbol name) {
    return name.IsSet() && name.Table() == Symbols ? name.View() : Intern(name.View());
  }
  // The pooled text of `name`; an empty view of no text when none is pooled.
  std::string_view Find(std::string_view name) const {
    if (const std::string_view known = InTable(name); known.data() != nullptr) return known;
    const auto found = Texts.find(name);
    return found != Texts.end() ? std::string_view(*found) : std::string_view();
  }

  // Records a name the program writes somewhere.
  void NoteWritten(std::string_view name) {
    if (!WrittenNames.contains(name)) WrittenNames.emplace(name);
  }
  bool Written(std::string_view name) const { return WrittenNames.contains(name); }

  // The written names that start with `prefix`, in order.
  std::set<std::string, std::less<>> WrittenStartingWith(std::string_view prefix) const {
    std::set<std::string, std::less<>> names;
    for (const std::string& text : WrittenNames)
      if (text.starts_with(prefix)) names.insert(text);
    return names;
  }

private:
  // The text of the table's entry for `name`; a view of no text when the
  // table has none.
  std::string_view InTable(std::string_view name) const {
    if (Symbols == nullptr) return {};
    const ir::Symbol symbol = Symbols->Find(name);
    return symbol.IsSet() ? symbol.View() : std::string_view();
  }

  const ir::SymbolTable* Symbols;
  // Node-based: a text keeps its address while the table grows.
  std::unordered_set<std::string, ir::NameHash, std::equal_to<>> Texts;
  std::unordered_set<std::string, ir::NameHash, std::equal_to<>> WrittenNames;
};

} // namespace tevko::irgen

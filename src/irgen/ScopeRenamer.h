// Renames one name of a scope, `from`, to `to` wherever the statements of
// the scope name it (the name itself, or the head of "name.member"), not
// entering the definitions in it nor a lambda whose parameter hides it: the
// instance renaming's rewrite of the syntax tree.
#pragma once

#include <string>
#include <utility>

#include "frontend/Ast.h"
#include "ir/Symbol.h"

namespace tevko::irgen {

class ScopeRenamer {
public:
  ScopeRenamer(std::string from, std::string to) : From(std::move(from)), To(std::move(to)) {}

  void InScope(frontend::Statement* root);
  void InExpression(frontend::Expression* root);

private:
  void Rename(std::string& name) const;
  void Rename(ir::Symbol& name) const;
  void InBindings(frontend::Statement& s) const;

  std::string From;
  std::string To;
};

} // namespace tevko::irgen

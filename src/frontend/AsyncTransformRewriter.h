// Turns every use of a parameter or of a local that lives across states into
// the field of `self` that holds it. Builds new nodes where something may
// change and never modifies its input; the statements it builds keep the line
// of the node they replace.
#pragma once

#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/AsyncTransform.h"

namespace tevko::frontend {

class AsyncTransform::Rewriter {
public:
  Rewriter(common::Arena& arena, ir::SymbolTable& symbols, NameSet promoted, std::string functionName = "");

  Statement* RewriteStmt(Statement* stmt);
  Expression* Rewrite(Expression* expr);

  NameSet Promoted;

private:
  Statement* RewriteStmt(Statement* stmt, int depth);
  Expression* Rewrite(Expression* expr, int depth);
  // A copy of `node` with every child rewritten; a node without children is
  // kept itself.
  template <class T>
  T* RewriteChildren(T* node, int depth);
  // A rewriter for a nested scope in which `hidden` are the scope's own names.
  Rewriter Inner(const std::vector<std::string>& hidden) const;
  Statement* WithCopies(Statement* body, const std::vector<std::string>& names, int line);

  common::Arena& arena_;
  ir::SymbolTable& symbols_;
  std::string functionName_;
};

} // namespace tevko::frontend

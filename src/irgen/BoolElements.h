// Lists and arrays hold numbers: True stored in one reads back as 1, and
// print writes 1 where Python writes True. A statement that would store a
// bool into a list or an array is refused instead.
#pragma once

#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

// Throws the refusal when `stmt` makes a list of bools or stores a bool into
// a list or an array; does nothing for every other statement.
void RefuseBoolElements(const Generator& gen, const frontend::Statement& stmt);

// The same, with the statements that cannot store an element (most of them)
// answered without a call.
inline void RefuseBoolElementsOf(const Generator& gen, const frontend::Statement& stmt) {
  using frontend::NodeKind;
  switch (stmt.Kind) {
    case NodeKind::AssignStmt: {
      const auto& s = *frontend::Cast<frontend::AssignStmt>(&stmt);
      if (frontend::Is<frontend::ListExpr>(s.Value) || frontend::Is<frontend::IndexExpr>(s.Target))
        RefuseBoolElements(gen, stmt);
      return;
    }
    case NodeKind::VarDecl:
    case NodeKind::AnnAssign:
      RefuseBoolElements(gen, stmt);
      return;
    case NodeKind::ExprStmt:
      if (const auto* call = frontend::As<frontend::CallExpr>(frontend::Cast<frontend::ExprStmt>(&stmt)->Expr);
          call != nullptr && frontend::Is<frontend::MemberAccessExpr>(call->Callee))
        RefuseBoolElements(gen, stmt);
      return;
    default:
      return;
  }
}

} // namespace tevko::irgen

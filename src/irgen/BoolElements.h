// Lists and arrays hold numbers: True stored in one reads back as 1, and
// print writes 1 where Python writes True. A list of bools is followed by
// name over the whole program (BoolNames): its element reads, the names
// given them and the variables of loops over it are bools. A statement that
// would store a bool where it reads back as a number, or use a list of bools
// in a way not followed, is refused instead.
#pragma once

#include "frontend/Ast.h"
#include "irgen/Generator.h"

namespace tevko::irgen {

// Throws the refusal when `stmt` stores a bool where it would read back as a
// number, or uses a list of bools in a way not followed; does nothing for
// every other statement.
void RefuseBoolElements(const Generator& gen, const frontend::Statement& stmt);

// The same, with the statements that cannot store an element (most of them)
// answered without a call when the program has no list of bools.
inline void RefuseBoolElementsOf(const Generator& gen, const frontend::Statement& stmt) {
  using frontend::NodeKind;
  if (gen.State.BoolBoundNames.HasBoolLists()) {
    RefuseBoolElements(gen, stmt);
    return;
  }
  switch (stmt.Kind) {
    case NodeKind::AssignStmt: {
      const auto& s = *frontend::Cast<frontend::AssignStmt>(&stmt);
      if (frontend::Is<frontend::ListExpr>(s.Value) || frontend::Is<frontend::IndexExpr>(s.Target) ||
          frontend::Is<frontend::MemberAccessExpr>(s.Target))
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

/*
 * Renames one name, From, to To throughout a scope of the syntax tree. InScope walks the
 * statements of the same scope, renames the names each statement binds, then every name its
 * expressions read. Lambdas are entered by hand, so one whose parameter is named From keeps its
 * body unrenamed.
 */
#include "irgen/ScopeRenamer.h"

#include "frontend/NodeChildren.h"
#include "ir/SymbolTable.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// Lambdas are entered by hand: a parameter of one hides the name.
constexpr NodeKindSet kOutsideLambdas = NodeKindSet::Family(NodeFamily::Expression).Without({NodeKind::LambdaExpr});

} // namespace

void ScopeRenamer::InScope(Statement* root) {
  ForEachNestedStatement(root, kSameScopeBodies, [&](Statement* s) {
    InBindings(*s);
    ForEachChildExpression(s, [&](Expression* e) { InExpression(e); });
  });
}

void ScopeRenamer::InExpression(Expression* root) {
  ForEachNestedExpression(root, kOutsideLambdas, [&](Expression* e) {
    switch (e->Kind) {
      case NodeKind::VariableExpr: Rename(Cast<VariableExpr>(e)->Name); return;
      case NodeKind::WalrusExpr: Rename(Cast<WalrusExpr>(e)->Name); return;
      case NodeKind::ListCompExpr:
        Rename(Cast<ListCompExpr>(e)->Var);
        Rename(Cast<ListCompExpr>(e)->Var2);
        return;
      case NodeKind::LambdaExpr: {
        auto* lambda = Cast<LambdaExpr>(e);
        // Defaults are read outside the lambda, so they are renamed even when a parameter hides
        // From.
        for (Param& p : lambda->Params)
          if (p.Default != nullptr) InExpression(p.Default);
        // A parameter named From hides the outer name, so the body keeps it.
        for (const Param& p : lambda->Params)
          if (p.Name == From) return;
        if (lambda->Body != nullptr) InExpression(lambda->Body);
        return;
      }
      default: return;
    }
  });
}

// The name itself, or the head of "name.member".
void ScopeRenamer::Rename(std::string& name) const {
  // With From "a" and To "b": "a" becomes "b", "a.x" becomes "b.x", and "ab" is left alone because
  // the character after the prefix is no dot.
  if (name.size() < From.size() || !name.starts_with(From)) return;
  if (name.size() == From.size()) name = To;
  else if (name[From.size()] == '.') name = To + name.substr(From.size());
}

// A name of the tree: the new one is interned in the table of the old.
void ScopeRenamer::Rename(ir::Symbol& name) const {
  const std::string_view text = name.Text();
  if (text.size() < From.size() || !text.starts_with(From)) return;
  // The new text is interned in the table the old symbol came from, so the renamed symbol belongs
  // to that same table.
  if (text.size() == From.size()) name = name.Table()->Intern(To);
  else if (text[From.size()] == '.') name = name.Table()->Intern(std::string(To).append(text.substr(From.size())));
}

// The names a statement binds are fields of its own, not expressions, so InScope renames them
// apart from the expression walk.
void ScopeRenamer::InBindings(Statement& s) const {
  switch (s.Kind) {
    case NodeKind::VarDecl: Rename(Cast<VarDecl>(&s)->Name); return;
    case NodeKind::AnnAssign: Rename(Cast<AnnAssign>(&s)->Name); return;
    case NodeKind::TupleUnpackStmt:
      for (std::string& name : Cast<TupleUnpackStmt>(&s)->Names) Rename(name);
      return;
    case NodeKind::ForStmt:
      Rename(Cast<ForStmt>(&s)->Var);
      Rename(Cast<ForStmt>(&s)->Var2);
      return;
    case NodeKind::WithStmt: Rename(Cast<WithStmt>(&s)->AsName); return;
    case NodeKind::MatchStmt:
      for (CaseBranch& branch : Cast<MatchStmt>(&s)->Cases) Rename(branch.CaptureName);
      return;
    case NodeKind::GlobalStmt:
      for (std::string& name : Cast<GlobalStmt>(&s)->Names) Rename(name);
      return;
    default: return;
  }
}

} // namespace tevko::irgen

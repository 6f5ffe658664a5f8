#include "frontend/AsyncTransformRewriter.h"

#include <utility>

#include "frontend/AsyncTransformSupport.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend {

using common::Arena;
using namespace async_support;

AsyncTransform::Rewriter::Rewriter(Arena& arena, ir::SymbolTable& symbols, NameSet promoted, std::string functionName)
    : Promoted(std::move(promoted)), arena_(arena), symbols_(symbols), functionName_(std::move(functionName)) {}

AsyncTransform::Rewriter AsyncTransform::Rewriter::Inner(const std::vector<std::string>& hidden) const {
  NameSet inner = Promoted;
  for (const auto& n : hidden) inner.erase(n);
  return Rewriter(arena_, symbols_, std::move(inner), functionName_);
}

Statement* AsyncTransform::Rewriter::RewriteStmt(Statement* stmt) { return RewriteStmt(stmt, 0); }
Expression* AsyncTransform::Rewriter::Rewrite(Expression* expr) { return Rewrite(expr, 0); }

template <class T>
T* AsyncTransform::Rewriter::RewriteChildren(T* node, int depth) {
  if (!HasChildren(node)) return node;
  T* copy = CopyNode(arena_, node);
  MapChildren(
      copy, [&](Expression* e) { return Rewrite(e, depth); },
      [&](Statement* s) { return RewriteStmt(s, depth); });
  return copy;
}

// Names bound by a construct that writes plain locals of `poll` (a loop
// variable, a `with ... as` name, an unpacking target): when such a name is a
// field, the bound value is copied into the field right away so that every
// other use, which reads the field, sees it.
Statement* AsyncTransform::Rewriter::WithCopies(Statement* body, const std::vector<std::string>& names,
                                                int line) {
  StatementList copies;
  for (const auto& n : names)
    if (!n.empty() && Promoted.count(n)) copies.push_back(Assign(arena_, SelfRef(n, arena_, symbols_), Name(arena_, symbols_, n), line));
  if (copies.empty()) return body;
  auto* b = arena_.Make<Block>();
  b->Statements = std::move(copies);
  if (auto* inner = As<Block>(body)) {
    b->Line = inner->Line;
    b->Statements.insert(b->Statements.end(), inner->Statements.begin(), inner->Statements.end());
  } else if (body != nullptr) {
    b->Statements.push_back(body);
  }
  return b;
}

Statement* AsyncTransform::Rewriter::RewriteStmt(Statement* stmt, int depth) {
  if (stmt == nullptr) return nullptr;
  CheckDepth(depth);
  int d = depth + 1;
  switch (stmt->Kind) {
  case NodeKind::AssignStmt: {
    // The target before the value: of two refusals in one assignment, the one
    // written first is reported.
    auto* a = Cast<AssignStmt>(stmt);
    auto* n = CopyNode(arena_, a);
    n->Target = Rewrite(a->Target, d);
    n->Value = Rewrite(a->Value, d);
    return n;
  }
  case NodeKind::VarDecl: {
    auto* v = Cast<VarDecl>(stmt);
    if (!Promoted.count(std::string(v->Name.Text()))) break;
    return Assign(arena_, SelfRef(v->Name, arena_, symbols_), v->Init ? Rewrite(v->Init, d) : Int(arena_, 0),
                  v->Line);
  }
  case NodeKind::AnnAssign: {
    auto* a = Cast<AnnAssign>(stmt);
    if (!Promoted.count(a->Name.Str())) break;
    // `__init__` declares the field with this type; here only an initial
    // value remains to be stored.
    if (a->Init == nullptr) {
      auto* pass = arena_.Make<PassStmt>();
      pass->Line = a->Line;
      return pass;
    }
    return Assign(arena_, SelfRef(a->Name, arena_, symbols_), Rewrite(a->Init, d), a->Line);
  }
  case NodeKind::TupleUnpackStmt: {
    auto* t = Cast<TupleUnpackStmt>(stmt);
    return WithCopies(RewriteChildren(t, d), t->Names, t->Line);
  }
  case NodeKind::ForStmt: {
    auto* f = Cast<ForStmt>(stmt);
    auto* n = CopyNode(arena_, f);
    MapChildren(
        n, [&](Expression* e) { return Rewrite(e, d); }, [&](Statement* s) { return RewriteStmt(s, d); });
    n->Body = Cast<Block>(WithCopies(n->Body ? n->Body : arena_.Make<Block>(), {std::string(f->Var.Text()), std::string(f->Var2.Text())}, f->Line));
    return n;
  }
  case NodeKind::WithStmt: {
    auto* w = Cast<WithStmt>(stmt);
    auto* n = CopyNode(arena_, w);
    MapChildren(
        n, [&](Expression* e) { return Rewrite(e, d); }, [&](Statement* s) { return RewriteStmt(s, d); });
    n->Body = WithCopies(n->Body, {std::string(w->AsName.Text())}, w->Line);
    return n;
  }
  case NodeKind::MatchStmt: {
    auto* m = Cast<MatchStmt>(stmt);
    auto* n = CopyNode(arena_, m);
    n->Subject = Rewrite(m->Subject, d);
    for (CaseBranch& c : n->Cases) {
      c.Pattern = Rewrite(c.Pattern, d);
      if (c.Guard) {
        // The guard sees the freshly bound capture, not the field.
        Rewriter guard = c.CaptureName.empty() ? Inner({}) : Inner({std::string(c.CaptureName.Text())});
        c.Guard = guard.Rewrite(c.Guard, d);
      }
      Statement* body = RewriteStmt(c.Body, d);
      c.Body = Cast<Block>(WithCopies(body ? body : arena_.Make<Block>(), {std::string(c.CaptureName.Text())}, m->Line));
    }
    return n;
  }
  case NodeKind::FunctionDef: {
    auto* f = Cast<FunctionDef>(stmt);
    auto* n = CopyNode(arena_, f);
    // Defaults and decorator arguments are evaluated where the `def` stands;
    // the body is a scope of its own.
    MapChildExpressions(n, [&](Expression* e) { return Rewrite(e, d); });
    if (f->Body != nullptr) n->Body = Cast<Block>(Inner(OwnNamesOf(*f)).RewriteStmt(f->Body, d));
    return n;
  }
  case NodeKind::ClassDef:
    // A nested class is a scope of its own and names no local of the function.
    return stmt;
  default:
    break;
  }
  return RewriteChildren(stmt, d);
}

Expression* AsyncTransform::Rewriter::Rewrite(Expression* expr, int depth) {
  if (expr == nullptr) return nullptr;
  CheckDepth(depth);
  int d = depth + 1;
  switch (expr->Kind) {
  case NodeKind::VariableExpr: {
    auto* v = Cast<VariableExpr>(expr);
    return Promoted.count(std::string(v->Name.Text())) ? SelfRef(v->Name, arena_, symbols_) : expr;
  }
  case NodeKind::AwaitExpr:
    Fail("`await` is only valid as a statement (e.g. `await sleep(n)`).");
  case NodeKind::WalrusExpr: {
    auto* w = Cast<WalrusExpr>(expr);
    if (Promoted.count(std::string(w->Name.Text())))
      Fail("async def '" + functionName_ + "': `:=` cannot assign '" + w->Name +
           "', which is kept across a wait or a yield; assign it with `=` instead.");
    break;
  }
  case NodeKind::ListCompExpr: {
    auto* c = Cast<ListCompExpr>(expr);
    auto* n = CopyNode(arena_, c);
    n->Iterable = Rewrite(c->Iterable, d);
    // Past the first iterable the loop variables are the comprehension's own.
    Rewriter inner = Inner({std::string(c->Var.Text()), std::string(c->Var2.Text())});
    n->Iterable2 = inner.Rewrite(c->Iterable2, d);
    n->Condition = inner.Rewrite(c->Condition, d);
    n->Element = inner.Rewrite(c->Element, d);
    return n;
  }
  case NodeKind::LambdaExpr: {
    auto* l = Cast<LambdaExpr>(expr);
    auto* n = CopyNode(arena_, l);
    std::vector<std::string> bound;
    for (Param& p : n->Params) {
      p.Default = Rewrite(p.Default, d);
      bound.push_back(std::string(p.Name.Text()));
    }
    n->Body = Inner(bound).Rewrite(l->Body, d);
    return n;
  }
  default:
    break;
  }
  return RewriteChildren(expr, d);
}

} // namespace tevko::frontend

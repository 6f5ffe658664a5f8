// The queries and the analysis of the coroutine lowering: where a body waits
// or yields, which locals it assigns, which states touch which locals (and so
// which locals must become fields), and the type of the value field.
#include <algorithm>
#include <optional>

#include "frontend/AsyncTransform.h"
#include "frontend/AsyncTransformBuilder.h"
#include "frontend/AsyncTransformSupport.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend {

using common::Arena;
using namespace async_support;

namespace {

// ---------------------------------------------------------------------------
// Where the body waits or yields

// A statement-level `yield` is looked for in these bodies only, not in
// `match`, `try` or `with`.
constexpr NodeKindSet kYieldBodies{NodeKind::Block, NodeKind::IfStmt, NodeKind::WhileStmt,
                                   NodeKind::ForStmt};

// The statements whose expressions can make them a cut point, all their
// expressions searched; of an augmented assignment only the value counts.
// Anything in a place not searched is copied whole, and the rewriter then
// refuses the `await`.
constexpr NodeKindSet kAwaitStatements{NodeKind::ExprStmt, NodeKind::AssignStmt, NodeKind::ReturnStmt,
                                       NodeKind::VarDecl,  NodeKind::AnnAssign,  NodeKind::IfStmt,
                                       NodeKind::WhileStmt};

// The expressions an `await` is looked for in (a call's keyword arguments are
// no such place).
constexpr NodeKindSet kAwaitOperands{NodeKind::BinaryExpr,       NodeKind::UnaryExpr,
                                     NodeKind::CallExpr,         NodeKind::MemberAccessExpr,
                                     NodeKind::IndexExpr,        NodeKind::TernaryExpr};

bool AwaitIn(const Expression* e, int depth) {
  if (e == nullptr) return false;
  CheckDepth(depth);
  if (Is<AwaitExpr>(e)) return true;
  if (!kAwaitOperands.Contains(e->Kind)) return false;
  bool found = false;
  ForEachChildExpression(e, [&](const Expression* child) { found = found || AwaitIn(child, depth + 1); });
  return found;
}

bool AwaitInStmt(const Statement* s, int depth) {
  if (s == nullptr) return false;
  CheckDepth(depth);
  int d = depth + 1;
  if (auto* a = As<AugAssignStmt>(s)) return AwaitIn(a->Value, d);
  bool found = false;
  if (kAwaitStatements.Contains(s->Kind))
    ForEachChildExpression(s, [&](const Expression* e) { found = found || AwaitIn(e, d); });
  if (!found && kSameScopeBodies.Contains(s->Kind))
    ForEachChildStatement(s, [&](const Statement* child) { found = found || AwaitInStmt(child, d); });
  return found;
}

// ---------------------------------------------------------------------------
// Assigned locals

struct LocalList {
  const AsyncTransform::NameSet& Params;
  std::vector<std::string>& Names;
  AsyncTransform::NameSet Listed;  // Names as a set: no scan per assignment
  AsyncTransform::TypeMap& Types;
};

// Locals are looked for in these bodies only: a second loop variable, the
// names of a tuple unpacking and names assigned inside `try`, `with` or
// `match` are not collected.
constexpr NodeKindSet kLocalBodies{NodeKind::Block, NodeKind::WhileStmt, NodeKind::ForStmt};

void CollectLocals(const Statement* s, LocalList& out, int depth) {
  if (s == nullptr) return;
  CheckDepth(depth);
  auto add = [&](const std::string& name, const std::string& type) {
    if (!out.Params.count(name) && out.Listed.insert(name).second) out.Names.push_back(name);
    if (!type.empty()) out.Types.emplace(name, type);  // the first declared type wins
  };
  int d = depth + 1;
  switch (s->Kind) {
  case NodeKind::AssignStmt:
    if (auto* v = As<VariableExpr>(Cast<AssignStmt>(s)->Target)) add(std::string(v->Name.Text()), "");
    return;
  case NodeKind::VarDecl: add(std::string(Cast<VarDecl>(s)->Name.Text()), Cast<VarDecl>(s)->TypeName.Str()); return;
  case NodeKind::AnnAssign: add(Cast<AnnAssign>(s)->Name.Str(), Cast<AnnAssign>(s)->TypeName.Str()); return;
  case NodeKind::ForStmt: add(std::string(Cast<ForStmt>(s)->Var.Text()), ""); break;
  case NodeKind::IfStmt: {
    // The `else` body before the `elif` bodies: the fields of the lowered
    // class are laid out in this order.
    auto* i = Cast<IfStmt>(s);
    CollectLocals(i->Then, out, d);
    CollectLocals(i->Else, out, d);
    for (auto& e : i->Elifs) CollectLocals(e.Body, out, d);
    return;
  }
  default:
    break;
  }
  if (kLocalBodies.Contains(s->Kind))
    ForEachChildStatement(s, [&](const Statement* child) { CollectLocals(child, out, d); });
}

// ---------------------------------------------------------------------------
// Touch tracking

struct Toucher {
  std::int32_t State;
  const AsyncTransform::NameSet& Locals;
  AsyncTransform::TouchMap& Touches;
  AsyncTransform::FirstReadMap& FirstIsRead;
  std::vector<std::string> Hidden;  // names bound by an enclosing nested scope

  void Touch(const std::string& name, bool isRead) {
    if (!Locals.count(name)) return;
    if (std::find(Hidden.begin(), Hidden.end(), name) != Hidden.end()) return;
    auto it = Touches.find(name);
    if (it == Touches.end()) {
      it = Touches.emplace(name, std::set<std::int32_t>{}).first;
      FirstIsRead[name] = isRead;
    }
    it->second.insert(State);
  }

  void WithHidden(const std::vector<std::string>& names, auto&& body) {
    std::size_t mark = Hidden.size();
    Hidden.insert(Hidden.end(), names.begin(), names.end());
    body();
    Hidden.resize(mark);
  }

  // Every expression is walked, the callee of a call included: a local used
  // later only as `obj.method()` must still be kept across states.
  void Reads(const Expression* e, int depth) {
    if (e == nullptr) return;
    CheckDepth(depth);
    int d = depth + 1;
    switch (e->Kind) {
    case NodeKind::VariableExpr: Touch(std::string(Cast<VariableExpr>(e)->Name.Text()), true); return;
    case NodeKind::WalrusExpr:
      Reads(Cast<WalrusExpr>(e)->Value, d);
      Touch(std::string(Cast<WalrusExpr>(e)->Name.Text()), false);
      return;
    case NodeKind::ListCompExpr: {
      auto* c = Cast<ListCompExpr>(e);
      Reads(c->Iterable, d);
      std::vector<std::string> bound{std::string(c->Var.Text())};
      if (!c->Var2.empty()) bound.push_back(std::string(c->Var2.Text()));
      WithHidden(bound, [&] {
        Reads(c->Iterable2, d);
        Reads(c->Condition, d);
        Reads(c->Element, d);
      });
      return;
    }
    case NodeKind::LambdaExpr: {
      auto* l = Cast<LambdaExpr>(e);
      std::vector<std::string> bound;
      for (auto& p : l->Params) {
        Reads(p.Default, d);
        bound.push_back(std::string(p.Name.Text()));
      }
      WithHidden(bound, [&] { Reads(l->Body, d); });
      return;
    }
    default:
      ForEachChildExpression(e, [&](const Expression* child) { Reads(child, d); });
      return;
    }
  }

  void Stmt(const Statement* s, int depth) {
    if (s == nullptr) return;
    CheckDepth(depth);
    int d = depth + 1;
    auto reads = [&](const Expression* e) { Reads(e, d); };
    auto stmts = [&](const Statement* child) { Stmt(child, d); };
    switch (s->Kind) {
    case NodeKind::AssignStmt: {
      auto* a = Cast<AssignStmt>(s);
      Reads(a->Value, d);
      if (auto* v = As<VariableExpr>(a->Target)) Touch(std::string(v->Name.Text()), false);
      else Reads(a->Target, d);
      return;
    }
    case NodeKind::AugAssignStmt: {
      auto* a = Cast<AugAssignStmt>(s);
      if (auto* v = As<VariableExpr>(a->Target)) Touch(std::string(v->Name.Text()), true);
      else Reads(a->Target, d);
      Reads(a->Value, d);
      return;
    }
    case NodeKind::VarDecl:
      Reads(Cast<VarDecl>(s)->Init, d);
      Touch(std::string(Cast<VarDecl>(s)->Name.Text()), false);
      return;
    case NodeKind::AnnAssign: {
      auto* a = Cast<AnnAssign>(s);
      Reads(a->Init, d);
      auto dot = a->Name.View().find('.');
      if (dot == std::string::npos) Touch(a->Name.Str(), false);
      else Touch(std::string(a->Name.View().substr(0, dot)), true);
      return;
    }
    case NodeKind::TupleUnpackStmt: {
      auto* t = Cast<TupleUnpackStmt>(s);
      Reads(t->Value, d);
      for (auto& n : t->Names) Touch(n, false);
      return;
    }
    case NodeKind::ForStmt: {
      auto* f = Cast<ForStmt>(s);
      ForEachChildExpression(f, reads);
      Touch(std::string(f->Var.Text()), false);
      if (!f->Var2.empty()) Touch(std::string(f->Var2.Text()), false);
      ForEachChildStatement(f, stmts);
      return;
    }
    case NodeKind::WithStmt: {
      auto* w = Cast<WithStmt>(s);
      ForEachChildExpression(w, reads);
      if (!w->AsName.empty()) Touch(std::string(w->AsName.Text()), false);
      ForEachChildStatement(w, stmts);
      return;
    }
    case NodeKind::MatchStmt: {
      auto* m = Cast<MatchStmt>(s);
      Reads(m->Subject, d);
      for (auto& c : m->Cases) {
        Reads(c.Pattern, d);
        if (!c.CaptureName.empty()) Touch(std::string(c.CaptureName.Text()), false);
        Reads(c.Guard, d);
        Stmt(c.Body, d);
      }
      return;
    }
    case NodeKind::FunctionDef: {
      // Defaults and decorator arguments are read where the `def` stands.
      auto* f = Cast<FunctionDef>(s);
      ForEachChildExpression(f, reads);
      WithHidden(AsyncTransform::OwnNamesOf(*f), [&] { Stmt(f->Body, d); });
      return;
    }
    case NodeKind::ClassDef:
      // A nested class is a scope of its own.
      return;
    default:
      ForEachChild(s, reads, stmts);
      return;
    }
  }
};

bool IsSelfValue(const Expression* target) {
  auto* m = As<MemberAccessExpr>(target);
  if (m == nullptr || m->Member != "_value") return false;
  auto* v = As<VariableExpr>(m->Object);
  return v != nullptr && v->Name == "self";
}

} // namespace

// ---------------------------------------------------------------------------
// Queries

bool AsyncTransform::ContainsYield(const Statement* stmt) {
  return AnyNestedStatement(stmt, kYieldBodies, [](const Statement* s) {
    auto* e = As<ExprStmt>(s);
    return e != nullptr && Is<YieldExpr>(e->Expr);
  });
}

bool AsyncTransform::ContainsAwait(const Statement* stmt) { return AwaitInStmt(stmt, 0); }
bool AsyncTransform::ContainsAwait(const Expression* expr) { return AwaitIn(expr, 0); }

Expression* AsyncTransform::TryGetAwaitSleep(Statement* stmt, const std::string& alias, Arena& arena) {
  Expression* awaited = nullptr;
  if (auto* e = As<ExprStmt>(stmt)) awaited = e->Expr;
  else if (auto* a = As<AssignStmt>(stmt)) awaited = a->Value;
  auto* aw = As<AwaitExpr>(awaited);
  auto* call = aw ? As<CallExpr>(aw->Value) : nullptr;
  if (call == nullptr || call->Args.size() != 1 || Is<KeywordArgExpr>(call->Args[0])) return nullptr;
  auto* callee = As<MemberAccessExpr>(call->Callee);
  if (callee == nullptr || (callee->Member != "sleep" && callee->Member != "sleep_ms")) return nullptr;
  auto* object = As<VariableExpr>(callee->Object);
  if (object == nullptr || object->Name != alias) return nullptr;
  std::int32_t scale = callee->Member == "sleep" ? 1000000 : 1000;
  return arena.Make<BinaryExpr>(BinaryOp::Mul, call->Args[0], Int(arena, scale));
}

// ---------------------------------------------------------------------------
// Analysis

void AsyncTransform::CollectAssignedLocals(const Statement* stmt, const NameSet& params,
                                           std::vector<std::string>& locals, TypeMap& declaredTypes) {
  LocalList out{params, locals, AsyncTransform::NameSet(locals.begin(), locals.end()), declaredTypes};
  CollectLocals(stmt, out, 0);
}

void AsyncTransform::TrackTouches(const Statement* stmt, std::int32_t state, const NameSet& locals,
                                  TouchMap& touches, FirstReadMap& firstIsRead) {
  Toucher t{state, locals, touches, firstIsRead, {}};
  t.Stmt(stmt, 0);
}

void AsyncTransform::CollectOuterNames(const Statement* stmt, NameSet& out) {
  ForEachNestedStatement(stmt, kSameScopeBodies, [&](const Statement* s) {
    if (auto* g = As<GlobalStmt>(s)) out.insert(g->Names.begin(), g->Names.end());
    else if (auto* n = As<NonlocalStmt>(s)) out.insert(n->Names.begin(), n->Names.end());
  });
}

std::vector<std::string> AsyncTransform::OwnNamesOf(const FunctionDef& f) {
  std::vector<std::string> names;
  for (const Param& p : f.Params) names.push_back(std::string(p.Name.Text()));
  std::vector<std::string> locals;
  TypeMap ignored;
  CollectAssignedLocals(f.Body, {}, locals, ignored);
  names.insert(names.end(), locals.begin(), locals.end());
  return names;
}

std::string AsyncTransform::InferValueFieldType(const Builder& builder, const TypeMap& declaredTypes,
                                                const ParamList& /*params*/) {
  // Every `self._value = v` the builder emitted, whether it stands in a state
  // or in the finish that replaced a `return` inside a copied statement.
  std::vector<const Expression*> values;
  for (const State& state : builder.States)
    for (Statement* s : state.Statements)
      ForEachNestedStatement(s, kSameScopeBodies, [&](const Statement* nested) {
        if (auto* a = As<AssignStmt>(nested); a && IsSelfValue(a->Target)) values.push_back(a->Value);
      });
  int rank = 1;
  bool isSigned = false;
  for (const Expression* v : values) {
    std::optional<std::string> type;
    if (auto* lit = As<IntegerLiteral>(v)) {
      if (lit->Value >= 0 && lit->Value <= 255) type = "uint8";
      else if (lit->Value >= 256 && lit->Value <= 65535) type = "uint16";
    } else if (auto* var = As<VariableExpr>(v)) {
      if (auto it = declaredTypes.find(std::string(var->Name.Text())); it != declaredTypes.end()) type = it->second;
    }
    if (!type) return "uint32";
    int r = (*type == "uint8" || *type == "int8") ? 1
            : (*type == "uint16" || *type == "int16" || *type == "int") ? 2
                                                                        : 3;
    if (r == 3) return "uint32";
    rank = std::max(rank, r);
    if (type->rfind("int", 0) == 0) isSigned = true;
  }
  if (rank == 1) return isSigned ? "int8" : "uint8";
  return isSigned ? "int16" : "uint16";
}

} // namespace tevko::frontend

#include "frontend/AsyncTransform.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "common/CompilerError.h"

namespace tevko::frontend {

namespace {

using common::Arena;

// Every walk below recurses over the tree; past this depth the body is refused
// rather than risking the native stack.
constexpr int kMaxDepth = 2000;

[[noreturn]] void Fail(const std::string& message) {
  throw common::SyntaxError(message, 0, 0, 1);
}

[[noreturn]] void TooDeep() {
  Fail("the body of an `async def` or generator is nested too deeply to lower.");
}

void CheckDepth(int depth) {
  if (depth > kMaxDepth) TooDeep();
}

std::string Decimal(std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A new node of type T carrying the line of the node it stands for.
template <class T>
T* Fresh(Arena& arena, const ASTNode* like) {
  T* node = arena.Make<T>();
  if (like != nullptr) node->Line = like->Line;
  return node;
}

VariableExpr* Name(Arena& arena, const std::string& name) { return arena.Make<VariableExpr>(name); }
IntegerLiteral* Int(Arena& arena, std::int32_t value) { return arena.Make<IntegerLiteral>(value); }

AssignStmt* Assign(Arena& arena, Expression* target, Expression* value, int line = 0) {
  auto* a = arena.Make<AssignStmt>();
  a->Target = target;
  a->Value = value;
  a->Line = line;
  return a;
}

ReturnStmt* Return(Arena& arena, std::int32_t value) {
  auto* r = arena.Make<ReturnStmt>();
  r->Value = Int(arena, value);
  return r;
}

Block* MakeBlock(Arena& arena, StatementList statements) {
  auto* b = arena.Make<Block>();
  b->Statements = std::move(statements);
  return b;
}

// The statements of a body that may be a Block or a single statement.
StatementList StatementsOf(Statement* body) {
  if (body == nullptr) return {};
  if (auto* b = As<Block>(body)) return b->Statements;
  return {body};
}

bool IsSelfValue(const Expression* target) {
  auto* m = As<MemberAccessExpr>(target);
  if (m == nullptr || m->Member != "_value") return false;
  auto* v = As<VariableExpr>(m->Object);
  return v != nullptr && v->Name == "self";
}

// Copies of the compound statements whose bodies a pass replaces; every other
// field is carried over unchanged.
IfStmt* CopyIf(Arena& arena, const IfStmt* i) {
  auto* n = Fresh<IfStmt>(arena, i);
  n->Condition = i->Condition;
  n->Then = i->Then;
  n->Elifs = i->Elifs;
  n->Else = i->Else;
  return n;
}
WhileStmt* CopyWhile(Arena& arena, const WhileStmt* w) {
  auto* n = Fresh<WhileStmt>(arena, w);
  n->Condition = w->Condition;
  n->Body = w->Body;
  return n;
}
ForStmt* CopyFor(Arena& arena, const ForStmt* f) {
  auto* n = Fresh<ForStmt>(arena, f);
  n->Var = f->Var;
  n->Var2 = f->Var2;
  n->RangeStart = f->RangeStart;
  n->RangeStop = f->RangeStop;
  n->RangeStep = f->RangeStep;
  n->Iterable = f->Iterable;
  n->Body = f->Body;
  return n;
}
WithStmt* CopyWith(Arena& arena, const WithStmt* w) {
  auto* n = Fresh<WithStmt>(arena, w);
  n->Context = w->Context;
  n->AsName = w->AsName;
  n->Body = w->Body;
  return n;
}
TryStmt* CopyTry(Arena& arena, const TryStmt* t) {
  auto* n = Fresh<TryStmt>(arena, t);
  n->Body = t->Body;
  n->Handlers = t->Handlers;
  n->Else = t->Else;
  n->Finally = t->Finally;
  return n;
}
MatchStmt* CopyMatch(Arena& arena, const MatchStmt* m) {
  auto* n = Fresh<MatchStmt>(arena, m);
  n->Subject = m->Subject;
  n->Cases = m->Cases;
  return n;
}
FunctionDef* CopyFunction(Arena& arena, const FunctionDef* f) {
  auto* n = arena.Make<FunctionDef>(f->Name, f->Params, f->ReturnType, f->Body, f->IsInline,
                                    f->IsInterrupt, f->InterruptVector);
  n->Line = f->Line;
  n->PropertyName = f->PropertyName;
  n->ExternSymbol = f->ExternSymbol;
  n->WarningMessage = f->WarningMessage;
  n->PioArgs = f->PioArgs;
  n->IsPropertyGetter = f->IsPropertyGetter;
  n->IsPropertySetter = f->IsPropertySetter;
  n->IsNaked = f->IsNaked;
  n->IsExtern = f->IsExtern;
  n->IsExportC = f->IsExportC;
  n->IsOutline = f->IsOutline;
  n->IsPio = f->IsPio;
  n->IsAsync = f->IsAsync;
  return n;
}

// Applies `fn` to every statement body of a compound statement, replacing each
// body with the result; nested function and class bodies are left alone.
// Returns the statement itself when it has no bodies.
template <class Fn>
Statement* MapBodies(Arena& arena, Statement* stmt, Fn&& fn) {
  auto mapList = [&](const StatementList& list) {
    StatementList out;
    out.reserve(list.size());
    for (Statement* s : list) out.push_back(fn(s));
    return out;
  };
  auto mapBlock = [&](Block* b) -> Block* {
    if (b == nullptr) return nullptr;
    auto* n = Fresh<Block>(arena, b);
    n->Statements = mapList(b->Statements);
    return n;
  };
  switch (stmt->Kind) {
  case NodeKind::Block: return mapBlock(Cast<Block>(stmt));
  case NodeKind::IfStmt: {
    auto* n = CopyIf(arena, Cast<IfStmt>(stmt));
    n->Then = mapBlock(n->Then);
    for (auto& e : n->Elifs) e.Body = e.Body ? fn(e.Body) : nullptr;
    n->Else = mapBlock(n->Else);
    return n;
  }
  case NodeKind::WhileStmt: {
    auto* n = CopyWhile(arena, Cast<WhileStmt>(stmt));
    n->Body = mapBlock(n->Body);
    return n;
  }
  case NodeKind::ForStmt: {
    auto* n = CopyFor(arena, Cast<ForStmt>(stmt));
    n->Body = mapBlock(n->Body);
    return n;
  }
  case NodeKind::WithStmt: {
    auto* n = CopyWith(arena, Cast<WithStmt>(stmt));
    if (n->Body) n->Body = fn(n->Body);
    return n;
  }
  case NodeKind::TryStmt: {
    auto* n = CopyTry(arena, Cast<TryStmt>(stmt));
    n->Body = mapList(n->Body);
    for (auto& h : n->Handlers) h.Body = mapList(h.Body);
    if (n->Else) n->Else = mapList(*n->Else);
    if (n->Finally) n->Finally = mapList(*n->Finally);
    return n;
  }
  case NodeKind::MatchStmt: {
    auto* n = CopyMatch(arena, Cast<MatchStmt>(stmt));
    for (auto& c : n->Cases) c.Body = mapBlock(c.Body);
    return n;
  }
  default:
    return stmt;
  }
}

// Names a function declares `global` or `nonlocal`: they name storage outside
// the function and must never become fields.
void CollectOuterNames(const Statement* stmt, AsyncTransform::NameSet& out, int depth) {
  if (stmt == nullptr) return;
  CheckDepth(depth);
  switch (stmt->Kind) {
  case NodeKind::GlobalStmt:
    for (auto& n : Cast<GlobalStmt>(stmt)->Names) out.insert(n);
    return;
  case NodeKind::NonlocalStmt:
    for (auto& n : Cast<NonlocalStmt>(stmt)->Names) out.insert(n);
    return;
  case NodeKind::Block:
    for (auto* s : Cast<Block>(stmt)->Statements) CollectOuterNames(s, out, depth + 1);
    return;
  case NodeKind::IfStmt: {
    auto* i = Cast<IfStmt>(stmt);
    CollectOuterNames(i->Then, out, depth + 1);
    for (auto& e : i->Elifs) CollectOuterNames(e.Body, out, depth + 1);
    CollectOuterNames(i->Else, out, depth + 1);
    return;
  }
  case NodeKind::WhileStmt: CollectOuterNames(Cast<WhileStmt>(stmt)->Body, out, depth + 1); return;
  case NodeKind::ForStmt: CollectOuterNames(Cast<ForStmt>(stmt)->Body, out, depth + 1); return;
  case NodeKind::WithStmt: CollectOuterNames(Cast<WithStmt>(stmt)->Body, out, depth + 1); return;
  case NodeKind::TryStmt: {
    auto* t = Cast<TryStmt>(stmt);
    for (auto* s : t->Body) CollectOuterNames(s, out, depth + 1);
    for (auto& h : t->Handlers)
      for (auto* s : h.Body) CollectOuterNames(s, out, depth + 1);
    if (t->Else)
      for (auto* s : *t->Else) CollectOuterNames(s, out, depth + 1);
    if (t->Finally)
      for (auto* s : *t->Finally) CollectOuterNames(s, out, depth + 1);
    return;
  }
  case NodeKind::MatchStmt:
    for (auto& c : Cast<MatchStmt>(stmt)->Cases) CollectOuterNames(c.Body, out, depth + 1);
    return;
  default:
    return;
  }
}

// The names a nested scope (a nested def, a lambda, a comprehension) binds
// itself; uses of them inside that scope are not the lowered function's.
std::vector<std::string> OwnNamesOf(const FunctionDef& f) {
  std::vector<std::string> names;
  for (const Param& p : f.Params) names.push_back(p.Name);
  std::vector<std::string> locals;
  AsyncTransform::TypeMap ignored;
  AsyncTransform::CollectAssignedLocals(f.Body, {}, locals, ignored);
  names.insert(names.end(), locals.begin(), locals.end());
  return names;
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

  void Reads(const Expression* e, int depth) {
    if (e == nullptr) return;
    CheckDepth(depth);
    int d = depth + 1;
    switch (e->Kind) {
    case NodeKind::VariableExpr: Touch(Cast<VariableExpr>(e)->Name, true); return;
    case NodeKind::BinaryExpr:
      Reads(Cast<BinaryExpr>(e)->Left, d);
      Reads(Cast<BinaryExpr>(e)->Right, d);
      return;
    case NodeKind::UnaryExpr: Reads(Cast<UnaryExpr>(e)->Operand, d); return;
    case NodeKind::MemberAccessExpr: Reads(Cast<MemberAccessExpr>(e)->Object, d); return;
    case NodeKind::IndexExpr:
      Reads(Cast<IndexExpr>(e)->Object, d);
      Reads(Cast<IndexExpr>(e)->Index, d);
      return;
    case NodeKind::SliceExpr: {
      auto* s = Cast<SliceExpr>(e);
      Reads(s->Start, d);
      Reads(s->Stop, d);
      Reads(s->Step, d);
      return;
    }
    case NodeKind::TernaryExpr: {
      auto* t = Cast<TernaryExpr>(e);
      Reads(t->Condition, d);
      Reads(t->TrueValue, d);
      Reads(t->FalseValue, d);
      return;
    }
    case NodeKind::AwaitExpr: Reads(Cast<AwaitExpr>(e)->Value, d); return;
    case NodeKind::YieldExpr: Reads(Cast<YieldExpr>(e)->Value, d); return;
    case NodeKind::CallExpr: {
      auto* c = Cast<CallExpr>(e);
      // The callee counts: a local used later only as `obj.method()` must
      // still be kept across states.
      Reads(c->Callee, d);
      for (auto* a : c->Args) Reads(a, d);
      return;
    }
    case NodeKind::KeywordArgExpr: Reads(Cast<KeywordArgExpr>(e)->Value, d); return;
    case NodeKind::ListExpr:
      for (auto* x : Cast<ListExpr>(e)->Elements) Reads(x, d);
      return;
    case NodeKind::TupleExpr:
      for (auto* x : Cast<TupleExpr>(e)->Elements) Reads(x, d);
      return;
    case NodeKind::SetExpr:
      for (auto* x : Cast<SetExpr>(e)->Elements) Reads(x, d);
      return;
    case NodeKind::DictExpr:
      for (auto& en : Cast<DictExpr>(e)->Entries) {
        Reads(en.Key, d);
        Reads(en.Value, d);
      }
      return;
    case NodeKind::FStringExpr:
      for (auto& p : Cast<FStringExpr>(e)->Parts) Reads(p.Expr, d);
      return;
    case NodeKind::WalrusExpr:
      Reads(Cast<WalrusExpr>(e)->Value, d);
      Touch(Cast<WalrusExpr>(e)->Name, false);
      return;
    case NodeKind::ListCompExpr: {
      auto* c = Cast<ListCompExpr>(e);
      Reads(c->Iterable, d);
      std::vector<std::string> bound{c->Var};
      if (!c->Var2.empty()) bound.push_back(c->Var2);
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
        bound.push_back(p.Name);
      }
      WithHidden(bound, [&] { Reads(l->Body, d); });
      return;
    }
    default:
      return;
    }
  }

  void Stmts(const StatementList& list, int depth) {
    for (auto* s : list) Stmt(s, depth);
  }

  void Stmt(const Statement* s, int depth) {
    if (s == nullptr) return;
    CheckDepth(depth);
    int d = depth + 1;
    switch (s->Kind) {
    case NodeKind::ExprStmt: Reads(Cast<ExprStmt>(s)->Expr, d); return;
    case NodeKind::AssignStmt: {
      auto* a = Cast<AssignStmt>(s);
      Reads(a->Value, d);
      if (auto* v = As<VariableExpr>(a->Target)) Touch(v->Name, false);
      else Reads(a->Target, d);
      return;
    }
    case NodeKind::AugAssignStmt: {
      auto* a = Cast<AugAssignStmt>(s);
      if (auto* v = As<VariableExpr>(a->Target)) Touch(v->Name, true);
      else Reads(a->Target, d);
      Reads(a->Value, d);
      return;
    }
    case NodeKind::VarDecl:
      Reads(Cast<VarDecl>(s)->Init, d);
      Touch(Cast<VarDecl>(s)->Name, false);
      return;
    case NodeKind::AnnAssign: {
      auto* a = Cast<AnnAssign>(s);
      Reads(a->Init, d);
      auto dot = a->Name.find('.');
      if (dot == std::string::npos) Touch(a->Name, false);
      else Touch(a->Name.substr(0, dot), true);
      return;
    }
    case NodeKind::TupleUnpackStmt: {
      auto* t = Cast<TupleUnpackStmt>(s);
      Reads(t->Value, d);
      for (auto& n : t->Names) Touch(n, false);
      return;
    }
    case NodeKind::ReturnStmt: Reads(Cast<ReturnStmt>(s)->Value, d); return;
    case NodeKind::IfStmt: {
      auto* i = Cast<IfStmt>(s);
      Reads(i->Condition, d);
      Stmt(i->Then, d);
      for (auto& e : i->Elifs) {
        Reads(e.Condition, d);
        Stmt(e.Body, d);
      }
      Stmt(i->Else, d);
      return;
    }
    case NodeKind::WhileStmt:
      Reads(Cast<WhileStmt>(s)->Condition, d);
      Stmt(Cast<WhileStmt>(s)->Body, d);
      return;
    case NodeKind::ForStmt: {
      auto* f = Cast<ForStmt>(s);
      Reads(f->RangeStart, d);
      Reads(f->RangeStop, d);
      Reads(f->RangeStep, d);
      Reads(f->Iterable, d);
      Touch(f->Var, false);
      if (!f->Var2.empty()) Touch(f->Var2, false);
      Stmt(f->Body, d);
      return;
    }
    case NodeKind::Block: Stmts(Cast<Block>(s)->Statements, d); return;
    case NodeKind::MatchStmt: {
      auto* m = Cast<MatchStmt>(s);
      Reads(m->Subject, d);
      for (auto& c : m->Cases) {
        Reads(c.Pattern, d);
        if (!c.CaptureName.empty()) Touch(c.CaptureName, false);
        Reads(c.Guard, d);
        Stmt(c.Body, d);
      }
      return;
    }
    case NodeKind::WithStmt: {
      auto* w = Cast<WithStmt>(s);
      Reads(w->Context, d);
      if (!w->AsName.empty()) Touch(w->AsName, false);
      Stmt(w->Body, d);
      return;
    }
    case NodeKind::TryStmt: {
      auto* t = Cast<TryStmt>(s);
      Stmts(t->Body, d);
      for (auto& h : t->Handlers) Stmts(h.Body, d);
      if (t->Else) Stmts(*t->Else, d);
      if (t->Finally) Stmts(*t->Finally, d);
      return;
    }
    case NodeKind::AssertStmt: Reads(Cast<AssertStmt>(s)->Condition, d); return;
    case NodeKind::FunctionDef: {
      auto* f = Cast<FunctionDef>(s);
      for (auto& p : f->Params) Reads(p.Default, d);
      WithHidden(OwnNamesOf(*f), [&] { Stmt(f->Body, d); });
      return;
    }
    default:
      return;
    }
  }
};

// Where an `await` makes a statement a cut point. Anything in a place not
// searched here is copied whole, and the rewriter then refuses the `await`.
bool AwaitIn(const Expression* e, int depth) {
  if (e == nullptr) return false;
  CheckDepth(depth);
  int d = depth + 1;
  switch (e->Kind) {
  case NodeKind::AwaitExpr: return true;
  case NodeKind::BinaryExpr:
    return AwaitIn(Cast<BinaryExpr>(e)->Left, d) || AwaitIn(Cast<BinaryExpr>(e)->Right, d);
  case NodeKind::UnaryExpr: return AwaitIn(Cast<UnaryExpr>(e)->Operand, d);
  case NodeKind::CallExpr: {
    auto* c = Cast<CallExpr>(e);
    // A keyword argument does not count.
    return AwaitIn(c->Callee, d) || std::any_of(c->Args.begin(), c->Args.end(), [&](const Expression* a) {
             return !Is<KeywordArgExpr>(a) && AwaitIn(a, d);
           });
  }
  case NodeKind::MemberAccessExpr: return AwaitIn(Cast<MemberAccessExpr>(e)->Object, d);
  case NodeKind::IndexExpr:
    return AwaitIn(Cast<IndexExpr>(e)->Object, d) || AwaitIn(Cast<IndexExpr>(e)->Index, d);
  case NodeKind::TernaryExpr: {
    auto* t = Cast<TernaryExpr>(e);
    return AwaitIn(t->Condition, d) || AwaitIn(t->TrueValue, d) || AwaitIn(t->FalseValue, d);
  }
  default:
    return false;
  }
}

bool AwaitInStmt(const Statement* s, int depth);

bool AwaitInStmts(const StatementList& list, int depth) {
  return std::any_of(list.begin(), list.end(), [&](const Statement* x) { return AwaitInStmt(x, depth); });
}

bool AwaitInStmt(const Statement* s, int depth) {
  if (s == nullptr) return false;
  CheckDepth(depth);
  int d = depth + 1;
  switch (s->Kind) {
  case NodeKind::ExprStmt: return AwaitIn(Cast<ExprStmt>(s)->Expr, d);
  case NodeKind::AssignStmt:
    return AwaitIn(Cast<AssignStmt>(s)->Value, d) || AwaitIn(Cast<AssignStmt>(s)->Target, d);
  case NodeKind::AugAssignStmt: return AwaitIn(Cast<AugAssignStmt>(s)->Value, d);
  case NodeKind::ReturnStmt: return AwaitIn(Cast<ReturnStmt>(s)->Value, d);
  case NodeKind::VarDecl: return AwaitIn(Cast<VarDecl>(s)->Init, d);
  case NodeKind::AnnAssign: return AwaitIn(Cast<AnnAssign>(s)->Init, d);
  case NodeKind::IfStmt: {
    auto* i = Cast<IfStmt>(s);
    if (AwaitIn(i->Condition, d) || AwaitInStmt(i->Then, d) || AwaitInStmt(i->Else, d)) return true;
    for (auto& e : i->Elifs)
      if (AwaitIn(e.Condition, d) || AwaitInStmt(e.Body, d)) return true;
    return false;
  }
  case NodeKind::WhileStmt:
    return AwaitIn(Cast<WhileStmt>(s)->Condition, d) || AwaitInStmt(Cast<WhileStmt>(s)->Body, d);
  // Only the body: the range and the iterable are not searched.
  case NodeKind::ForStmt: return AwaitInStmt(Cast<ForStmt>(s)->Body, d);
  case NodeKind::TryStmt: {
    auto* t = Cast<TryStmt>(s);
    if (AwaitInStmts(t->Body, d)) return true;
    for (auto& h : t->Handlers)
      if (AwaitInStmts(h.Body, d)) return true;
    return (t->Else && AwaitInStmts(*t->Else, d)) || (t->Finally && AwaitInStmts(*t->Finally, d));
  }
  case NodeKind::WithStmt: return AwaitInStmt(Cast<WithStmt>(s)->Body, d);
  case NodeKind::MatchStmt:
    for (auto& c : Cast<MatchStmt>(s)->Cases)
      if (AwaitInStmt(c.Body, d)) return true;
    return false;
  case NodeKind::Block: return AwaitInStmts(Cast<Block>(s)->Statements, d);
  default:
    return false;
  }
}

bool YieldInStmt(const Statement* s, int depth) {
  if (s == nullptr) return false;
  CheckDepth(depth);
  switch (s->Kind) {
  case NodeKind::ExprStmt: return Is<YieldExpr>(Cast<ExprStmt>(s)->Expr);
  case NodeKind::Block:
    for (auto* x : Cast<Block>(s)->Statements)
      if (YieldInStmt(x, depth + 1)) return true;
    return false;
  case NodeKind::IfStmt: {
    auto* i = Cast<IfStmt>(s);
    if (YieldInStmt(i->Then, depth + 1) || YieldInStmt(i->Else, depth + 1)) return true;
    for (auto& e : i->Elifs)
      if (YieldInStmt(e.Body, depth + 1)) return true;
    return false;
  }
  case NodeKind::WhileStmt: return YieldInStmt(Cast<WhileStmt>(s)->Body, depth + 1);
  case NodeKind::ForStmt: return YieldInStmt(Cast<ForStmt>(s)->Body, depth + 1);
  default:
    return false;
  }
}

struct LocalList {
  const AsyncTransform::NameSet& Params;
  std::vector<std::string>& Names;
  AsyncTransform::NameSet Listed;  // Names as a set: no scan per assignment
  AsyncTransform::TypeMap& Types;
};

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
    if (auto* v = As<VariableExpr>(Cast<AssignStmt>(s)->Target)) add(v->Name, "");
    return;
  case NodeKind::VarDecl: add(Cast<VarDecl>(s)->Name, Cast<VarDecl>(s)->TypeName); return;
  case NodeKind::AnnAssign: add(Cast<AnnAssign>(s)->Name, Cast<AnnAssign>(s)->TypeName); return;
  case NodeKind::Block:
    for (auto* x : Cast<Block>(s)->Statements) CollectLocals(x, out, d);
    return;
  case NodeKind::IfStmt: {
    auto* i = Cast<IfStmt>(s);
    CollectLocals(i->Then, out, d);
    CollectLocals(i->Else, out, d);
    for (auto& e : i->Elifs) CollectLocals(e.Body, out, d);
    return;
  }
  case NodeKind::WhileStmt: CollectLocals(Cast<WhileStmt>(s)->Body, out, d); return;
  case NodeKind::ForStmt:
    add(Cast<ForStmt>(s)->Var, "");
    CollectLocals(Cast<ForStmt>(s)->Body, out, d);
    return;
  default:
    return;
  }
}

void CollectValueAssignments(const Statement* s, std::vector<const Expression*>& out, int depth) {
  if (s == nullptr) return;
  CheckDepth(depth);
  int d = depth + 1;
  switch (s->Kind) {
  case NodeKind::AssignStmt:
    if (IsSelfValue(Cast<AssignStmt>(s)->Target)) out.push_back(Cast<AssignStmt>(s)->Value);
    return;
  case NodeKind::Block:
    for (auto* x : Cast<Block>(s)->Statements) CollectValueAssignments(x, out, d);
    return;
  case NodeKind::IfStmt: {
    auto* i = Cast<IfStmt>(s);
    CollectValueAssignments(i->Then, out, d);
    for (auto& e : i->Elifs) CollectValueAssignments(e.Body, out, d);
    CollectValueAssignments(i->Else, out, d);
    return;
  }
  case NodeKind::WhileStmt: CollectValueAssignments(Cast<WhileStmt>(s)->Body, out, d); return;
  case NodeKind::ForStmt: CollectValueAssignments(Cast<ForStmt>(s)->Body, out, d); return;
  case NodeKind::WithStmt: CollectValueAssignments(Cast<WithStmt>(s)->Body, out, d); return;
  case NodeKind::TryStmt: {
    auto* t = Cast<TryStmt>(s);
    for (auto* x : t->Body) CollectValueAssignments(x, out, d);
    for (auto& h : t->Handlers)
      for (auto* x : h.Body) CollectValueAssignments(x, out, d);
    if (t->Else)
      for (auto* x : *t->Else) CollectValueAssignments(x, out, d);
    if (t->Finally)
      for (auto* x : *t->Finally) CollectValueAssignments(x, out, d);
    return;
  }
  case NodeKind::MatchStmt:
    for (auto& c : Cast<MatchStmt>(s)->Cases) CollectValueAssignments(c.Body, out, d);
    return;
  default:
    return;
  }
}

void RewriteGenForsAt(StatementList& list, const AsyncTransform::NameSet& generators, int& counter,
                      Arena& arena, int depth);

void RewriteGenForsIn(Statement* s, const AsyncTransform::NameSet& generators, int& counter,
                      Arena& arena, int depth) {
  if (auto* b = As<Block>(s)) RewriteGenForsAt(b->Statements, generators, counter, arena, depth);
}

void RewriteGenForsAt(StatementList& list, const AsyncTransform::NameSet& generators, int& counter,
                      Arena& arena, int depth) {
  CheckDepth(depth);
  int d = depth + 1;
  for (auto& slot : list) {
    Statement* s = slot;
    if (s == nullptr) continue;
    switch (s->Kind) {
    case NodeKind::ForStmt: {
      auto* f = Cast<ForStmt>(s);
      auto* call = As<CallExpr>(f->Iterable);
      auto* callee = call ? As<VariableExpr>(call->Callee) : nullptr;
      if (callee == nullptr || !generators.count(callee->Name)) {
        RewriteGenForsIn(f->Body, generators, counter, arena, d);
        break;
      }
      if (!f->Var2.empty())
        Fail("async def '" + callee->Name + "': a loop over a generator takes one loop variable; `for " +
             f->Var + ", " + f->Var2 + " in " + callee->Name + "(...)` is not supported.");
      std::string n = Decimal(counter++);
      std::string gen = "__gen" + n, gr = "__gr" + n;

      auto* poll = arena.Make<CallExpr>();
      poll->Callee = arena.Make<MemberAccessExpr>(Name(arena, gen), "poll");

      auto* finished = arena.Make<IfStmt>();
      finished->Condition = arena.Make<BinaryExpr>(BinaryOp::Equal, Name(arena, gr), Int(arena, 0));
      finished->Then = MakeBlock(arena, {arena.Make<BreakStmt>()});
      auto* noValue = arena.Make<IfStmt>();
      noValue->Condition = arena.Make<BinaryExpr>(BinaryOp::NotEqual, Name(arena, gr), Int(arena, 2));
      noValue->Then = MakeBlock(arena, {arena.Make<ContinueStmt>()});

      StatementList body{Assign(arena, Name(arena, gr), poll), finished, noValue,
                         Assign(arena, Name(arena, f->Var),
                                arena.Make<MemberAccessExpr>(Name(arena, gen), "_value"))};
      if (f->Body) body.insert(body.end(), f->Body->Statements.begin(), f->Body->Statements.end());
      RewriteGenForsAt(body, generators, counter, arena, d);

      auto* loop = Fresh<WhileStmt>(arena, f);
      loop->Condition = arena.Make<BooleanLiteral>(true);
      loop->Body = MakeBlock(arena, std::move(body));
      slot = MakeBlock(arena, {Assign(arena, Name(arena, gen), call, f->Line), loop});
      break;
    }
    case NodeKind::Block: RewriteGenForsAt(Cast<Block>(s)->Statements, generators, counter, arena, d); break;
    case NodeKind::IfStmt: {
      auto* i = Cast<IfStmt>(s);
      RewriteGenForsIn(i->Then, generators, counter, arena, d);
      for (auto& e : i->Elifs) RewriteGenForsIn(e.Body, generators, counter, arena, d);
      RewriteGenForsIn(i->Else, generators, counter, arena, d);
      break;
    }
    case NodeKind::WhileStmt: RewriteGenForsIn(Cast<WhileStmt>(s)->Body, generators, counter, arena, d); break;
    default:
      break;
    }
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Small builders

MemberAccessExpr* AsyncTransform::SelfRef(const std::string& name, Arena& arena) {
  return arena.Make<MemberAccessExpr>(Name(arena, "self"), name);
}

AssignStmt* AsyncTransform::SelfDecl(const std::string& name, const std::string& type,
                                     Expression* value, Arena& arena) {
  auto* a = Assign(arena, SelfRef(name, arena), value);
  a->TypeAnnotation = type;
  return a;
}

Block* AsyncTransform::ReturnBlock(std::int32_t n, Arena& arena) {
  return MakeBlock(arena, {Return(arena, n)});
}

// ---------------------------------------------------------------------------
// Queries

std::optional<std::string> AsyncTransform::FindAsyncioAlias(const ProgramNode& module) {
  for (const ImportStmt* imp : module.Imports) {
    if (imp == nullptr) continue;
    if (imp->Module == "asyncio" || imp->Module == "tevko.asyncio") {
      if (!imp->ModuleAlias.empty()) return imp->ModuleAlias;
      auto dot = imp->Module.rfind('.');
      return dot == std::string::npos ? imp->Module : imp->Module.substr(dot + 1);
    }
    if ((imp->Module == "tevko" || imp->Module.empty()) &&
        std::find(imp->Names.begin(), imp->Names.end(), "asyncio") != imp->Names.end()) {
      if (const std::string* alias = imp->Aliases.find("asyncio"); alias && !alias->empty())
        return *alias;
      return std::string("asyncio");
    }
  }
  return std::nullopt;
}

bool AsyncTransform::ContainsYield(const Statement* stmt) { return YieldInStmt(stmt, 0); }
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

std::string AsyncTransform::InferValueFieldType(const Builder& builder, const TypeMap& declaredTypes,
                                                const std::vector<Param>& /*params*/) {
  std::vector<const Expression*> values;
  for (const State& state : builder.States)
    for (const Statement* s : state.Statements) CollectValueAssignments(s, values, 0);
  int rank = 1;
  bool isSigned = false;
  for (const Expression* v : values) {
    std::optional<std::string> type;
    if (auto* lit = As<IntegerLiteral>(v)) {
      if (lit->Value >= 0 && lit->Value <= 255) type = "uint8";
      else if (lit->Value >= 256 && lit->Value <= 65535) type = "uint16";
    } else if (auto* var = As<VariableExpr>(v)) {
      if (auto it = declaredTypes.find(var->Name); it != declaredTypes.end()) type = it->second;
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

// ---------------------------------------------------------------------------
// Builder

AsyncTransform::Builder::Builder(Arena& arena, std::optional<std::string> alias,
                                 std::string functionName)
    : Alias(std::move(alias)), FunctionName(std::move(functionName)), arena_(arena) {}

void AsyncTransform::Builder::Fail(const std::string& message) const { tevko::frontend::Fail(message); }

std::int32_t AsyncTransform::Builder::NewState() {
  State& s = States.emplace_back();
  s.Id = NextStateId++;
  return s.Id;
}

void AsyncTransform::Builder::SwitchTo(std::int32_t id) {
  // States are numbered in creation order, so a number is its index.
  if (id >= 0 && static_cast<std::size_t>(id) < States.size()) Current = &States[static_cast<std::size_t>(id)];
}

void AsyncTransform::Builder::Append(Statement* stmt) { Current->Statements.push_back(stmt); }

Block* AsyncTransform::Builder::Transfer(std::int32_t id) {
  return MakeBlock(arena_, {Assign(arena_, SelfRef("_state", arena_), Int(arena_, id)),
                            Return(arena_, PollPending)});
}

void AsyncTransform::Builder::Goto(std::int32_t id) {
  for (Statement* s : Transfer(id)->Statements) Append(s);
}

Block* AsyncTransform::Builder::Finish(Expression* value) {
  StatementList out;
  if (value != nullptr) {
    HasValue = true;
    out.push_back(Assign(arena_, SelfRef("_value", arena_), value));
  }
  out.push_back(Assign(arena_, SelfRef("_state", arena_), Int(arena_, FinishedState)));
  out.push_back(Return(arena_, PollFinished));
  return MakeBlock(arena_, std::move(out));
}

Statement* AsyncTransform::Builder::Increment(const std::string& var, Expression* step) {
  return Assign(arena_, Name(arena_, var),
                arena_.Make<BinaryExpr>(BinaryOp::Add, Name(arena_, var), step));
}

Expression* AsyncTransform::Builder::AioCall(const std::string& name) {
  auto* call = arena_.Make<CallExpr>();
  call->Callee = arena_.Make<MemberAccessExpr>(Name(arena_, Alias.value_or("")), name);
  return call;
}

void AsyncTransform::Builder::Build(Block* body) {
  SwitchTo(NewState());
  if (body != nullptr) EmitSeq(body->Statements);
  for (Statement* s : Finish(nullptr)->Statements) Append(s);
}

void AsyncTransform::Builder::EmitSeq(const StatementList& list) {
  for (Statement* s : list) EmitStmt(s);
}

Statement* AsyncTransform::Builder::ReplaceReturns(Statement* stmt, int depth) {
  if (stmt == nullptr) return nullptr;
  CheckDepth(depth);
  if (auto* r = As<ReturnStmt>(stmt)) {
    Block* b = Finish(r->Value);
    b->Line = r->Line;
    return b;
  }
  // Nested `def` and `class` bodies keep their own returns.
  if (Is<FunctionDef>(stmt) || Is<ClassDef>(stmt)) return stmt;
  return MapBodies(arena_, stmt, [&](Statement* s) { return ReplaceReturns(s, depth + 1); });
}

Statement* AsyncTransform::Builder::ExitLoops(Statement* stmt, const Loop& loop, int depth) {
  if (stmt == nullptr) return nullptr;
  CheckDepth(depth);
  switch (stmt->Kind) {
  case NodeKind::BreakStmt: return Transfer(loop.Break);
  case NodeKind::ContinueStmt: {
    Block* b = Transfer(loop.Continue);
    if (loop.Step != nullptr) b->Statements.insert(b->Statements.begin(), Increment(loop.StepVar, loop.Step));
    return b;
  }
  case NodeKind::Block:
  case NodeKind::IfStmt:
  case NodeKind::TryStmt:
  case NodeKind::WithStmt:
  case NodeKind::MatchStmt:
    // A `break` or `continue` under these still belongs to the cut loop.
    return MapBodies(arena_, stmt, [&](Statement* s) { return ExitLoops(s, loop, depth + 1); });
  default:
    // Nested loops own their exits; nested definitions are other scopes.
    return stmt;
  }
}

Statement* AsyncTransform::Builder::RewriteLoopExits(Statement* stmt) {
  if (loopStack_.empty()) return stmt;
  return ExitLoops(stmt, loopStack_.back(), 0);
}

void AsyncTransform::Builder::EmitStmt(Statement* stmt) {
  if (stmt == nullptr) return;
  if (auto* r = As<ReturnStmt>(stmt)) {
    for (Statement* s : Finish(r->Value)->Statements) Append(s);
    return;
  }
  if (auto* e = As<ExprStmt>(stmt); e && Is<YieldExpr>(e->Expr)) {
    HasValue = true;
    Expression* value = Cast<YieldExpr>(e->Expr)->Value;
    Append(Assign(arena_, SelfRef("_value", arena_), value ? value : Int(arena_, 0), stmt->Line));
    std::int32_t next = NewState();
    Append(Assign(arena_, SelfRef("_state", arena_), Int(arena_, next)));
    Append(Return(arena_, PollValueReady));
    SwitchTo(next);
    return;
  }
  if (!ContainsAwait(stmt) && !ContainsYield(stmt)) {
    Statement* s = ReplaceReturns(stmt, 0);
    Append(RewriteLoopExits(s));
    return;
  }
  switch (stmt->Kind) {
  case NodeKind::ExprStmt:
  case NodeKind::AssignStmt: {
    if (Alias) {
      if (Expression* length = TryGetAwaitSleep(stmt, *Alias, arena_)) {
        EmitAwaitSleep(length);
        return;
      }
    }
    Expression* awaited = Is<ExprStmt>(stmt) ? Cast<ExprStmt>(stmt)->Expr : Cast<AssignStmt>(stmt)->Value;
    if (Is<AwaitExpr>(awaited))
      Fail("async def '" + FunctionName + "': only `await " + Alias.value_or("") +
           ".sleep(n)` / `sleep_ms(n)` can be awaited (awaiting another coroutine/future is not "
           "supported yet).");
    break;
  }
  case NodeKind::IfStmt: EmitIf(Cast<IfStmt>(stmt)); return;
  case NodeKind::WhileStmt: {
    auto* w = Cast<WhileStmt>(stmt);
    EmitWhile(w->Condition, StatementsOf(w->Body));
    return;
  }
  case NodeKind::ForStmt: EmitFor(Cast<ForStmt>(stmt)); return;
  default:
    break;
  }
  Fail("async def '" + FunctionName + "': `await` inside a " + std::string(NodeClassName(stmt->Kind)) +
       " is not supported (supported: if/elif/else, while, for-in-range).");
}

void AsyncTransform::Builder::EmitAwaitSleep(Expression* lengthMicros) {
  std::string timer = "_start" + Decimal(SleepCounter++);
  TimerFields.push_back(timer);
  Append(Assign(arena_, SelfRef(timer, arena_), AioCall("ticks")));
  std::int32_t wait = NewState();
  std::int32_t after = NewState();
  Goto(wait);
  SwitchTo(wait);
  auto* check = arena_.Make<IfStmt>();
  auto* elapsed = arena_.Make<BinaryExpr>(BinaryOp::Sub, AioCall("ticks"), SelfRef(timer, arena_));
  check->Condition = arena_.Make<BinaryExpr>(BinaryOp::Less, elapsed, lengthMicros);
  check->Then = ReturnBlock(PollPending, arena_);
  Append(check);
  Goto(after);
  SwitchTo(after);
}

void AsyncTransform::Builder::EmitIf(IfStmt* stmt) {
  std::int32_t join = NewState();
  std::vector<std::pair<Expression*, Statement*>> arms{{stmt->Condition, stmt->Then}};
  for (auto& e : stmt->Elifs) arms.emplace_back(e.Condition, e.Body);
  std::vector<std::int32_t> armStates;
  for (std::size_t i = 0; i < arms.size(); ++i) armStates.push_back(NewState());
  std::int32_t elseState = stmt->Else ? NewState() : join;

  auto* dispatch = Fresh<IfStmt>(arena_, stmt);
  dispatch->Condition = arms[0].first;
  dispatch->Then = Transfer(armStates[0]);
  for (std::size_t i = 1; i < arms.size(); ++i)
    dispatch->Elifs.push_back(ElifBranch{arms[i].first, Transfer(armStates[i])});
  dispatch->Else = Transfer(elseState);
  Append(dispatch);

  for (std::size_t i = 0; i < arms.size(); ++i) {
    SwitchTo(armStates[i]);
    EmitSeq(StatementsOf(arms[i].second));
    Goto(join);
  }
  if (stmt->Else) {
    SwitchTo(elseState);
    EmitSeq(stmt->Else->Statements);
    Goto(join);
  }
  SwitchTo(join);
}

void AsyncTransform::Builder::EmitWhile(Expression* condition, const StatementList& body) {
  EmitLoop(condition, body, "", nullptr);
}

void AsyncTransform::Builder::EmitLoop(Expression* condition, const StatementList& body,
                                       const std::string& stepVar, Expression* step) {
  std::int32_t head = NewState();
  std::int32_t bodyState = NewState();
  std::int32_t exit = NewState();
  Goto(head);
  SwitchTo(head);
  auto* test = arena_.Make<IfStmt>();
  test->Condition = condition;
  test->Then = Transfer(bodyState);
  Append(test);
  Goto(exit);
  loopStack_.push_back(Loop{head, exit, stepVar, step});
  SwitchTo(bodyState);
  EmitSeq(body);
  Goto(head);
  loopStack_.pop_back();
  SwitchTo(exit);
}

void AsyncTransform::Builder::EmitFor(ForStmt* stmt) {
  if (stmt->Iterable != nullptr || stmt->RangeStop == nullptr)
    Fail("async def '" + FunctionName +
         "': `await` inside a for-loop is only supported for `for i in range(...)`.");
  Expression* step = stmt->RangeStep;
  if (step == nullptr) {
    step = Int(arena_, 1);
  } else if (auto* lit = As<IntegerLiteral>(step); lit == nullptr || lit->Value == 0) {
    // A written negative step is a negation, not a literal; a literal stored
    // negative was written at 2^31 or more and is positive.
    Fail("async def '" + FunctionName + "': for-range with `await` needs a positive constant step.");
  }
  Expression* start = stmt->RangeStart ? stmt->RangeStart : Int(arena_, 0);
  Append(Assign(arena_, Name(arena_, stmt->Var), start, stmt->Line));
  StatementList body = StatementsOf(stmt->Body);
  body.push_back(Increment(stmt->Var, step));
  auto* condition = arena_.Make<BinaryExpr>(BinaryOp::Less, Name(arena_, stmt->Var), stmt->RangeStop);
  EmitLoop(condition, body, stmt->Var, step);
}

// ---------------------------------------------------------------------------
// Rewriter

AsyncTransform::Rewriter::Rewriter(Arena& arena, NameSet promoted, std::string functionName)
    : Promoted(std::move(promoted)), arena_(arena), functionName_(std::move(functionName)) {}

AsyncTransform::Rewriter AsyncTransform::Rewriter::Inner(const std::vector<std::string>& hidden) const {
  NameSet inner = Promoted;
  for (const auto& n : hidden) inner.erase(n);
  return Rewriter(arena_, std::move(inner), functionName_);
}

Statement* AsyncTransform::Rewriter::RewriteStmt(Statement* stmt) { return RewriteStmt(stmt, 0); }
Expression* AsyncTransform::Rewriter::Rewrite(Expression* expr) { return Rewrite(expr, 0); }

StatementList AsyncTransform::Rewriter::RewriteList(const StatementList& list, int depth) {
  StatementList out;
  out.reserve(list.size());
  for (Statement* s : list) out.push_back(RewriteStmt(s, depth));
  return out;
}

Block* AsyncTransform::Rewriter::RewriteBlock(Block* block, int depth) {
  if (block == nullptr) return nullptr;
  auto* b = Fresh<Block>(arena_, block);
  b->Statements = RewriteList(block->Statements, depth);
  return b;
}

// Names bound by a construct that writes plain locals of `poll` (a loop
// variable, a `with ... as` name, an unpacking target): when such a name is a
// field, the bound value is copied into the field right away so that every
// other use, which reads the field, sees it.
Statement* AsyncTransform::Rewriter::WithCopies(Statement* body, const std::vector<std::string>& names,
                                                int line) {
  StatementList copies;
  for (const auto& n : names)
    if (!n.empty() && Promoted.count(n)) copies.push_back(Assign(arena_, SelfRef(n, arena_), Name(arena_, n), line));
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
  case NodeKind::ExprStmt: {
    auto* n = Fresh<ExprStmt>(arena_, stmt);
    n->Expr = Rewrite(Cast<ExprStmt>(stmt)->Expr, d);
    return n;
  }
  case NodeKind::AssignStmt: {
    auto* a = Cast<AssignStmt>(stmt);
    auto* n = Fresh<AssignStmt>(arena_, stmt);
    n->Target = Rewrite(a->Target, d);
    n->Value = Rewrite(a->Value, d);
    n->TypeAnnotation = a->TypeAnnotation;
    return n;
  }
  case NodeKind::AugAssignStmt: {
    auto* a = Cast<AugAssignStmt>(stmt);
    auto* n = Fresh<AugAssignStmt>(arena_, stmt);
    n->Op = a->Op;
    n->Target = Rewrite(a->Target, d);
    n->Value = Rewrite(a->Value, d);
    return n;
  }
  case NodeKind::VarDecl: {
    auto* v = Cast<VarDecl>(stmt);
    if (Promoted.count(v->Name))
      return Assign(arena_, SelfRef(v->Name, arena_), v->Init ? Rewrite(v->Init, d) : Int(arena_, 0),
                    v->Line);
    auto* n = Fresh<VarDecl>(arena_, stmt);
    n->Name = v->Name;
    n->TypeName = v->TypeName;
    n->Init = Rewrite(v->Init, d);
    return n;
  }
  case NodeKind::AnnAssign: {
    auto* a = Cast<AnnAssign>(stmt);
    if (Promoted.count(a->Name)) {
      // `__init__` declares the field with this type; here only an initial
      // value remains to be stored.
      if (a->Init == nullptr) return Fresh<PassStmt>(arena_, stmt);
      return Assign(arena_, SelfRef(a->Name, arena_), Rewrite(a->Init, d), a->Line);
    }
    auto* n = Fresh<AnnAssign>(arena_, stmt);
    n->Name = a->Name;
    n->TypeName = a->TypeName;
    n->Init = Rewrite(a->Init, d);
    return n;
  }
  case NodeKind::TupleUnpackStmt: {
    auto* t = Cast<TupleUnpackStmt>(stmt);
    auto* n = Fresh<TupleUnpackStmt>(arena_, stmt);
    n->StarIndex = t->StarIndex;
    n->Names = t->Names;
    n->Value = Rewrite(t->Value, d);
    Statement* out = WithCopies(n, t->Names, t->Line);
    return out;
  }
  case NodeKind::ReturnStmt: {
    auto* r = Cast<ReturnStmt>(stmt);
    if (r->Value == nullptr) return stmt;
    auto* n = Fresh<ReturnStmt>(arena_, stmt);
    n->Value = Rewrite(r->Value, d);
    return n;
  }
  case NodeKind::IfStmt: {
    auto* i = Cast<IfStmt>(stmt);
    auto* n = CopyIf(arena_, i);
    n->Condition = Rewrite(i->Condition, d);
    n->Then = RewriteBlock(i->Then, d);
    for (auto& e : n->Elifs) {
      e.Condition = Rewrite(e.Condition, d);
      e.Body = RewriteStmt(e.Body, d);
    }
    n->Else = RewriteBlock(i->Else, d);
    return n;
  }
  case NodeKind::WhileStmt: {
    auto* w = Cast<WhileStmt>(stmt);
    auto* n = CopyWhile(arena_, w);
    n->Condition = Rewrite(w->Condition, d);
    n->Body = RewriteBlock(w->Body, d);
    return n;
  }
  case NodeKind::ForStmt: {
    auto* f = Cast<ForStmt>(stmt);
    auto* n = CopyFor(arena_, f);
    n->RangeStart = Rewrite(f->RangeStart, d);
    n->RangeStop = Rewrite(f->RangeStop, d);
    n->RangeStep = Rewrite(f->RangeStep, d);
    n->Iterable = Rewrite(f->Iterable, d);
    Block* body = RewriteBlock(f->Body, d);
    n->Body = Cast<Block>(WithCopies(body ? body : arena_.Make<Block>(), {f->Var, f->Var2}, f->Line));
    return n;
  }
  case NodeKind::Block: return RewriteBlock(Cast<Block>(stmt), d);
  case NodeKind::MatchStmt: {
    auto* m = Cast<MatchStmt>(stmt);
    auto* n = CopyMatch(arena_, m);
    n->Subject = Rewrite(m->Subject, d);
    for (auto& c : n->Cases) {
      c.Pattern = Rewrite(c.Pattern, d);
      if (c.Guard) {
        // The guard sees the freshly bound capture, not the field.
        Rewriter guard = c.CaptureName.empty() ? Inner({}) : Inner({c.CaptureName});
        c.Guard = guard.Rewrite(c.Guard, d);
      }
      Block* body = RewriteBlock(c.Body, d);
      c.Body = Cast<Block>(WithCopies(body ? body : arena_.Make<Block>(), {c.CaptureName}, m->Line));
    }
    return n;
  }
  case NodeKind::WithStmt: {
    auto* w = Cast<WithStmt>(stmt);
    auto* n = CopyWith(arena_, w);
    n->Context = Rewrite(w->Context, d);
    n->Body = WithCopies(RewriteStmt(w->Body, d), {w->AsName}, w->Line);
    return n;
  }
  case NodeKind::TryStmt: {
    auto* t = Cast<TryStmt>(stmt);
    auto* n = CopyTry(arena_, t);
    n->Body = RewriteList(t->Body, d);
    for (auto& h : n->Handlers) h.Body = RewriteList(h.Body, d);
    if (t->Else) n->Else = RewriteList(*t->Else, d);
    if (t->Finally) n->Finally = RewriteList(*t->Finally, d);
    return n;
  }
  case NodeKind::AssertStmt: {
    auto* a = Cast<AssertStmt>(stmt);
    auto* n = Fresh<AssertStmt>(arena_, stmt);
    n->Condition = Rewrite(a->Condition, d);
    n->Message = a->Message;
    return n;
  }
  case NodeKind::FunctionDef: {
    auto* f = Cast<FunctionDef>(stmt);
    auto* n = CopyFunction(arena_, f);
    for (auto& p : n->Params) p.Default = Rewrite(p.Default, d);
    Rewriter inner = Inner(OwnNamesOf(*f));
    n->Body = inner.RewriteBlock(f->Body, d);
    return n;
  }
  default:
    // break, continue, pass, raise, global, nonlocal, import, class: no names
    // of the lowered function inside.
    return stmt;
  }
}

Expression* AsyncTransform::Rewriter::Rewrite(Expression* expr, int depth) {
  if (expr == nullptr) return nullptr;
  CheckDepth(depth);
  int d = depth + 1;
  auto list = [&](const ExpressionList& in) {
    ExpressionList out;
    out.reserve(in.size());
    for (Expression* x : in) out.push_back(Rewrite(x, d));
    return out;
  };
  switch (expr->Kind) {
  case NodeKind::VariableExpr: {
    auto* v = Cast<VariableExpr>(expr);
    return Promoted.count(v->Name) ? SelfRef(v->Name, arena_) : expr;
  }
  case NodeKind::BinaryExpr: {
    auto* b = Cast<BinaryExpr>(expr);
    auto* n = Fresh<BinaryExpr>(arena_, expr);
    n->Op = b->Op;
    n->Left = Rewrite(b->Left, d);
    n->Right = Rewrite(b->Right, d);
    return n;
  }
  case NodeKind::UnaryExpr: {
    auto* u = Cast<UnaryExpr>(expr);
    auto* n = Fresh<UnaryExpr>(arena_, expr);
    n->Op = u->Op;
    n->Operand = Rewrite(u->Operand, d);
    return n;
  }
  case NodeKind::CallExpr: {
    auto* c = Cast<CallExpr>(expr);
    auto* n = Fresh<CallExpr>(arena_, expr);
    n->Callee = Rewrite(c->Callee, d);
    n->Args = list(c->Args);
    return n;
  }
  case NodeKind::KeywordArgExpr: {
    auto* k = Cast<KeywordArgExpr>(expr);
    auto* n = Fresh<KeywordArgExpr>(arena_, expr);
    n->Name = k->Name;
    n->Value = Rewrite(k->Value, d);
    return n;
  }
  case NodeKind::MemberAccessExpr: {
    auto* m = Cast<MemberAccessExpr>(expr);
    auto* n = Fresh<MemberAccessExpr>(arena_, expr);
    n->Object = Rewrite(m->Object, d);
    n->Member = m->Member;
    return n;
  }
  case NodeKind::IndexExpr: {
    auto* i = Cast<IndexExpr>(expr);
    auto* n = Fresh<IndexExpr>(arena_, expr);
    n->Object = Rewrite(i->Object, d);
    n->Index = Rewrite(i->Index, d);
    return n;
  }
  case NodeKind::SliceExpr: {
    auto* s = Cast<SliceExpr>(expr);
    auto* n = Fresh<SliceExpr>(arena_, expr);
    n->Start = Rewrite(s->Start, d);
    n->Stop = Rewrite(s->Stop, d);
    n->Step = Rewrite(s->Step, d);
    return n;
  }
  case NodeKind::TernaryExpr: {
    auto* t = Cast<TernaryExpr>(expr);
    auto* n = Fresh<TernaryExpr>(arena_, expr);
    n->Condition = Rewrite(t->Condition, d);
    n->TrueValue = Rewrite(t->TrueValue, d);
    n->FalseValue = Rewrite(t->FalseValue, d);
    return n;
  }
  case NodeKind::AwaitExpr:
    tevko::frontend::Fail("`await` is only valid as a statement (e.g. `await sleep(n)`).");
  case NodeKind::YieldExpr: {
    auto* n = Fresh<YieldExpr>(arena_, expr);
    n->Value = Rewrite(Cast<YieldExpr>(expr)->Value, d);
    return n;
  }
  case NodeKind::WalrusExpr: {
    auto* w = Cast<WalrusExpr>(expr);
    if (Promoted.count(w->Name))
      tevko::frontend::Fail("async def '" + functionName_ + "': `:=` cannot assign '" + w->Name +
                            "', which is kept across a wait or a yield; assign it with `=` instead.");
    auto* n = Fresh<WalrusExpr>(arena_, expr);
    n->Name = w->Name;
    n->Value = Rewrite(w->Value, d);
    return n;
  }
  case NodeKind::ListExpr: {
    auto* n = Fresh<ListExpr>(arena_, expr);
    n->Elements = list(Cast<ListExpr>(expr)->Elements);
    return n;
  }
  case NodeKind::TupleExpr: {
    auto* n = Fresh<TupleExpr>(arena_, expr);
    n->Elements = list(Cast<TupleExpr>(expr)->Elements);
    return n;
  }
  case NodeKind::SetExpr: {
    auto* n = Fresh<SetExpr>(arena_, expr);
    n->Elements = list(Cast<SetExpr>(expr)->Elements);
    return n;
  }
  case NodeKind::DictExpr: {
    auto* n = Fresh<DictExpr>(arena_, expr);
    for (auto& e : Cast<DictExpr>(expr)->Entries)
      n->Entries.push_back(DictEntry{Rewrite(e.Key, d), Rewrite(e.Value, d)});
    return n;
  }
  case NodeKind::FStringExpr: {
    auto* n = Fresh<FStringExpr>(arena_, expr);
    n->Parts = Cast<FStringExpr>(expr)->Parts;
    for (auto& p : n->Parts) p.Expr = Rewrite(p.Expr, d);
    return n;
  }
  case NodeKind::ListCompExpr: {
    auto* c = Cast<ListCompExpr>(expr);
    auto* n = Fresh<ListCompExpr>(arena_, expr);
    n->Var = c->Var;
    n->Var2 = c->Var2;
    n->Iterable = Rewrite(c->Iterable, d);
    Rewriter inner = Inner({c->Var, c->Var2});
    n->Iterable2 = inner.Rewrite(c->Iterable2, d);
    n->Condition = inner.Rewrite(c->Condition, d);
    n->Element = inner.Rewrite(c->Element, d);
    return n;
  }
  case NodeKind::LambdaExpr: {
    auto* l = Cast<LambdaExpr>(expr);
    auto* n = Fresh<LambdaExpr>(arena_, expr);
    n->Params = l->Params;
    std::vector<std::string> bound;
    for (auto& p : n->Params) {
      p.Default = Rewrite(p.Default, d);
      bound.push_back(p.Name);
    }
    n->Body = Inner(bound).Rewrite(l->Body, d);
    return n;
  }
  default:
    // Literals.
    return expr;
  }
}

// ---------------------------------------------------------------------------
// The pass

ClassDef* AsyncTransform::TransformFunction(FunctionDef& function, const std::optional<std::string>& alias,
                                            Arena& arena) {
  std::vector<std::string> paramNames;
  for (const Param& p : function.Params) paramNames.push_back(p.Name);
  NameSet paramSet(paramNames.begin(), paramNames.end());

  Builder builder(arena, alias, function.Name);
  builder.Build(function.Body);

  std::vector<std::string> locals;
  TypeMap declaredTypes;
  CollectAssignedLocals(function.Body, paramSet, locals, declaredTypes);
  NameSet localSet(locals.begin(), locals.end());

  TouchMap touches;
  FirstReadMap firstIsRead;
  for (const State& state : builder.States)
    for (const Statement* s : state.Statements) TrackTouches(s, state.Id, localSet, touches, firstIsRead);

  NameSet outer;
  CollectOuterNames(function.Body, outer, 0);
  NameSet promoted = paramSet;
  std::vector<std::string> promotedLocals;
  for (const auto& name : locals) {
    if (outer.count(name)) continue;
    auto it = touches.find(name);
    if (it == touches.end()) continue;
    if (it->second.size() > 1 || firstIsRead[name]) {
      promoted.insert(name);
      promotedLocals.push_back(name);
    }
  }

  Rewriter rewriter(arena, promoted, function.Name);
  for (State& state : builder.States)
    for (Statement*& s : state.Statements) s = rewriter.RewriteStmt(s);

  auto* initBody = arena.Make<Block>();
  initBody->Statements.push_back(SelfDecl("_state", "uint16", Int(arena, 0), arena));
  for (const Param& p : function.Params)
    initBody->Statements.push_back(
        SelfDecl(p.Name, p.Type.empty() ? "uint32" : p.Type, Name(arena, p.Name), arena));
  for (const auto& name : promotedLocals) {
    auto it = declaredTypes.find(name);
    initBody->Statements.push_back(
        SelfDecl(name, it == declaredTypes.end() ? "uint32" : it->second, Int(arena, 0), arena));
  }
  for (const auto& timer : builder.TimerFields)
    initBody->Statements.push_back(SelfDecl(timer, "uint32", Int(arena, 0), arena));
  if (builder.HasValue)
    initBody->Statements.push_back(
        SelfDecl("_value", InferValueFieldType(builder, declaredTypes, function.Params), Int(arena, 0), arena));

  std::vector<Param> initParams{Param{"self", "", nullptr}};
  initParams.insert(initParams.end(), function.Params.begin(), function.Params.end());
  auto* init = arena.Make<FunctionDef>("__init__", std::move(initParams), "void", initBody, true, false, 0);

  auto* pollBody = arena.Make<Block>();
  for (State& state : builder.States) {
    auto* test = arena.Make<IfStmt>();
    test->Condition = arena.Make<BinaryExpr>(BinaryOp::Equal, SelfRef("_state", arena), Int(arena, state.Id));
    test->Then = MakeBlock(arena, state.Statements);
    pollBody->Statements.push_back(test);
  }
  pollBody->Statements.push_back(Return(arena, PollFinished));
  auto* poll = arena.Make<FunctionDef>("poll", std::vector<Param>{Param{"self", "", nullptr}}, "uint8",
                                       pollBody, false, false, 0);

  auto* cls = arena.Make<ClassDef>();
  cls->Name = function.Name;
  cls->Body = MakeBlock(arena, {init, poll});
  cls->Line = function.Line;
  return cls;
}

void AsyncTransform::RewriteGenFors(StatementList& list, const NameSet& generators, int& counter,
                                    Arena& arena) {
  RewriteGenForsAt(list, generators, counter, arena, 0);
}

void AsyncTransform::TransformProgram(ProgramNode& module, Arena& arena) {
  std::vector<FunctionDef*> coroutines, generators;
  for (FunctionDef* f : module.Functions) {
    if (f->IsAsync) coroutines.push_back(f);
    else if (!f->IsInline && ContainsYield(f->Body)) generators.push_back(f);
  }
  if (coroutines.empty() && generators.empty()) return;

  std::optional<std::string> alias;
  if (!coroutines.empty()) {
    alias = FindAsyncioAlias(module);
    if (!alias)
      tevko::frontend::Fail(
          "this module uses `async def` but never imports asyncio. Add `import asyncio` (or `import "
          "tevko.asyncio as asyncio`) and await `asyncio.sleep(...)`.");
  }
  std::unordered_set<const FunctionDef*> lowered(coroutines.begin(), coroutines.end());
  lowered.insert(generators.begin(), generators.end());
  std::erase_if(module.Functions, [&](const FunctionDef* f) { return lowered.count(f) != 0; });
  for (FunctionDef* f : coroutines) module.Statements.push_back(TransformFunction(*f, alias, arena));
  NameSet generatorNames;
  for (FunctionDef* f : generators) {
    module.Statements.push_back(TransformFunction(*f, std::nullopt, arena));
    generatorNames.insert(f->Name);
  }
  if (generatorNames.empty()) return;
  int counter = 0;
  for (FunctionDef* f : module.Functions)
    if (f->Body) RewriteGenFors(f->Body->Statements, generatorNames, counter, arena);
  RewriteGenFors(module.Statements, generatorNames, counter, arena);
}

} // namespace tevko::frontend

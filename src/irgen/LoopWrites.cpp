#include "irgen/LoopWrites.h"

#include <unordered_set>

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

class WriteCollector {
public:
  std::vector<std::string> Names;

  void Add(const std::string& name) {
    if (!name.empty() && Seen.insert(name).second) Names.push_back(name);
  }

  void Target(const Expression* e) {
    if (const auto* name = As<VariableExpr>(e)) {
      Add(name->Name);
    } else if (const auto* member = As<MemberAccessExpr>(e)) {
      if (const auto* object = As<VariableExpr>(member->Object)) Add(object->Name + "." + member->Member);
      Expr(member->Object);
    } else if (const auto* tuple = As<TupleExpr>(e)) {
      for (const Expression* element : tuple->Elements) Target(element);
    } else {
      Expr(e);
    }
  }

  void Expr(const Expression* e) {
    // Deeper expressions are refused when they are lowered.
    if (e == nullptr || Depth > kMaxDepth) return;
    ++Depth;
    ExprBody(e);
    --Depth;
  }

  void ExprBody(const Expression* e) {
    switch (e->Kind) {
      case NodeKind::WalrusExpr: {
        const auto* w = Cast<WalrusExpr>(e);
        Expr(w->Value);
        Add(w->Name);
        return;
      }
      case NodeKind::FStringExpr:
        for (const FStringPart& part : Cast<FStringExpr>(e)->Parts) Expr(part.Expr);
        return;
      case NodeKind::MemberAccessExpr:
        Expr(Cast<MemberAccessExpr>(e)->Object);
        return;
      case NodeKind::IndexExpr:
        Expr(Cast<IndexExpr>(e)->Object);
        Expr(Cast<IndexExpr>(e)->Index);
        return;
      case NodeKind::SliceExpr: {
        const auto* s = Cast<SliceExpr>(e);
        Expr(s->Start), Expr(s->Stop), Expr(s->Step);
        return;
      }
      case NodeKind::CallExpr:
        Expr(Cast<CallExpr>(e)->Callee);
        for (const Expression* arg : Cast<CallExpr>(e)->Args) Expr(arg);
        return;
      case NodeKind::KeywordArgExpr:
        Expr(Cast<KeywordArgExpr>(e)->Value);
        return;
      case NodeKind::BinaryExpr:
        Expr(Cast<BinaryExpr>(e)->Left);
        Expr(Cast<BinaryExpr>(e)->Right);
        return;
      case NodeKind::UnaryExpr:
        Expr(Cast<UnaryExpr>(e)->Operand);
        return;
      case NodeKind::TernaryExpr: {
        const auto* t = Cast<TernaryExpr>(e);
        Expr(t->Condition), Expr(t->TrueValue), Expr(t->FalseValue);
        return;
      }
      case NodeKind::ListExpr:
        for (const Expression* x : Cast<ListExpr>(e)->Elements) Expr(x);
        return;
      case NodeKind::TupleExpr:
        for (const Expression* x : Cast<TupleExpr>(e)->Elements) Expr(x);
        return;
      case NodeKind::SetExpr:
        for (const Expression* x : Cast<SetExpr>(e)->Elements) Expr(x);
        return;
      case NodeKind::DictExpr:
        for (const DictEntry& entry : Cast<DictExpr>(e)->Entries) Expr(entry.Key), Expr(entry.Value);
        return;
      case NodeKind::YieldExpr:
        Expr(Cast<YieldExpr>(e)->Value);
        return;
      case NodeKind::AwaitExpr:
        Expr(Cast<AwaitExpr>(e)->Value);
        return;
      default:
        return;
    }
  }

  void Stmts(const StatementList& list) {
    for (const Statement* s : list) Stmt(s);
  }

  void Stmt(const Statement* s) {
    if (s == nullptr || Depth > kMaxDepth) return;
    ++Depth;
    StmtBody(s);
    --Depth;
  }

  void StmtBody(const Statement* s) {
    switch (s->Kind) {
      case NodeKind::Block:
        Stmts(Cast<Block>(s)->Statements);
        return;
      case NodeKind::ExprStmt:
        Expr(Cast<ExprStmt>(s)->Expr);
        return;
      case NodeKind::AssignStmt:
        Expr(Cast<AssignStmt>(s)->Value);
        Target(Cast<AssignStmt>(s)->Target);
        return;
      case NodeKind::AugAssignStmt:
        Expr(Cast<AugAssignStmt>(s)->Value);
        Target(Cast<AugAssignStmt>(s)->Target);
        return;
      case NodeKind::VarDecl:
        Expr(Cast<VarDecl>(s)->Init);
        Add(Cast<VarDecl>(s)->Name);
        return;
      case NodeKind::AnnAssign: {
        const auto* a = Cast<AnnAssign>(s);
        Expr(a->Init);
        // "obj.member" is a member store, like obj.member = ...
        Add(a->Name);
        return;
      }
      case NodeKind::TupleUnpackStmt:
        Expr(Cast<TupleUnpackStmt>(s)->Value);
        for (const std::string& name : Cast<TupleUnpackStmt>(s)->Names) Add(name);
        return;
      case NodeKind::ReturnStmt:
        Expr(Cast<ReturnStmt>(s)->Value);
        return;
      case NodeKind::IfStmt: {
        const auto* i = Cast<IfStmt>(s);
        Expr(i->Condition);
        Stmt(i->Then);
        for (const ElifBranch& elif : i->Elifs) Expr(elif.Condition), Stmt(elif.Body);
        Stmt(i->Else);
        return;
      }
      case NodeKind::WhileStmt:
        Expr(Cast<WhileStmt>(s)->Condition);
        Stmt(Cast<WhileStmt>(s)->Body);
        return;
      case NodeKind::ForStmt: {
        const auto* f = Cast<ForStmt>(s);
        Expr(f->RangeStart), Expr(f->RangeStop), Expr(f->RangeStep), Expr(f->Iterable);
        Add(f->Var);
        Add(f->Var2);
        Stmt(f->Body);
        return;
      }
      case NodeKind::MatchStmt: {
        const auto* m = Cast<MatchStmt>(s);
        Expr(m->Subject);
        for (const CaseBranch& branch : m->Cases) {
          if (const auto* list = As<ListExpr>(branch.Pattern))
            for (const Expression* element : list->Elements)
              if (const auto* capture = As<VariableExpr>(element)) Add(capture->Name);
          Add(branch.CaptureName);
          Expr(branch.Guard);
          Stmt(branch.Body);
        }
        return;
      }
      case NodeKind::WithStmt:
        Expr(Cast<WithStmt>(s)->Context);
        Add(Cast<WithStmt>(s)->AsName);
        Stmt(Cast<WithStmt>(s)->Body);
        return;
      case NodeKind::TryStmt: {
        const auto* t = Cast<TryStmt>(s);
        Stmts(t->Body);
        for (const ExceptHandler& handler : t->Handlers) Stmts(handler.Body);
        if (t->Else) Stmts(*t->Else);
        if (t->Finally) Stmts(*t->Finally);
        return;
      }
      case NodeKind::AssertStmt:
        Expr(Cast<AssertStmt>(s)->Condition);
        return;
      default:
        return;
    }
  }

private:
  static constexpr int kMaxDepth = 1000;
  int Depth = 0;
  std::unordered_set<std::string> Seen;
};

} // namespace

std::vector<std::string> CollectLoopWrites(const Expression* condition, const Statement* body) {
  WriteCollector collector;
  collector.Expr(condition);
  collector.Stmt(body);
  return std::move(collector.Names);
}

} // namespace tevko::irgen

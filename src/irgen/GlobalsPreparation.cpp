// The walks the globals scan makes before its main pass: names bound more
// than once at module level, attribute names ever assigned, and names that
// only ever hold True or False.

#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

std::string_view AfterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// Module-level bindings per bare name: an assignment or a declaration counts
// 1, an augmented assignment 2.
void CountBindings(const Statement* s, OrderedMap<std::string_view, int>& counts) {
  if (s == nullptr) return;
  auto list = [&](const StatementList& body) {
    for (const Statement* child : body) CountBindings(child, counts);
  };
  switch (s->Kind) {
    case NodeKind::AssignStmt:
      if (const auto* target = As<VariableExpr>(Cast<AssignStmt>(s)->Target)) counts[target->Name] += 1;
      return;
    case NodeKind::VarDecl: counts[Cast<VarDecl>(s)->Name] += 1; return;
    case NodeKind::AnnAssign: counts[Cast<AnnAssign>(s)->Name] += 1; return;
    case NodeKind::AugAssignStmt:
      if (const auto* target = As<VariableExpr>(Cast<AugAssignStmt>(s)->Target)) counts[target->Name] += 2;
      return;
    case NodeKind::Block: list(Cast<Block>(s)->Statements); return;
    case NodeKind::IfStmt: {
      const auto* stmt = Cast<IfStmt>(s);
      CountBindings(stmt->Then, counts);
      for (const ElifBranch& elif : stmt->Elifs) CountBindings(elif.Body, counts);
      CountBindings(stmt->Else, counts);
      return;
    }
    case NodeKind::WhileStmt: CountBindings(Cast<WhileStmt>(s)->Body, counts); return;
    case NodeKind::ForStmt: CountBindings(Cast<ForStmt>(s)->Body, counts); return;
    case NodeKind::MatchStmt:
      for (const CaseBranch& c : Cast<MatchStmt>(s)->Cases) CountBindings(c.Body, counts);
      return;
    case NodeKind::TryStmt: {
      const auto* stmt = Cast<TryStmt>(s);
      list(stmt->Body);
      for (const ExceptHandler& h : stmt->Handlers) list(h.Body);
      if (stmt->Else) list(*stmt->Else);
      if (stmt->Finally) list(*stmt->Finally);
      return;
    }
    default: return;
  }
}

// Names listed in `global` statements inside a function body (match cases
// are not entered).
void CollectGlobalNames(const Statement* s, OrderedSet<std::string>& out) {
  if (s == nullptr) return;
  auto list = [&](const StatementList& body) {
    for (const Statement* child : body) CollectGlobalNames(child, out);
  };
  switch (s->Kind) {
    case NodeKind::GlobalStmt:
      for (const std::string& n : Cast<GlobalStmt>(s)->Names) out.insert(n);
      return;
    case NodeKind::Block: list(Cast<Block>(s)->Statements); return;
    case NodeKind::IfStmt: {
      const auto* stmt = Cast<IfStmt>(s);
      CollectGlobalNames(stmt->Then, out);
      for (const ElifBranch& elif : stmt->Elifs) CollectGlobalNames(elif.Body, out);
      CollectGlobalNames(stmt->Else, out);
      return;
    }
    case NodeKind::WhileStmt: CollectGlobalNames(Cast<WhileStmt>(s)->Body, out); return;
    case NodeKind::ForStmt: CollectGlobalNames(Cast<ForStmt>(s)->Body, out); return;
    case NodeKind::TryStmt: {
      const auto* stmt = Cast<TryStmt>(s);
      list(stmt->Body);
      for (const ExceptHandler& h : stmt->Handlers) list(h.Body);
      if (stmt->Else) list(*stmt->Else);
      if (stmt->Finally) list(*stmt->Finally);
      return;
    }
    default: return;
  }
}

} // namespace

OrderedSet<std::string> Generator::CollectModuleReassignedNames(const ProgramNode& program) const {
  // Views into the tree, which outlives the scan.
  OrderedMap<std::string_view, int> counts;
  for (const Statement* s : program.Statements) CountBindings(s, counts);
  OrderedSet<std::string> names;
  for (const auto& [name, count] : counts)
    if (count > 1) names.insert(std::string(name));
  for (const FunctionDef* def : program.Functions) CollectGlobalNames(def->Body, names);
  return names;
}

// Both collectors walk every statement kind that has a body, `finally`
// lists included (an attribute assigned only there is assigned all the same).
template <class Visit>
static void WalkBodies(const Statement* s, const Visit& visit) {
  if (s == nullptr) return;
  visit(s);
  auto list = [&](const StatementList& body) {
    for (const Statement* child : body) WalkBodies(child, visit);
  };
  switch (s->Kind) {
    case NodeKind::Block: list(Cast<Block>(s)->Statements); return;
    case NodeKind::ClassDef: WalkBodies(Cast<ClassDef>(s)->Body, visit); return;
    case NodeKind::FunctionDef: WalkBodies(Cast<FunctionDef>(s)->Body, visit); return;
    case NodeKind::IfStmt: {
      const auto* stmt = Cast<IfStmt>(s);
      WalkBodies(stmt->Then, visit);
      for (const ElifBranch& elif : stmt->Elifs) WalkBodies(elif.Body, visit);
      WalkBodies(stmt->Else, visit);
      return;
    }
    case NodeKind::WhileStmt: WalkBodies(Cast<WhileStmt>(s)->Body, visit); return;
    case NodeKind::ForStmt: WalkBodies(Cast<ForStmt>(s)->Body, visit); return;
    case NodeKind::WithStmt: WalkBodies(Cast<WithStmt>(s)->Body, visit); return;
    case NodeKind::MatchStmt:
      for (const CaseBranch& c : Cast<MatchStmt>(s)->Cases) WalkBodies(c.Body, visit);
      return;
    case NodeKind::TryStmt: {
      const auto* stmt = Cast<TryStmt>(s);
      list(stmt->Body);
      for (const ExceptHandler& h : stmt->Handlers) list(h.Body);
      if (stmt->Else) list(*stmt->Else);
      if (stmt->Finally) list(*stmt->Finally);
      return;
    }
    default: return;
  }
}

void Generator::RecordMemberAssignTarget(const Expression* target) {
  if (const auto* member = As<MemberAccessExpr>(target)) {
    State.AssignedMemberNames.insert(member->Member);
  } else if (const auto* index = As<IndexExpr>(target)) {
    if (const auto* owner = As<MemberAccessExpr>(index->Object)) State.AssignedMemberNames.insert(owner->Member);
  } else if (const auto* tuple = As<TupleExpr>(target)) {
    for (const Expression* e : tuple->Elements) RecordMemberAssignTarget(e);
  }
}

void Generator::CollectAssignedMemberNames(const Statement* stmt) {
  WalkBodies(stmt, [&](const Statement* s) {
    if (const auto* loop = As<ForStmt>(s)) {
      if (loop->Var.find('.') != std::string::npos) State.AssignedMemberNames.insert(std::string(AfterLastDot(loop->Var)));
    } else if (const auto* assign = As<AssignStmt>(s)) {
      RecordMemberAssignTarget(assign->Target);
    } else if (const auto* aug = As<AugAssignStmt>(s)) {
      RecordMemberAssignTarget(aug->Target);
    } else if (const auto* ann = As<AnnAssign>(s)) {
      if (ann->Name.find('.') != std::string::npos) State.AssignedMemberNames.insert(std::string(AfterLastDot(ann->Name)));
    }
  });
}

void Generator::NoteBoolBinding(const std::string& name, const Expression* value) {
  if (Is<BooleanLiteral>(value)) State.BoolLiteralNames.insert(name);
  else State.NonBoolNames.insert(name);
}

void Generator::CollectBoolNames(const Statement* stmt) {
  WalkBodies(stmt, [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::FunctionDef:
        for (const Param& p : Cast<FunctionDef>(s)->Params) State.NonBoolNames.insert(p.Name);
        return;
      case NodeKind::ForStmt: {
        const auto* loop = Cast<ForStmt>(s);
        if (!loop->Var.empty()) State.NonBoolNames.insert(loop->Var);
        if (!loop->Var2.empty()) State.NonBoolNames.insert(loop->Var2);
        return;
      }
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(s);
        if (const auto* name = As<VariableExpr>(assign->Target)) NoteBoolBinding(name->Name, assign->Value);
        else if (const auto* tuple = As<TupleExpr>(assign->Target))
          for (const Expression* e : tuple->Elements)
            if (const auto* element = As<VariableExpr>(e)) State.NonBoolNames.insert(element->Name);
        return;
      }
      case NodeKind::AugAssignStmt:
        if (const auto* name = As<VariableExpr>(Cast<AugAssignStmt>(s)->Target)) State.NonBoolNames.insert(name->Name);
        return;
      case NodeKind::VarDecl: NoteBoolBinding(Cast<VarDecl>(s)->Name, Cast<VarDecl>(s)->Init); return;
      case NodeKind::AnnAssign: {
        const auto* ann = Cast<AnnAssign>(s);
        if (ann->Name.find('.') == std::string::npos) NoteBoolBinding(ann->Name, ann->Init);
        return;
      }
      default: return;
    }
  });
}

bool Generator::IsBoolName(const std::string& name) const {
  return State.BoolLiteralNames.contains(name) && !State.NonBoolNames.contains(name);
}

} // namespace tevko::irgen

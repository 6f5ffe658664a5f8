// The walks the globals scan makes before its main pass: names bound more
// than once at module level, attribute names ever assigned, and names that
// only ever hold True or False.

#include "frontend/NodeChildren.h"
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

std::string_view AfterLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The statement bodies each walk enters. Module-level bindings are counted in
// the branches, loops and try lists of the module's own code; `global`
// statements are searched in a function's body outside match cases; the
// attribute and bool collection enters every body, definitions included.
constexpr NodeKindSet kBindingBodies{NodeKind::Block,     NodeKind::IfStmt,    NodeKind::WhileStmt,
                                     NodeKind::ForStmt,   NodeKind::MatchStmt, NodeKind::TryStmt};
constexpr NodeKindSet kGlobalStmtBodies = kBindingBodies.Without({NodeKind::MatchStmt});
constexpr NodeKindSet kEveryBody = NodeKindSet::Family(NodeFamily::Statement);

// Module-level bindings per bare name: an assignment or a declaration counts
// 1, an augmented assignment 2.
void CountBindings(const Statement* root, OrderedMap<std::string_view, int, NameHash>& counts) {
  ForEachNestedStatement(root, kBindingBodies, [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::AssignStmt:
        if (const auto* target = As<VariableExpr>(Cast<AssignStmt>(s)->Target)) counts[target->Name] += 1;
        return;
      case NodeKind::VarDecl: counts[Cast<VarDecl>(s)->Name] += 1; return;
      case NodeKind::AnnAssign: counts[Cast<AnnAssign>(s)->Name] += 1; return;
      case NodeKind::AugAssignStmt:
        if (const auto* target = As<VariableExpr>(Cast<AugAssignStmt>(s)->Target)) counts[target->Name] += 2;
        return;
      default: return;
    }
  });
}

// Names listed in `global` statements inside a function body.
void CollectGlobalNames(const Statement* root, OrderedSet<std::string>& out) {
  ForEachNestedStatement(root, kGlobalStmtBodies, [&](const Statement* s) {
    if (const auto* global = As<GlobalStmt>(s))
      for (const std::string& n : global->Names) out.insert(n);
  });
}

} // namespace

OrderedSet<std::string> Generator::CollectModuleReassignedNames(
    const ProgramNode& program, const std::vector<const FunctionDef*>& withGlobalStatements) const {
  // Views into the tree, which outlives the scan.
  OrderedMap<std::string_view, int, NameHash> counts;
  for (const Statement* s : program.Statements) CountBindings(s, counts);
  OrderedSet<std::string> names;
  for (const auto& [name, count] : counts)
    if (count > 1) names.insert(std::string(name));
  for (const FunctionDef* def : withGlobalStatements) CollectGlobalNames(def->Body, names);
  return names;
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

void Generator::NoteBoolBinding(const std::string& name, const Expression* value) {
  if (Is<BooleanLiteral>(value)) State.BoolBoundNames.NoteBool(name);
  else State.BoolBoundNames.NoteOther(name);
}

// One walk over every statement kind that has a body, `finally` lists
// included (an attribute assigned only there is assigned all the same),
// collecting the assigned attribute names and the bool bindings together.
bool Generator::CollectNameFacts(const Statement* stmt) {
  bool global = false;
  ForEachNestedStatement(stmt, kEveryBody, [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::FunctionDef:
        for (const Param& p : Cast<FunctionDef>(s)->Params) State.BoolBoundNames.NoteOther(p.Name);
        return;
      case NodeKind::ForStmt: {
        const auto* loop = Cast<ForStmt>(s);
        if (loop->Var.find('.') != std::string::npos) State.AssignedMemberNames.insert(AfterLastDot(loop->Var));
        if (!loop->Var.empty()) State.BoolBoundNames.NoteOther(loop->Var);
        if (!loop->Var2.empty()) State.BoolBoundNames.NoteOther(loop->Var2);
        return;
      }
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(s);
        // A plain name, the most frequent target, names no attribute.
        if (const auto* name = As<VariableExpr>(assign->Target)) {
          NoteBoolBinding(name->Name, assign->Value);
          return;
        }
        RecordMemberAssignTarget(assign->Target);
        if (const auto* tuple = As<TupleExpr>(assign->Target))
          for (const Expression* e : tuple->Elements)
            if (const auto* element = As<VariableExpr>(e)) State.BoolBoundNames.NoteOther(element->Name);
        return;
      }
      case NodeKind::AugAssignStmt: {
        const auto* aug = Cast<AugAssignStmt>(s);
        if (const auto* name = As<VariableExpr>(aug->Target)) {
          State.BoolBoundNames.NoteOther(name->Name);
          return;
        }
        RecordMemberAssignTarget(aug->Target);
        return;
      }
      case NodeKind::VarDecl: NoteBoolBinding(Cast<VarDecl>(s)->Name, Cast<VarDecl>(s)->Init); return;
      case NodeKind::AnnAssign: {
        const auto* ann = Cast<AnnAssign>(s);
        if (ann->Name.find('.') != std::string::npos)
          State.AssignedMemberNames.insert(AfterLastDot(ann->Name));
        else
          NoteBoolBinding(ann->Name, ann->Init);
        return;
      }
      // Which of them count is CollectModuleReassignedNames's to say.
      case NodeKind::GlobalStmt: global = true; return;
      default: return;
    }
  });
  return global;
}

bool Generator::IsBoolName(const std::string& name) const {
  return State.BoolBoundNames.Contains(name);
}

} // namespace tevko::irgen

// The binding of a name that conflicts with its other bindings: see BoolConflicts.h.
#include "irgen/BoolConflicts.h"

#include <vector>

#include "common/WordColumn.h"
#include "frontend/NodeChildren.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

using Given = BoolConflict::Given;

// One binding of the name, kept in the order the walk meets it: what the bound value gives and the
// source line to point at.
struct Binding {
  Given What;
  int Line;
};

} // namespace

// Collects every binding of `name` first, then chooses: a binding that is Mixed by itself wins;
// otherwise it is the first one whose kind differs from the first binding's kind.
std::optional<BoolConflict> FindBoolConflict(const FunctionDef* def, const StatementList* statements,
                                             std::string_view name,
                                             const std::function<Given(const Expression&)>& judge,
                                             const common::LineTable& lines) {
  std::vector<Binding> bindings;
  // A `bool` annotation makes the binding Bool whatever the initializer is. Otherwise the
  // initializer is judged, and a declaration with no initializer gives Other.
  auto declared = [&](std::string_view type, const Expression* init) {
    if (type == "bool") return Given::Bool;
    return init != nullptr ? judge(*init) : Given::Other;
  };
  auto visit = [&](const Statement* s) {
    switch (s->Kind) {
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(s);
        if (const auto* target = As<VariableExpr>(assign->Target); target != nullptr && target->Name.View() == name)
          bindings.push_back({assign->Value != nullptr ? judge(*assign->Value) : Given::Other, s->Line});
        return;
      }
      case NodeKind::AugAssignStmt:
        if (const auto* target = As<VariableExpr>(Cast<AugAssignStmt>(s)->Target); target != nullptr && target->Name.View() == name)
          bindings.push_back({Given::Other, s->Line});
        return;
      case NodeKind::VarDecl:
        if (const auto* decl = Cast<VarDecl>(s); decl->Name.View() == name)
          bindings.push_back({declared(decl->TypeName, decl->Init), s->Line});
        return;
      case NodeKind::AnnAssign:
        if (const auto* ann = Cast<AnnAssign>(s); ann->Name == name)
          bindings.push_back({declared(ann->TypeName, ann->Init), s->Line});
        return;
      case NodeKind::TupleUnpackStmt: {
        const auto* unpack = Cast<TupleUnpackStmt>(s);
        const auto* values = As<TupleExpr>(unpack->Value);
        for (std::size_t i = 0; i < unpack->Names.size(); ++i) {
          if (unpack->Names[i] != name) continue;
          // Element i is judged only when the right side is a tuple literal with no starred name
          // and one element per name. For example, `a, b = True, 3` gives Bool for a; `a, b = f()`
          // or `a, *b = t` gives Other.
          const bool paired = values != nullptr && unpack->StarIndex < 0 && values->Elements.size() == unpack->Names.size();
          bindings.push_back({paired ? judge(*values->Elements[i]) : Given::Other, s->Line});
        }
        return;
      }
      case NodeKind::ForStmt: {
        const auto* loop = Cast<ForStmt>(s);
        // Either loop variable is bound to Other.
        if (loop->Var.View() == name || loop->Var2.View() == name) bindings.push_back({Given::Other, s->Line});
        return;
      }
      default: return;
    }
  };
  // `(x := 5)` binds x where the statement holding it does (a lambda's
  // binds the lambda's own).
  constexpr NodeKindSet kWalrusReach = NodeKindSet::Family(NodeFamily::Expression).Without({NodeKind::LambdaExpr});
  auto visitWithWalruses = [&](const Statement* s) {
    visit(s);
    // The expressions of a def or class statement are not searched for walruses.
    if (s->Kind == NodeKind::FunctionDef || s->Kind == NodeKind::ClassDef) return;
    ForEachChildExpression(s, [&](const Expression* child) {
      ForEachNestedExpression(child, kWalrusReach, [&](const Expression* e) {
        if (const auto* walrus = As<WalrusExpr>(e); walrus != nullptr && walrus->Name.View() == name)
          bindings.push_back({walrus->Value != nullptr ? judge(*walrus->Value) : Given::Other, e->Line > 0 ? e->Line : s->Line});
      });
    });
  };
  // FunctionDef is left out of the statement kinds walked.
  constexpr NodeKindSet kOwnScope = NodeKindSet::Family(NodeFamily::Statement).Without({NodeKind::FunctionDef});
  if (def != nullptr) {
    for (const Param& p : def->Params)
      if (p.Name.View() == name) bindings.push_back({p.Type.View() == "bool" ? Given::Bool : Given::Other, def->Line});
    if (def->Body != nullptr) ForEachNestedStatement(def->Body, kOwnScope, visitWithWalruses);
  } else if (statements != nullptr) {
    for (const Statement* s : *statements) ForEachNestedStatement(s, kOwnScope, visitWithWalruses);
  }
  // A name never bound has nothing to conflict with.
  if (bindings.empty()) return std::nullopt;
  const Binding* conflict = nullptr;
  for (const Binding& b : bindings)
    if (b.What == Given::Mixed) {
      conflict = &b;
      break;
    }
  for (std::size_t i = 1; conflict == nullptr && i < bindings.size(); ++i)
    if (bindings[i].What != bindings.front().What) conflict = &bindings[i];
  // A line outside the table has no text to find the name's column in, so no conflict is reported.
  if (conflict == nullptr || conflict->Line < 1 || static_cast<std::size_t>(conflict->Line) > lines.size())
    return std::nullopt;
  return BoolConflict{conflict->What, conflict->Line,
                      common::WordColumn(lines[static_cast<std::size_t>(conflict->Line) - 1], name)};
}

} // namespace tevko::irgen

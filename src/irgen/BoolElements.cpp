// Bools kept out of lists and arrays: see BoolElements.h.
#include "irgen/BoolElements.h"

#include <string>

#include "irgen/Generator.h"
#include "irgen/IndexStores.h"
#include "irgen/OutputStreams.h"
#include "irgen/TypedLists.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool HoldsBool(const Generator& gen, const Expression* e) {
  return e != nullptr && OutputTexts(gen).IsBoolExpr(*e);
}

bool AnyBool(const Generator& gen, const Expression* e) {
  const auto* list = As<ListExpr>(e);
  if (list == nullptr) return false;
  for (const Expression* element : list->Elements)
    if (HoldsBool(gen, element)) return true;
  return false;
}

// Whether `e` names an array or a typed list.
bool NamesElements(const Generator& gen, const Expression* e) {
  const auto* name = As<VariableExpr>(e);
  if (name == nullptr) return false;
  if (!TypedListNames(gen).ResolveListVarQualified(name->Name).Text().empty()) return true;
  return ArrayLookup(gen).ResolveArrayVar(name->Name.Text()).has_value();
}

bool BoolType(std::string_view type) { return type == "list[bool]" || type.starts_with("bool["); }

} // namespace

void RefuseBoolElements(const Generator& gen, const Statement& stmt) {
  bool refused = false;
  switch (stmt.Kind) {
    case NodeKind::AssignStmt: {
      const auto& s = *Cast<AssignStmt>(&stmt);
      const auto* index = As<IndexExpr>(s.Target);
      refused = AnyBool(gen, s.Value) || (index != nullptr && NamesElements(gen, index->Object) && HoldsBool(gen, s.Value));
      break;
    }
    case NodeKind::VarDecl: {
      const auto& s = *Cast<VarDecl>(&stmt);
      refused = BoolType(s.TypeName) || AnyBool(gen, s.Init);
      break;
    }
    case NodeKind::AnnAssign: {
      const auto& s = *Cast<AnnAssign>(&stmt);
      refused = BoolType(s.TypeName) || AnyBool(gen, s.Init);
      break;
    }
    case NodeKind::ExprStmt: {
      const auto* call = As<CallExpr>(Cast<ExprStmt>(&stmt)->Expr);
      const auto* method = call != nullptr ? As<MemberAccessExpr>(call->Callee) : nullptr;
      if (method == nullptr || (method->Member != "append" && method->Member != "insert") ||
          !NamesElements(gen, method->Object))
        break;
      for (const Expression* arg : call->Args) refused = refused || HoldsBool(gen, arg);
      break;
    }
    default:
      break;
  }
  if (refused)
    throw gen.UserError("a list or an array holds numbers: True and False stored in it would read back as 1 and 0; "
                        "store 1 and 0, or keep each flag in a name of its own");
}

} // namespace tevko::irgen

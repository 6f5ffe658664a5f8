// Bools kept in lists and arrays: see BoolElements.h.
#include "irgen/BoolElements.h"

#include <string>
#include <utility>
#include <vector>

#include "frontend/NodeChildren.h"
#include "irgen/BoolValues.h"
#include "irgen/Generator.h"
#include "irgen/IndexStores.h"
#include "irgen/OutputStreams.h"
#include "irgen/TypedLists.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// Shared refusal for a bool stored where only numbers are kept.
constexpr const char* kNumbersOnly =
    "a list or an array holds numbers: True and False stored in it would read back as 1 and 0; "
    "store 1 and 0, or keep each flag in a name of its own";

bool HoldsBool(const Generator& gen, const Expression* e) {
  return e != nullptr && OutputTexts(gen).IsBoolExpr(*e);
}

// Only a list literal is looked into; any other expression, a name included, gives false.
bool AnyBool(const Generator& gen, const Expression* e) {
  const auto* list = As<ListExpr>(e);
  if (list == nullptr) return false;
  for (const Expression* element : list->Elements)
    if (HoldsBool(gen, element)) return true;
  return false;
}

bool AllBool(const Generator& gen, const Expression* e) {
  const auto* list = As<ListExpr>(e);
  // An empty literal is no list of bools by its value, so `x = []` is judged by other bindings.
  if (list == nullptr || list->Elements.empty()) return false;
  for (const Expression* element : list->Elements)
    if (!HoldsBool(gen, element)) return false;
  return true;
}

// Whether `e` names an array or a typed list.
bool NamesElements(const Generator& gen, const Expression* e) {
  const auto* name = As<VariableExpr>(e);
  if (name == nullptr) return false;
  // An empty resolved text means the name is no typed list.
  if (!TypedListNames(gen).ResolveListVarQualified(name->Name).Text().empty()) return true;
  return ArrayLookup(gen).ResolveArrayVar(name->Name.Text()).has_value();
}

bool NamesBoolList(const Generator& gen, const Expression* e) {
  const auto* name = As<VariableExpr>(e);
  return name != nullptr && gen.State.BoolBoundNames.IsBoolList(name->Name.View());
}

// The list of bools `value` reads one element of (`flags[i]`), if any.
const VariableExpr* BoolElementOf(const Generator& gen, const Expression* value) {
  const auto* index = As<IndexExpr>(value);
  // A slice reads a sub-list, not one element, so it does not count as an element read.
  if (index == nullptr || Is<SliceExpr>(index->Index) || !NamesBoolList(gen, index->Object)) return nullptr;
  return Cast<VariableExpr>(index->Object);
}

// `list[bool]`, or an array type whose element type is bool.
bool BoolType(std::string_view type) { return type == "list[bool]" || type.starts_with("bool["); }

[[noreturn]] void RefuseSharedName(const Generator& gen, std::string_view name) {
  throw gen.UserError("'" + std::string(name) +
                      "' is a list of True and False here and is given other values elsewhere in the program; "
                      "give the list of flags a name of its own");
}

[[noreturn]] void RefuseOtherElement(const Generator& gen, std::string_view list) {
  throw gen.UserError("'" + std::string(list) + "' is a list of True and False: store only True or False in it");
}

// A name given an element of a list of bools must hold nothing but bools, or
// it would print 1 for True.
void CheckElementName(const Generator& gen, std::string_view name, std::string_view list) {
  // Contains is false for a name also given non-bool values anywhere, so such a name is refused.
  if (!gen.State.BoolBoundNames.Contains(name))
    throw gen.UserError("'" + std::string(name) + "' is given an element of '" + std::string(list) +
                        "', a list of True and False, and other values elsewhere in the program; "
                        "give it a name of its own");
}

// A declared list of bools starts empty, as a list of bools written out, or
// as one repeated (`[False] * 8`).
void CheckBoolListStart(const Generator& gen, std::string_view name, const Expression* init) {
  if (init == nullptr) return;
  // For example, `[]` and `[True, False]` pass, and so does `[False] * 8` when the left operand is
  // an all-bool literal. The repeat count is not checked.
  if (const auto* list = As<ListExpr>(init); list != nullptr && (list->Elements.empty() || AllBool(gen, init))) return;
  if (const auto* repeat = As<BinaryExpr>(init); repeat != nullptr && repeat->Op == BinaryOp::Mul && AllBool(gen, repeat->Left))
    return;
  throw gen.UserError("'" + std::string(name) +
                      "' is a list of True and False: start it as a list of them written out, or as one repeated");
}

void CheckDeclaration(const Generator& gen, std::string_view name, std::string_view type, const Expression* init) {
  // A literal mixing bools and numbers, like `[True, 2]`, is no list of bools and falls into the
  // refusal below.
  const bool boolList = BoolType(type) || AllBool(gen, init);
  if (!boolList) {
    if (AnyBool(gen, init)) throw gen.UserError(kNumbersOnly);
    return;
  }
  // An attribute's elements are not followed: only names are.
  if (name.find('.') != std::string_view::npos) throw gen.UserError(kNumbersOnly);
  // A `bool[...]` type is refused even after the dotted-name check.
  if (type.starts_with("bool["))
    throw gen.UserError("arrays of bools are not supported: declare '" + std::string(name) + "' a list[bool]");
  // The whole-program table must also treat this name as a list of bools; otherwise some other
  // binding of the name gives a different value.
  if (!gen.State.BoolBoundNames.IsBoolList(name)) RefuseSharedName(gen, name);
  CheckBoolListStart(gen, name, init);
}

// A list of bools may only be indexed for one element, looped over, measured
// by len() and grown by append() and insert(): any other use (printing it,
// passing it, a slice, an alias) would show or carry its elements as numbers.
void CheckWholeListUses(const Generator& gen, const Statement& stmt) {
  // An explicit stack walks the expression tree; each entry carries whether its own position
  // permits a whole-list name.
  std::vector<std::pair<const Expression*, bool>> pending;  // with whether the place allows the whole list
  const Expression* loopList = nullptr;
  if (const auto* loop = As<ForStmt>(&stmt)) loopList = loop->Iterable;
  const Expression* target = nullptr;
  // Only a plain-name target is allowed, so `alias = flags` still refuses `flags` on the right.
  if (const auto* assign = As<AssignStmt>(&stmt)) target = As<VariableExpr>(assign->Target) ? assign->Target : nullptr;
  ForEachChildExpression(&stmt, [&](const Expression* e) {
    // At the top level, only the loop's iterable and the assignment's name target are allowed
    // places.
    pending.emplace_back(e, e == loopList || e == target);
  });
  while (!pending.empty()) {
    const auto [e, allowed] = pending.back();
    pending.pop_back();
    if (e == nullptr) continue;
    if (const auto* name = As<VariableExpr>(e)) {
      // A list-of-bools name reached in any place not marked allowed is refused.
      if (!allowed && gen.State.BoolBoundNames.IsBoolList(name->Name.View()))
        throw gen.UserError("'" + name->Name + "' is a list of True and False: it can be indexed for one element, "
                            "looped over, given to len(), and grown by append() and insert(); any other use of "
                            "the whole list is not supported");
      continue;
    }
    const Expression* whole = nullptr;
    // In `flags[i]`, only the indexed object is allowed; the index itself is not.
    if (const auto* index = As<IndexExpr>(e); index != nullptr && !Is<SliceExpr>(index->Index)) whole = index->Object;
    if (const auto* call = As<CallExpr>(e)) {
      if (const auto* callee = As<VariableExpr>(call->Callee); callee != nullptr && callee->Name == "len" && call->Args.size() == 1)
        whole = call->Args[0];
      // Two steps: here the callee `x.append` is marked allowed, and when it is popped, the line
      // below allows its object `x`.
      if (const auto* method = As<MemberAccessExpr>(call->Callee);
          method != nullptr && (method->Member == "append" || method->Member == "insert"))
        whole = method;
    }
    // The method of an append() or insert() call, allowed above.
    if (const auto* method = As<MemberAccessExpr>(e); method != nullptr && allowed) whole = method->Object;
    // Only the child equal to `whole` is allowed; every other child, such as an argument or index,
    // is checked as a plain use.
    ForEachChildExpression(e, [&](const Expression* child) { pending.emplace_back(child, child == whole); });
  }
}

} // namespace

void RefuseBoolElements(const Generator& gen, const Statement& stmt) {
  // Whole-list uses can only break rules when some list of bools exists.
  if (gen.State.BoolBoundNames.HasBoolLists()) CheckWholeListUses(gen, stmt);
  switch (stmt.Kind) {
    case NodeKind::AssignStmt: {
      const auto& s = *Cast<AssignStmt>(&stmt);
      if (const auto* name = As<VariableExpr>(s.Target)) {
        if (AllBool(gen, s.Value)) {
          // An all-bool literal makes the target a list of bools, which the program-wide table
          // must agree with.
          if (!gen.State.BoolBoundNames.IsBoolList(name->Name.View())) RefuseSharedName(gen, name->Name.View());
        } else if (AnyBool(gen, s.Value)) {
          throw gen.UserError(kNumbersOnly);
        }
        // `x = flags[i]` requires that x be given only bools throughout the program.
        if (const VariableExpr* list = BoolElementOf(gen, s.Value)) CheckElementName(gen, name->Name.View(), list->Name.View());
        return;
      }
      // Only names are followed, so a bool inside a list literal stored to an attribute or element
      // is refused.
      if (AnyBool(gen, s.Value)) throw gen.UserError(kNumbersOnly);
      if (const auto* member = As<MemberAccessExpr>(s.Target)) RefuseBoolAttribute(gen, member->Member.View(), s.Value);
      if (const auto* index = As<IndexExpr>(s.Target)) {
        // A store into a list of bools must be a bool, and a bool stored into an array or typed
        // list is refused.
        if (NamesBoolList(gen, index->Object)) {
          if (!HoldsBool(gen, s.Value)) RefuseOtherElement(gen, Cast<VariableExpr>(index->Object)->Name.View());
        } else if (NamesElements(gen, index->Object) && HoldsBool(gen, s.Value)) {
          throw gen.UserError(kNumbersOnly);
        }
      }
      return;
    }
    case NodeKind::VarDecl: {
      const auto& s = *Cast<VarDecl>(&stmt);
      CheckDeclaration(gen, s.Name.View(), s.TypeName, s.Init);
      if (const VariableExpr* list = BoolElementOf(gen, s.Init)) CheckElementName(gen, s.Name.View(), list->Name.View());
      return;
    }
    case NodeKind::AnnAssign: {
      const auto& s = *Cast<AnnAssign>(&stmt);
      CheckDeclaration(gen, std::string_view(s.Name), s.TypeName, s.Init);
      // The part after the last dot of a dotted annotated name is the attribute passed on.
      if (const std::size_t dot = s.Name.View().rfind('.'); dot != std::string::npos)
        RefuseBoolAttribute(gen, std::string_view(s.Name).substr(dot + 1), s.Init);
      if (const VariableExpr* list = BoolElementOf(gen, s.Init)) CheckElementName(gen, std::string_view(s.Name), list->Name.View());
      return;
    }
    case NodeKind::ForStmt: {
      const auto& s = *Cast<ForStmt>(&stmt);
      if (!NamesBoolList(gen, s.Iterable)) return;
      // Only a single loop variable is followed over a list of bools.
      if (!s.Var2.empty()) throw gen.UserError("a loop over a list of True and False takes one variable");
      // The loop variable holds each element, so it too must be bool-only program-wide.
      CheckElementName(gen, s.Var.View(), Cast<VariableExpr>(s.Iterable)->Name.View());
      return;
    }
    case NodeKind::ExprStmt: {
      const auto* call = As<CallExpr>(Cast<ExprStmt>(&stmt)->Expr);
      const auto* method = call != nullptr ? As<MemberAccessExpr>(call->Callee) : nullptr;
      // Only append() and insert() calls can store an element.
      if (method == nullptr || (method->Member != "append" && method->Member != "insert")) return;
      if (NamesBoolList(gen, method->Object)) {
        // The stored value is the last argument (insert's first is the place).
        if (call->Args.empty() || !HoldsBool(gen, call->Args.back()))
          RefuseOtherElement(gen, Cast<VariableExpr>(method->Object)->Name.View());
        return;
      }
      if (!NamesElements(gen, method->Object)) return;
      // Every argument is checked, so a bool insert() position is refused too.
      for (const Expression* arg : call->Args)
        if (HoldsBool(gen, arg)) throw gen.UserError(kNumbersOnly);
      return;
    }
    default:
      return;
  }
}

} // namespace tevko::irgen

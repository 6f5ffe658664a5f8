// Tuple unpacking: `a, b = x, y`, the starred form `first, *rest = ...`, and
// the values of an inline function's multi-value return.
#include "frontend/NodeChildren.h"
#include "irgen/Generator.h"
#include "irgen/OutputStreams.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/GlobalStores.h"
#include "irgen/InlineExpansion.h"
#include "irgen/InstanceLookup.h"
#include "irgen/SlotConstruction.h"
#include "irgen/TupleUnpacking.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

// Resolution order: outside an inline expansion, a name the function declares global becomes its
// module-prefixed form when GlobalTypes holds that form, else stays bare. In the top-level code
// (function "main"), a name whose prefixed form is a known global becomes that global. Every other
// name, and every name inside an inline expansion, takes Gen.ScopedName.
std::string UnpackTargets::UnpackTargetName(const std::string& n) const {
  if (Gen.InlinePrefix().empty() && Gen.DeclaresGlobal(n)) {
    if (Gen.State.GlobalTypes.contains(Gen.ModulePrefix() + n)) return Gen.ModulePrefix() + n;
    return n;
  }
  // The top-level code writes the module's variables, as its assignments do.
  if (Gen.InlinePrefix().empty() && Gen.FunctionName() == "main") {
    std::string global = Gen.ModulePrefix() + n;
    if (Gen.State.GlobalTypes.contains(global)) return global;
  }
  return Gen.ScopedName(n);
}

void TupleUnpacking::StoreUnpackTarget(const std::string& n, const ValPtr& value, std::optional<DataType> type,
                                       const Expression* source) {
  // q keys every type table below, while the alias invalidation and the narrowing checks are given
  // the name as written.
  const std::string q = UnpackTargets(Gen).UnpackTargetName(n);
  Assignments(Gen).InvalidateAliasesForWrite(n);
  DataType t;
  std::optional<std::string> refusal;
  // Three cases pick t. A known local keeps its type and, if it was typed by its first value, the
  // new value is checked for narrowing. A known global keeps its type and is always checked. A new
  // name takes "type" when given, else the stepped type of the value, and is marked first-value
  // typed so that later stores into it take the first branch.
  if (const DataType* declared = Gen.State.VarTypes.find(q)) {
    t = *declared;
    // A local typed by its first value, as an assignment types it.
    if (!Gen.Facts().FirstValueTyped.empty() && Gen.Facts().FirstValueTyped.contains(q))
      refusal = GlobalStores(Gen).NarrowingLocalStore(n, t, value, source);
  } else if (const DataType* global = Gen.State.GlobalTypes.find(q)) {
    t = *global;
    refusal = GlobalStores(Gen).NarrowingGlobalStore(q, n, value, source);
  } else {
    t = type ? *type : Assignments(Gen).SteppedLocalType(n, InlineExpansion::FirstResultType(value), value, source);
    Gen.Facts().FirstValueTyped.insert(q);
  }
  if (refusal) throw Gen.UserError(*refusal);
  // A value whose type stayed unknown is stored as a byte.
  if (t == DataType::UNKNOWN) t = DataType::UINT8;
  // Globals stay out of VarTypes: an entry there would send the next store of q down the local
  // branch and past the global narrowing check.
  if (!Gen.State.GlobalTypes.contains(q)) Gen.State.VarTypes[q] = t;
  Gen.Emit(ir::Make<ir::Copy>(value, ValPtr(ir::Make<ir::Variable>(Gen.Sym(q), t))));
  // A target's value is known only at run time, even when the value stored
  // is a constant: a loop around the statement may store another.
  Branches(Gen).DropCtValue(q, std::nullopt);
  Gen.State.StringValues.erase(q);
  Gen.State.NoneValuedNames.erase(q);
}

void TupleUnpacking::VisitTupleUnpack(TupleUnpackStmt& u) {
  const std::size_t m = u.Names.size();
  // A tuple literal without a star tries the instance path first, which returns false when no
  // element calls a constructor, and then the plain path. A starred target list goes to the
  // starred path.
  if (auto* tuple = As<TupleExpr>(u.Value)) {
    if (u.StarIndex < 0) {
      if (EmitInstanceUnpack(u, tuple->Elements)) return;
      EmitPlainUnpack(u, tuple->Elements);
      return;
    }
    EmitStarredUnpack(u, tuple->Elements);
    return;
  }
  if (auto* call = As<CallExpr>(u.Value)) {
    if (u.StarIndex >= 0) throw Gen.UserError("Starred expressions not supported with inline multi-return.");
    // The expected count and the two result lists frame this one visit. They are cleared before it
    // so that an earlier expansion's results are not read as this call's, and the count is reset
    // to 0 after it.
    Gen.Inline().ExpectedTupleResults = static_cast<int>(m);
    Gen.Inline().LastInlineReturnNames.clear();
    Gen.Inline().LastInlineBoolResults.clear();
    Gen.VisitExpression(*call);
    Gen.Inline().ExpectedTupleResults = 0;
    const std::vector<std::string> sources = Gen.Inline().LastInlineReturnNames;
    // A value returned as True or False goes to a name that prints it so,
    // or it would print 1 or 0.
    const std::vector<bool> flags = std::move(Gen.Inline().LastInlineBoolResults);
    // Only the first min(flags, m) results are checked: for "ok, n = f()" with flags {true,
    // false}, only "ok" must be a name that prints True or False.
    for (std::size_t i = 0; i < flags.size() && i < m; ++i)
      if (flags[i] && !OutputTexts(Gen).IsBoolTarget(u.Names[i]))
        throw Gen.UserError("'" + u.Names[i] + "' is given True or False by this call and would print it as 1 " +
                            "or 0: a value is followed as a bool only when every return gives True, False, a " +
                            "comparison or a bool parameter there and the name is given nothing else; return " +
                            "such a value in each return, and keep the flag in a name of its own");
    // No return names means the call was not expanded inline. A callee that is not a plain name
    // falls through to the count check below, with 0 results.
    if (sources.empty())
      if (const auto* callee = As<VariableExpr>(call->Callee))
        throw Gen.UserError("'" + callee->Name + "' gives no " + std::to_string(m) +
                            " values to unpack: only an @inline function returns several values; mark it "
                            "@inline if it returns a tuple");
    if (sources.size() != m)
      throw Gen.UserError("Expected " + std::to_string(m) + " tuple results, got " + std::to_string(sources.size()));
    // Each target is typed by its own entry, else by the return variable's type, else as a byte,
    // and the return variable is read at that type. Passing t as "type" keeps a new target from
    // being typed by its value.
    for (std::size_t i = 0; i < m; ++i) {
      const std::string q = UnpackTargets(Gen).UnpackTargetName(u.Names[i]);
      const DataType* declared = Gen.State.VarTypes.find(q);
      const DataType* sourceType = Gen.State.VarTypes.find(sources[i]);
      const DataType t = declared != nullptr ? *declared : sourceType != nullptr ? *sourceType : DataType::UINT8;
      StoreUnpackTarget(u.Names[i], ir::Make<ir::Variable>(Gen.Sym(sources[i]), t), t);
    }
    return;
  }
  throw Gen.UserError("Tuple unpacking RHS must be a tuple literal or an inline function call returning a tuple.");
}

// Runs for every unstarred tuple literal, so the first loop refuses a name holding an instance
// even when no element constructs anything.
bool TupleUnpacking::EmitInstanceUnpack(TupleUnpackStmt& u, const ExpressionList& elements) {
  // A name holding an instance stands for its fields, which an unpacking
  // of values would not move.
  for (const Expression* element : elements)
    if (const auto* name = As<VariableExpr>(element))
      if (const std::optional<std::string> held = InstanceLookup(Gen).InstanceClassOfName(*name))
        throw Gen.UserError("a tuple assignment cannot take the instance '" + name->Name +
                            "' holds; give each name its own instance with an assignment of its own, as in " +
                            u.Names.front() + " = " + SlotLookup(Gen).WrittenClassName(*held) + "(...)");
  const std::string* cls = nullptr;
  std::string constructed;
  for (const Expression* element : elements) {
    const auto* call = As<CallExpr>(element);
    const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
    if (callee == nullptr) continue;
    if (std::string c = Gen.ResolveCallee(callee->Name); Gen.Program.HasConstructor(c)) {
      constructed = callee->Name;
      cls = &constructed;
      break;
    }
  }
  if (cls == nullptr) return false;
  // An instance is built where its target is: one assignment per target,
  // which evaluates the values in the same order while no value reads a
  // target an earlier one writes.
  bool separable = elements.size() == u.Names.size();
  for (std::size_t i = 0; separable && i < u.Names.size(); ++i)
    for (std::size_t j = i + 1; j < u.Names.size(); ++j) separable = separable && u.Names[i] != u.Names[j];
  for (std::size_t i = 1; separable && i < elements.size(); ++i)
    ForEachNestedExpression(elements[i], NodeKindSet::Family(NodeFamily::Expression), [&](const Expression* e) {
      const auto* name = As<VariableExpr>(e);
      for (std::size_t j = 0; name != nullptr && j < i; ++j) separable = separable && name->Name != u.Names[j];
    });
  if (!separable)
    throw Gen.UserError("a tuple assignment cannot build an instance of '" + *cls +
                        "' here; write one assignment per name, as in " + u.Names.front() + " = " + *cls + "(...)");
  for (std::size_t i = 0; i < elements.size(); ++i) Assignments(Gen).AssignToName(u.Names[i], *elements[i], u.Line);
  return true;
}

void TupleUnpacking::EmitPlainUnpack(TupleUnpackStmt& u, const ExpressionList& elements) {
  if (elements.size() != u.Names.size()) throw Gen.UserError("Tuple size mismatch");
  // Every value is taken before any target is written, so `a, b = b, a`
  // swaps.
  std::vector<ValPtr> values;
  values.reserve(elements.size());
  for (Expression* element : elements) {
    ValPtr v = Gen.VisitExpression(*element);
    // Only variables and temporaries are copied into fresh unpack names. For "a, b = b, a", b and
    // a are copied first, then a and b are written from the copies. Other values, such as
    // constants, are used as visited.
    if (ir::Is<ir::Variable>(v) || ir::Is<ir::Temporary>(v)) {
      const DataType t = Gen.GetValType(v);
      const std::string snapshot = Gen.Names.NewUnpackName();
      Gen.State.VarTypes[snapshot] = t;
      ValPtr copy = ir::Make<ir::Variable>(Gen.Sym(snapshot), t);
      Gen.Emit(ir::Make<ir::Copy>(v, copy));
      v = copy;
    }
    values.push_back(std::move(v));
  }
  for (std::size_t i = 0; i < values.size(); ++i) StoreUnpackTarget(u.Names[i], values[i], std::nullopt, elements[i]);
}

void TupleUnpacking::EmitStarredUnpack(TupleUnpackStmt& u, const ExpressionList& elements) {
  const std::size_t m = u.Names.size();
  const std::size_t n = elements.size();
  // The starred name may take no values: three targets need at least two values.
  if (n + 1 < m) throw Gen.UserError("Not enough values to unpack");
  const std::size_t s = static_cast<std::size_t>(u.StarIndex);
  // The star takes k values. For "first, *rest, last = 1, 2, 3, 4": m=3, n=4, s=1, k=2, so first
  // gets 1, rest__0 gets 2, rest__1 gets 3 and last gets 4. Targets before and after the star are
  // each stored as soon as their value is evaluated.
  const std::size_t k = n - (m - 1);
  std::size_t next = 0;
  for (std::size_t i = 0; i < s; ++i) {
    StoreUnpackTarget(u.Names[i], Gen.VisitExpression(*elements[next]), std::nullopt, elements[next]);
    ++next;
  }

  // The starred name becomes an array of k elements held as scalars, typed
  // to hold every one of its values.
  const std::string star = UnpackTargets(Gen).UnpackTargetName(u.Names[s]);
  std::vector<ValPtr> values;
  values.reserve(k);
  DataType elem = DataType::UNKNOWN;
  for (std::size_t j = 0; j < k; ++j) {
    values.push_back(Gen.VisitExpression(*elements[next++]));
    const DataType t = Gen.GetValType(values.back());
    // The element type widens with each value through IntegerResultType. With k=0 it stays UNKNOWN
    // and becomes UINT8 below.
    elem = elem == DataType::UNKNOWN ? t : IntegerResultType(elem, t, false, false);
  }
  if (elem == DataType::UNKNOWN) elem = DataType::UINT8;
  // Size and element type are recorded under the resolved star name. Its elements, star__0 to
  // star__k-1, bypass StoreUnpackTarget: each is typed elem and only its compile-time value is
  // dropped.
  Gen.State.ArraySizes[star] = static_cast<std::int32_t>(k);
  Gen.State.ArrayElemTypes[star] = elem;
  for (std::size_t j = 0; j < k; ++j) {
    const std::string name = star + "__" + std::to_string(j);
    Gen.State.VarTypes[name] = elem;
    Gen.Emit(ir::Make<ir::Copy>(values[j], ValPtr(ir::Make<ir::Variable>(Gen.Sym(name), elem))));
    Branches(Gen).DropCtValue(name, std::nullopt);
  }

  for (std::size_t i = s + 1; i < m; ++i) {
    StoreUnpackTarget(u.Names[i], Gen.VisitExpression(*elements[next]), std::nullopt, elements[next]);
    ++next;
  }
}

} // namespace tevko::irgen

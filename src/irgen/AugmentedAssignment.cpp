// Augmented assignment (`x += v`) and the `global` and `nonlocal`
// declarations.
#include "irgen/WideConstants.h"
#include "irgen/Generator.h"
#include "irgen/MadeNodes.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Access.h"
#include "irgen/Assignments.h"
#include "irgen/Branches.h"
#include "irgen/EvaluationOrder.h"
#include "irgen/AugmentedAssignment.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/MemberStores.h"
#include "irgen/PropertySetters.h"
#include "irgen/GlobalStores.h"
#include "irgen/IndexStores.h"
#include "irgen/OperatorMaps.h"
#include "irgen/ShiftCounts.h"
#include "irgen/SlotConstruction.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

// The plain operator an augmented operator's binary-dunder rewrite uses.
BinaryOp RewriteOperator(AugOp op) {
  switch (op) {
    case AugOp::Add: return BinaryOp::Add;
    case AugOp::Sub: return BinaryOp::Sub;
    case AugOp::Mul: return BinaryOp::Mul;
    case AugOp::Div: return BinaryOp::Div;
    case AugOp::FloorDiv: return BinaryOp::FloorDiv;
    case AugOp::Mod: return BinaryOp::Mod;
    case AugOp::BitAnd: return BinaryOp::BitAnd;
    case AugOp::BitOr: return BinaryOp::BitOr;
    case AugOp::BitXor: return BinaryOp::BitXor;
    case AugOp::LShift: return BinaryOp::LShift;
    case AugOp::RShift: return BinaryOp::RShift;
  }
  return BinaryOp::Add;
}

// The operator whose uint32 form EmitUnsignedWide lowers (//, %, >>); any
// other gives one it leaves alone.
BinaryOp WideOperator(AugOp op) {
  switch (op) {
    case AugOp::FloorDiv: return BinaryOp::FloorDiv;
    case AugOp::Mod: return BinaryOp::Mod;
    case AugOp::RShift: return BinaryOp::RShift;
    default: return BinaryOp::Add;
  }
}

} // namespace

void AugmentedAssignment::CheckAugDivisor(AugOp op, const ValPtr& target, const ValPtr& divisor) {
  if (op != AugOp::FloorDiv && op != AugOp::Mod) return;
  if (OperatorFacts(Gen).IsFloating(target) || OperatorFacts(Gen).IsFloating(divisor) ||
      Gen.GetValType(target) == DataType::FLOAT || Gen.GetValType(divisor) == DataType::FLOAT)
    return;
  const std::optional<std::int32_t> c =
      ir::Is<ir::MemoryAddress>(divisor) ? std::nullopt : ir::ConstantValue(*divisor);
  if (c && *c != 0) return;
  if (c && !Gen.InRuntimeRegion()) throw Gen.TypedError<common::ValueError>("integer division or modulo by zero");
  BinaryOperators(Gen).EmitZeroDivisorCheck(divisor);
}

bool AugmentedAssignment::GuardAugShiftCount(AugOp op, const ValPtr& count) {
  if (op != AugOp::LShift && op != AugOp::RShift) return false;
  if (Gen.GetValType(count) == DataType::FLOAT) return false;
  if (const std::optional<std::int32_t> c = ir::ConstantValue(*count)) {
    ShiftCounts(Gen).CheckConstantCount(*c);
    return false;
  }
  return ShiftCounts(Gen).GuardNegativeCount(count);
}

ValPtr AugmentedAssignment::EmitUpdate(AugOp op, const ValPtr& current, const ValPtr& v) {
  DataType t = Gen.GetValType(current);
  if (t == DataType::UNKNOWN) t = DataType::UINT8;
  CheckAugDivisor(op, current, v);
  const bool largeCount = GuardAugShiftCount(op, v);
  const ValPtr r = Gen.MakeTemp(t);
  // A uint32 element or field at or above 2**31 divides and shifts unsigned.
  if (!EmitUnsignedWide(Gen, WideOperator(op), current, v, r))
    Gen.Emit(ir::Make<ir::Binary>(MapAugOp(op), current, v, r));
  if (largeCount) ShiftCounts(Gen).FixLargeCount(MapAugOp(op), v, current, r);
  return r;
}

void AugmentedAssignment::VisitAugAssign(AugAssignStmt& s) {
  auto* name = As<VariableExpr>(s.Target);
  if (name != nullptr && SlotLookup(Gen).IsDeclaredConst(name->Name.Text()))
    throw Gen.UserError("cannot assign to constant '" + name->Name + "' (declared const)");
  if (name != nullptr && EmitInstanceAugAssign(s, *name)) return;

  if (auto* index = As<IndexExpr>(s.Target)) {
    if (const auto* object = As<VariableExpr>(index->Object);
        object && CompileTimeBindings(Gen).TryGetDictBinding(object->Name.Text()))
      throw Gen.UserError("'" + object->Name +
                      "' is a compile-time dict literal (read-only lookup table). For a mutable "
                      "dict use tevko.collections.FixedDict(capacity) -- fixed footprint, no heap.");
    // The index is evaluated once; the update stores where the read read.
    // A value that calls something runs after the read, as Python orders it.
    const bool callInValue = HoldsCall(s.Value);
    ValPtr v = callInValue ? nullptr : Gen.VisitExpression(*s.Value);
    const ValPtr i = EvaluationOrder(Gen).ReadBeforeCalls(Gen.VisitExpression(*index->Index), s.Value);
    const ValPtr cur = EvaluationOrder(Gen).ReadBeforeCalls(IndexStores(Gen).ReadElementForUpdate(*index, i), s.Value);
    if (callInValue) v = Gen.VisitExpression(*s.Value);
    const ValPtr r = EmitUpdate(s.Op, cur, v);
    IndexStores(Gen).EmitElementStore(*index, [&]() { return r; }, nullptr, s.Line, i);
    return;
  }
  auto* member = As<MemberAccessExpr>(s.Target);
  if (name == nullptr && member == nullptr) throw Gen.UserError("Invalid assignment target");
  // The target is read before a value that calls something runs.
  const bool callInValue = HoldsCall(s.Value);
  // `.value` is a register's or pointer's value, unless the object is an
  // instance, whose field may be named `value` as well as anything else.
  const bool instanceField = member != nullptr && AccessFacts(Gen).NamesInstance(*member->Object);
  if (member != nullptr && (member->Member != "value" || instanceField)) {
    // Read, update, and store through a setter or into the member.
    ValPtr v = callInValue ? nullptr : Gen.VisitExpression(*s.Value);
    const ValPtr cur = EvaluationOrder(Gen).ReadBeforeCalls(Access(Gen).VisitMemberAccess(*member), s.Value);
    if (callInValue) v = Gen.VisitExpression(*s.Value);
    const ValPtr r = EmitUpdate(s.Op, cur, v);
    if (PropertySetters(Gen).TryExpandPropertySetter(*member, [&]() { return r; })) return;
    auto* store = Gen.State.GeneratedNodes.Make<AssignStmt>();
    store->Target = s.Target;
    store->Line = s.Line;
    MemberStores(Gen).EmitMemberAssign(*store, *member, r);
    return;
  }
  if (name == nullptr) {
    // A register or pointer target is read before a value that calls
    // something runs: the value is lowered after the read.
    EmitValueAugAssign(s, *member, callInValue ? nullptr : Gen.VisitExpression(*s.Value));
    return;
  }
  ValPtr held;
  if (callInValue) held = EvaluationOrder(Gen).ReadBeforeCalls(Gen.ResolveName(*name), s.Value);
  // A compile-time uint32 at or above 2**31 divides and compares unsigned.
  const ValPtr v = TypedWide(Gen, *s.Value, Gen.VisitExpression(*s.Value));
  EmitNameAugAssign(s, *name, v, ir::Is<ir::Temporary>(held) ? held : nullptr);
}

bool AugmentedAssignment::EmitInstanceAugAssign(AugAssignStmt& s, VariableExpr& target) {
  // Most programs' augmented assignments meet no instance: no name is built
  // to ask an empty table.
  if (Gen.State.InstanceClass.empty()) return false;
  const std::string n(target.Name.Text());
  const std::string* cls = Gen.State.InstanceClass.find(Gen.ScopedName(n));
  if (cls == nullptr || cls->empty()) cls = Gen.State.InstanceClass.find(Gen.ModulePrefix() + n);
  if (cls == nullptr || cls->empty()) return false;
  const std::string k = *cls;

  const std::string_view inPlace = AugOpInPlaceDunder(s.Op);
  const std::string binary = AugOpBinaryDunder(s.Op);
  common::Arena& arena = Gen.State.GeneratedNodes;
  if (!inPlace.empty() && Gen.State.Functions.contains(k + "_" + std::string(inPlace))) {
    auto* call = MakeMethodCall(arena, Gen.Sym(n), Gen.Sym(inPlace), s.Line);
    call->Args.push_back(s.Value);
    Gen.VisitExpression(*call);
    return true;
  }
  if (!binary.empty() && Gen.State.Functions.contains(k + "_" + binary)) {
    auto* rewritten = arena.Make<BinaryExpr>(RewriteOperator(s.Op), s.Target, s.Value);
    rewritten->Line = s.Line;
    auto* assign = arena.Make<AssignStmt>();
    assign->Target = s.Target;
    assign->Value = rewritten;
    assign->Line = s.Line;
    Assignments(Gen).VisitAssign(*assign);
    return true;
  }
  throw Gen.UserError("'" + n + "' is a " + k + " instance: augmented assignment needs " + k + "." +
                  (inPlace.empty() ? std::string("an in-place dunder") : std::string(inPlace)) +
                  " (or the matching binary dunder) defined");
}

void AugmentedAssignment::EmitNameAugAssign(AugAssignStmt& s, VariableExpr& target, const ValPtr& v,
                                            const ValPtr& held) {
  const std::string n(target.Name.Text());
  const std::string scoped = Gen.ScopedName(n);
  const HashedName name(n);
  const HashedName hashedScoped(scoped);
  if (Gen.State.KnownAddresses.contains(name) || Gen.State.KnownAddresses.contains(hashedScoped))
    throw Gen.UserError("assigning to '" + n + "' rebinds the name and never writes the register; use " + n +
                    ".value = ... to write the whole register, or " + n + "[bit] = ... for one bit");
  // An augmented assignment never defines a module constant, not even at the
  // main program's top level.
  AssignmentFacts(Gen).RefuseSymbolStore(n, name, hashedScoped);

  ValPtr current = Gen.ResolveName(target);
  // The variable the statement writes: the global when the name is one,
  // else the local name.
  std::string own = scoped;
  // Python takes a name a function steps as the function's own, unbound
  // before the step; only a `global` declaration makes it the module's. (A
  // parameter of an expansion bound to the caller's global has a name of
  // its own.)
  if (const auto* variable = ir::As<ir::Variable>(current);
      variable != nullptr && !Gen.DeclaresGlobal(n) &&
      (!Gen.InlinePrefix().empty() || (Gen.FunctionName() != "main" && !Gen.FunctionName().empty())) &&
      Gen.State.GlobalTypes.contains(variable->Name) &&
      (variable->Name.Text() == n || variable->Name.Text() == Gen.ModulePrefix() + n)) {
    const std::string& function =
        Gen.InlinePrefix().empty() ? Gen.FunctionName() : Gen.Inline().InlineStack.back().FunctionName;
    throw common::NameError(GlobalStores::UndeclaredGlobalWrite(n, function),
                            s.Line >= 1 ? s.Line : Gen.LastLineMarker(), 1, 1);
  }
  if (const auto* variable = ir::As<ir::Variable>(current);
      variable != nullptr && Gen.State.GlobalTypes.contains(variable->Name) &&
      (Gen.DeclaresGlobal(n) || Gen.FunctionName() == "main" || Gen.FunctionName().empty()) &&
      Gen.InlinePrefix().empty())
    own = variable->Name;
  if (own != scoped) {
    if (auto refusal = GlobalStores(Gen).NarrowingGlobalStore(own, n, v, s.Value)) throw Gen.UserError(*refusal);
    if (s.Op == AugOp::Mul || s.Op == AugOp::LShift)
      if (auto refusal = GlobalStores(Gen).NarrowingGrowingStore(own, n, v, s.Op == AugOp::LShift)) throw Gen.UserError(*refusal);
  }

  const auto* currentVariable = ir::As<ir::Variable>(current);
  // The written name's text is looked up only where a table may hold it.
  const AliasTables& aliases = Gen.Aliases();
  const bool pinned =
      currentVariable != nullptr && !aliases.PinnedAliases.empty() && aliases.PinnedAliases.contains(aliases.Known(own));
  const bool aliased = currentVariable != nullptr && currentVariable->Name != own && !pinned &&
                       aliases.AliasMap.contains(aliases.Find(own));
  ValPtr d = current;
  if (ir::ConstantValue(*current).has_value() && !ir::Is<ir::MemoryAddress>(current)) {
    // The name held a compile-time value: its variable gets the value first.
    const DataType* known = Gen.State.VarTypes.find(own);
    const DataType type = known != nullptr ? *known : Gen.GetValType(current);
    Gen.State.VarTypes[own] = type;
    Branches(Gen).DropCtValue(own, std::nullopt);
    d = Gen.Operands.Variable(own, type);
    Gen.Emit(ir::Make<ir::Copy>(current, d));
  } else if (aliased) {
    // A write through an alias would change the alias's target: the name
    // takes its own copy of the value first.
    const DataType* known = Gen.State.VarTypes.find(own);
    const DataType type = known != nullptr ? *known : Gen.GetValType(current);
    Gen.State.VarTypes[own] = type;
    Assignments(Gen).InvalidateAliasesForWrite(n);
    d = Gen.Operands.Variable(own, type);
    Gen.Emit(ir::Make<ir::Copy>(current, d));
  } else if (!pinned) {
    Assignments(Gen).InvalidateAliasesForWrite(n);
  }
  if (const auto* written = ir::As<ir::Variable>(d)) Branches(Gen).DropCtValue(written->Name.Text(), std::nullopt);
  CheckAugDivisor(s.Op, d, v);
  // The step, then Python's value where the count reached 32 or more.
  const bool largeCount = GuardAugShiftCount(s.Op, v);
  EmitNameUpdate(s.Op, d, v, held);
  if (largeCount) ShiftCounts(Gen).FixLargeCount(MapAugOp(s.Op), v, d, d);
}

void AugmentedAssignment::EmitNameUpdate(AugOp op, const ValPtr& d, const ValPtr& v, const ValPtr& held) {
  if ((op == AugOp::FloorDiv || op == AugOp::Mod || op == AugOp::RShift) &&
      NeedsUnsignedWide(WideOperator(op), held ? held : d, v)) {
    const ValPtr r = Gen.MakeTemp(Gen.GetValType(d));
    EmitUnsignedWide(Gen, WideOperator(op), held ? held : d, v, r);
    Gen.Emit(ir::Make<ir::Copy>(r, d));
    return;
  }
  if (held) {
    const ValPtr r = Gen.MakeTemp(Gen.GetValType(d));
    Gen.Emit(ir::Make<ir::Binary>(MapAugOp(op), held, v, r));
    Gen.Emit(ir::Make<ir::Copy>(r, d));
    return;
  }
  Gen.Emit(ir::Make<ir::AugAssign>(MapAugOp(op), d, v));
}

void AugmentedAssignment::EmitValueAugAssign(AugAssignStmt& s, MemberAccessExpr& target, const ValPtr& given) {
  ValPtr p = Gen.VisitExpression(*target.Object);
  // The value, lowered here when the caller left it to run after the read.
  ValPtr v = given;
  auto value = [&]() {
    if (!v) v = Gen.VisitExpression(*s.Value);
    return v;
  };
  const ir::NameOfVal w = ir::NameOf(*p);
  if (w != nullptr) {
    if (const DataType* elem = Gen.State.PointerElemTypes.find(*w)) {
      const DataType e = *elem;
      ValPtr loaded = Gen.MakeTemp(e);
      Gen.Emit(ir::Make<ir::LoadIndirect>(p, loaded, e));
      CheckAugDivisor(s.Op, loaded, value());
      const bool largeCount = GuardAugShiftCount(s.Op, v);
      ValPtr updated = Gen.MakeTemp(e);
      // A uint32 at or above 2**31 behind the pointer divides and shifts
      // unsigned, as a name's does.
      if (!EmitUnsignedWide(Gen, WideOperator(s.Op), loaded, v, updated))
        Gen.Emit(ir::Make<ir::Binary>(MapAugOp(s.Op), loaded, v, updated));
      if (largeCount) ShiftCounts(Gen).FixLargeCount(MapAugOp(s.Op), v, loaded, updated);
      Gen.Emit(ir::Make<ir::StoreIndirect>(updated, p, e));
      return;
    }
    if (const std::int32_t* address = Gen.State.KnownAddresses.find(*w)) {
      const DataType* t = Gen.State.VarTypes.find(*w);
      p = ir::Make<ir::MemoryAddress>(*address, t != nullptr ? *t : DataType::UINT8);
    }
  }
  if (const auto* memory = ir::As<ir::MemoryAddress>(p)) {
    const DataType t = memory->Type;
    ValPtr current = p;
    // A uint32 register divides and shifts unsigned: its value is read into
    // a temporary, which the unsigned form takes.
    const bool wide = t == DataType::UINT32 && WideOperator(s.Op) != BinaryOp::Add;
    if (!v || wide) {
      current = Gen.MakeTemp(t);
      Gen.Emit(ir::Make<ir::Copy>(p, current));
    }
    CheckAugDivisor(s.Op, current, value());
    const bool largeCount = GuardAugShiftCount(s.Op, v);
    ValPtr r = Gen.MakeTemp(t);
    if (!EmitUnsignedWide(Gen, WideOperator(s.Op), current, v, r))
      Gen.Emit(ir::Make<ir::Binary>(MapAugOp(s.Op), current, v, r));
    if (largeCount) ShiftCounts(Gen).FixLargeCount(MapAugOp(s.Op), v, current, r);
    Gen.Emit(ir::Make<ir::Copy>(r, ValPtr(ir::Make<ir::MemoryAddress>(memory->Address, t))));
    return;
  }
  throw Gen.UserError("augmented assignment to .value requires a pointer or register target");
}

void AugmentedAssignment::VisitGlobal(GlobalStmt& g) {
  for (const std::string& name : g.Names) Gen.DeclareGlobal(name);
}

void AugmentedAssignment::VisitNonlocal(NonlocalStmt& nl) {
  // Only an inline expansion has an enclosing function's locals to reach.
  if (Gen.InlinePrefix().empty()) return;
  for (const std::string& name : nl.Names) {
    const std::string key = Gen.InlinePrefix() + name;
    Assignments(Gen).RecordAlias(key, Naming::LocalName(Gen.FunctionName(), name));
    Gen.Aliases().PinnedAliases.insert(Gen.Sym(key));
  }
}

} // namespace tevko::irgen

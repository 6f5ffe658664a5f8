// Assignment dispatch and stores into plain names: the special forms tried
// before a value is evaluated, the destination and type of a store, and the
// compile-time knowledge a store makes or drops (aliases, constants, texts).
#include <cctype>
#include <charconv>

#include "common/Logger.h"
#include "frontend/NodeChildren.h"
#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/CopiedText.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Access.h"
#include "irgen/Assignments.h"
#include "irgen/WideConstants.h"
#include "irgen/Branches.h"
#include "irgen/Declarations.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/ConstructorTargets.h"
#include "irgen/MemberStores.h"
#include "irgen/PropertySetters.h"
#include "irgen/Comprehensions.h"
#include "irgen/GlobalStores.h"
#include "irgen/IndexStores.h"
#include "irgen/InstanceLookup.h"
#include "irgen/OutputStreams.h"
#include "irgen/ScopedNameText.h"
#include "irgen/SlotConstruction.h"
#include "irgen/SteppedNames.h"
#include "irgen/TypeTables.h"
#include "irgen/ValueRanges.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

std::string_view DunderOfAssignOperator(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "__add__";
    case BinaryOp::Sub: return "__sub__";
    case BinaryOp::Mul: return "__mul__";
    case BinaryOp::FloorDiv: return "__floordiv__";
    case BinaryOp::Mod: return "__mod__";
    case BinaryOp::BitAnd: return "__and__";
    case BinaryOp::BitOr: return "__or__";
    case BinaryOp::BitXor: return "__xor__";
    case BinaryOp::LShift: return "__lshift__";
    case BinaryOp::RShift: return "__rshift__";
    default: return "";
  }
}

// Forgets what the written name aliased and the aliases of it, given its
// inline-prefixed and function-local forms where they exist.
void ForgetAliasesOfWrite(AliasTables& state, const HashedName* inlineName, const HashedName* local,
                          const HashedName& name) {
  if (state.AliasMap.empty() && state.AliasSources.empty()) return;
  // Each name is looked up once; one the compilation never interned has no
  // entry to forget.
  auto forget = [&](const HashedName& key) {
    const ir::Symbol symbol = state.Known(key);
    if (symbol.IsSet() && !state.PinnedAliases.contains(symbol)) state.AliasMap.erase(symbol);
    return symbol;
  };
  const ir::Symbol inlined = inlineName != nullptr ? forget(*inlineName) : ir::Symbol();
  const ir::Symbol localSymbol = local != nullptr ? forget(*local) : ir::Symbol();
  const ir::Symbol own = forget(name);
  if (state.AliasSources.empty()) return;
  const ir::Symbol q = inlineName != nullptr ? inlined : local != nullptr ? localSymbol : own;
  if (!q.IsSet()) return;
  auto [first, last] = state.AliasSources.equal_range(q);
  if (first == last) return;
  // The entries go: their names move out first.
  std::vector<ir::Symbol> sources;
  for (auto it = first; it != last; ++it) sources.push_back(it->second);
  state.AliasSources.erase(first, last);
  for (const ir::Symbol from : sources) {
    const ir::Symbol* target = state.AliasMap.find(from);
    if (target == nullptr || *target != q) continue;
    if (state.PinnedAliases.contains(from)) {
      state.AliasSources.emplace(q, from);
      continue;
    }
    state.AliasMap.erase(from);
  }
}

// The type a cast call names (`uint16(...)`); none for any other expression.
std::optional<DataType> CastTier(const Expression& e) {
  const auto* call = As<CallExpr>(&e);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  return callee != nullptr ? TypeTierOf(callee->Name) : std::nullopt;
}

} // namespace

// A module variable without an annotation has the smallest type its
// constants need; a store of a value that type cannot hold would cut it
// silently, so it is refused with the annotation to write instead. The
// result of arithmetic is typed wide enough for any carry; the operands
// decide: a constant or a name of a wider type. Arithmetic that only
// overflows wraps at the width, as for an annotated variable.
std::optional<DataType> GlobalStores::DeclaredNameType(const std::string& name) const {
  const std::string qualified = Gen.ModulePrefix() + name;
  const DataType* global = Gen.State.GlobalTypes.find(qualified);
  if (global != nullptr && (Gen.DeclaresGlobal(name) || Gen.FunctionName() == "main")) return *global;
  // A module constant is its value, though the top-level code copies it too.
  if (const SymbolInfo* symbol = Gen.State.Symbols.find(qualified); symbol != nullptr && !symbol->IsAddress)
    return ConstantValType(symbol->Value);
  if (const std::optional<DataType> t = AssignmentFacts(Gen).LookupDeclaredType(name)) return t;
  if (global != nullptr) return *global;
  return std::nullopt;
}

std::string GlobalStores::UndeclaredGlobalWrite(std::string_view name, std::string_view function) {
  const std::string n(name);
  return "'" + n + "' is a module-level global; to assign it inside '" + std::string(function) + "' add a 'global " +
         n + "' declaration, or rename the variable if a local was intended";
}

std::optional<std::string> GlobalStores::NarrowingGlobalStore(const std::string& global, const std::string& shown,
                                                              const ValPtr& v, const Expression* source) const {
  const ProgramState& state = Gen.State;
  if (!state.UnannotatedGlobals.contains(global)) return std::nullopt;
  const DataType* held = state.GlobalTypes.find(global);
  if (held == nullptr) return std::nullopt;
  const std::optional<DataType> needed = WiderTypeNeeded(*held, v, source);
  if (!needed) return std::nullopt;
  return "module variable '" + shown + "' is " + ir::SourceTypeName(*held) +
         " (the smallest type that holds the constants assigned to it) and cannot hold every value stored "
         "here; annotate it, as in " + shown + ": " + ir::SourceTypeName(*needed) + " = 0";
}

std::optional<std::string> GlobalStores::NarrowingGrowingStore(const std::string& global, const std::string& shown,
                                                               const ValPtr& by, bool shift) const {
  const ProgramState& state = Gen.State;
  if (!state.UnannotatedGlobals.contains(global)) return std::nullopt;
  const DataType* held = state.GlobalTypes.find(global);
  if (held == nullptr || !ir::DataTypeExtensions::IsInteger(*held) || *held == DataType::INT32 ||
      *held == DataType::UINT32)
    return std::nullopt;
  // Multiplying by 1 or shifting by 0 keeps the value.
  if (const auto c = ir::ConstantValue(*by); c && (*c == 0 || (*c == 1 && !shift))) return std::nullopt;
  const DataType needed = *held == DataType::UINT8   ? DataType::UINT16
                          : *held == DataType::INT8  ? DataType::INT16
                          : DataType::INT32;
  return "module variable '" + shown + "' is " + ir::SourceTypeName(*held) +
         " (the smallest type that holds the constants assigned to it) and cannot hold every value stored "
         "here; annotate it, as in " + shown + ": " + ir::SourceTypeName(needed) + " = 0";
}

std::optional<std::string> GlobalStores::NarrowingLocalStore(const std::string& shown, DataType held, const ValPtr& v,
                                                             const Expression* source) const {
  const std::optional<DataType> needed = WiderTypeNeeded(held, v, source);
  if (!needed) return std::nullopt;
  return "'" + shown + "' is " + ir::SourceTypeName(held) +
         " (the type of the first value stored in it) and cannot hold every value stored here; annotate it "
         "where it is first given a value, as in " + shown + ": " + ir::SourceTypeName(*needed) + " = ...";
}

std::optional<DataType> GlobalStores::WiderTypeNeeded(DataType held, const ValPtr& v, const Expression* source) const {
  if (!ir::DataTypeExtensions::IsInteger(held)) return std::nullopt;
  // A float stored into an integer lost its fraction (a = 0.35 printed 0).
  if (ir::Is<ir::FloatConstant>(v) || ir::TypeOf(*v) == DataType::FLOAT) return DataType::FLOAT;
  const ValueRange holds = RangeOfType(held);
  auto wider = [&](DataType needed) -> std::optional<DataType> {
    return ir::DataTypeExtensions::GetPromotedType(held, needed);
  };
  if (const auto c = ir::ConstantValue(*v)) {
    // A literal of 2^31 and above is held as its 32-bit pattern.
    const RangeInt value = Is<IntegerLiteral>(source) ? RangeInt{static_cast<std::uint32_t>(*c)} : RangeInt{*c};
    if (ValueRange{value, value}.Within(holds)) return std::nullopt;
    return wider(ConstantValType(*c));
  }
  if (!ir::Is<ir::Temporary>(v) && !ir::Is<ir::Variable>(v)) return std::nullopt;
  const DataType type = ir::TypeOf(*v);
  if (!ir::DataTypeExtensions::IsInteger(type) || RangeOfType(type).Within(holds)) return std::nullopt;
  // Arithmetic is judged by its operands (a snapshot of it too, which a
  // tuple assignment takes before it stores).
  if (source == nullptr || (!Is<BinaryExpr>(source) && !Is<UnaryExpr>(source))) return wider(type);
  // A negated or inverted number is below zero whenever the number is not:
  // an unsigned name cannot hold it (`d = -d` made 1 into 255).
  if (const auto* u = As<UnaryExpr>(source);
      u != nullptr && (u->Op == UnaryOp::Negate || u->Op == UnaryOp::BitNot) && !ir::DataTypeExtensions::IsSigned(held))
    return wider(held == DataType::UINT8 ? DataType::INT16 : DataType::INT32);
  // The operands of the arithmetic, walked with a stack of their own.
  std::vector<const Expression*> pending{source};
  while (!pending.empty()) {
    const Expression* e = pending.back();
    pending.pop_back();
    if (const auto* b = As<BinaryExpr>(e)) {
      // A masked or reduced value is below its literal: `(x << 1) & 0xFF`
      // fits what 0xFF fits.
      if (b->Op == BinaryOp::BitAnd || b->Op == BinaryOp::Mod)
        if (const auto* literal = As<IntegerLiteral>(b->Op == BinaryOp::BitAnd && !Is<IntegerLiteral>(b->Right) ? b->Left : b->Right);
            literal != nullptr && literal->Value >= 0 && ValueRange{0, static_cast<std::int32_t>(literal->Value)}.Within(holds))
          continue;
      // A product or a left shift outgrows its operands (value * 10 + d
      // made 1234 into 210): the value's own type decides.
      if (b->Op == BinaryOp::Mul || b->Op == BinaryOp::LShift || b->Op == BinaryOp::Pow) return wider(type);
      pending.push_back(b->Left);
      pending.push_back(b->Right);
    } else if (const auto* u = As<UnaryExpr>(e)) {
      pending.push_back(u->Operand);
    } else if (const auto* literal = As<IntegerLiteral>(e)) {
      const auto value = static_cast<std::uint32_t>(literal->Value);
      if (!ValueRange{value, value}.Within(holds)) return wider(ConstantValType(literal->Value));
    } else if (const auto* name = As<VariableExpr>(e)) {
      const std::optional<DataType> t = DeclaredNameType(std::string(name->Name.Text()));
      if (t && ir::DataTypeExtensions::IsInteger(*t) && !RangeOfType(*t).Within(holds)) return wider(*t);
    }
  }
  return std::nullopt;
}

VariableExpr& Assignments::AssignToName(const std::string& name, Expression& value, std::int32_t line) {
  auto* target = Gen.State.GeneratedNodes.Make<VariableExpr>(Gen.Sym(name));
  target->Line = line;
  auto* store = Gen.State.GeneratedNodes.Make<AssignStmt>();
  store->Line = line;
  store->Target = target;
  store->Value = &value;
  VisitAssign(*store);
  return *target;
}

void Assignments::VisitAssign(AssignStmt& s) {
  auto* name = As<VariableExpr>(s.Target);
  auto* index = As<IndexExpr>(s.Target);
  auto* member = As<MemberAccessExpr>(s.Target);

  if (name != nullptr && SlotLookup(Gen).IsDeclaredConst(name->Name.Text()))
    throw Gen.UserError("cannot assign to constant '" + name->Name + "' (declared const)");
  // String buffers built from f-strings and joins; a folded f-string is a
  // plain value below.
  if (name != nullptr &&
      (OutputStreams(Gen).TryExpandFStringValue(name->Name.Text(), *s.Value) ||
       OutputStreams(Gen).TryEmitJoinAssign(name->Name.Text(), *s.Value)))
    return;
  if (name != nullptr && (Is<DictExpr>(s.Value) || Is<SetExpr>(s.Value))) {
    RegisterDictSetBinding(std::string(name->Name.Text()), *s.Value);
    return;
  }
  if (name != nullptr) {
    if (const auto* call = As<CallExpr>(s.Value)) {
      const auto* callee = As<VariableExpr>(call->Callee);
      if (callee != nullptr && callee->Name == "bytearray") {
        // A byte buffer, declared as `name: bytearray = bytearray(...)` is.
        auto* decl = Gen.State.GeneratedNodes.Make<VarDecl>();
        decl->Line = s.Line;
        decl->Name = name->Name;
        decl->TypeName = decl->Name.Table()->Intern("bytearray");
        decl->Init = s.Value;
        // At top level it declares the module's buffer, as the statement does.
        if (IsMainTopLevelStatement(s)) Gen.State.MainTopLevel.insert(decl);
        Declarations(Gen).VisitVarDecl(*decl);
        return;
      }
    }
  }
  // A constructed instance of a class passed by reference is built flattened
  // and then moved into its slot.
  std::string materializeName, materializeClass;
  if (name != nullptr) {
    if (const auto* call = As<CallExpr>(s.Value)) {
      if (const auto* callee = As<VariableExpr>(call->Callee)) {
        const std::string c = Gen.ResolveCallee(callee->Name);
        if (const ClassInfo* info = Gen.State.Classes.find(c); info != nullptr && info->ByRefSelf) {
          materializeName = name->Name;
          materializeClass = c;
        }
      }
    }
  }
  if (index != nullptr) {
    if (const auto* object = As<VariableExpr>(index->Object);
        object && CompileTimeBindings(Gen).TryGetDictBinding(object->Name.Text()))
      throw Gen.UserError("'" + object->Name +
                      "' is a compile-time dict literal (read-only lookup table). For a mutable "
                      "dict use tevko.collections.FixedDict(capacity) -- fixed footprint, no heap.");
    if (SlotConstruction(Gen).TryEmitSlotAssign(s)) return;
    IndexStores(Gen).EmitIndexAssign(s, *index);
    return;
  }
  if (name != nullptr) {
    if (SlotConstruction(Gen).TryEmitSlotAssign(s)) return;
    if (auto* slice = As<IndexExpr>(s.Value); slice && Is<SliceExpr>(slice->Index)) {
      auto* source = As<VariableExpr>(slice->Object);
      if (source != nullptr &&
          IndexStores(Gen).TryEmitInferredSliceArray(*name, *source, *Cast<SliceExpr>(slice->Index)))
        return;
      throw Gen.UserError("a slice can only be taken of a named fixed-size array here, as in ys = xs[1:3] with "
                      "xs: uint8[4]");
    }
  }

  if (name != nullptr) {
    // Before a constructor builds into the name's fields, which another name
    // may still stand for.
    const auto* same = As<VariableExpr>(s.Value);
    if (same == nullptr || same->Name != name->Name) {
      const ScopedNameText scoped(Gen.InlinePrefix(), Gen.FunctionName(), name->Name);
      RefuseRebindOfSharedInstance(name->Name.Text(), scoped.View());
      if (!Gen.FunctionName().empty() && Gen.InlinePrefix().empty())
        RefuseRebindOfSharedInstance(name->Name.Text(), name->Name.Text());
      ForgetInstanceAliasBeforeConstruction(*name, *s.Value);
    }
    ConstructorTargets(Gen).EmitConstructorTargetSetup(s, *name);
  }

  // The result of an operator method that returns a constructed instance
  // makes the target an instance of the operand's class.
  if (name != nullptr && Gen.Inline().PendingConstructTarget.empty()) {
    if (const auto* binary = As<BinaryExpr>(s.Value)) {
      const auto* left = As<VariableExpr>(binary->Left);
      const std::string_view dunder = DunderOfAssignOperator(binary->Op);
      const std::optional<NamedInstance> instance =
          left != nullptr && !dunder.empty() ? BinaryOperators(Gen).InstanceNamed(*left) : std::nullopt;
      // An unnamed instance on the left (a call, a field) is built into a
      // hidden local first, to which the method applies the same way.
      const std::optional<std::string> unnamed =
          left == nullptr && !dunder.empty() ? BinaryOperators(Gen).StaticClassOf(*binary->Left) : std::nullopt;
      const std::string* cls = instance ? &instance->Class : unnamed ? &*unnamed : nullptr;
      const FunctionInfo* method =
          cls != nullptr && !dunder.empty() ? Gen.State.Functions.find(Gen.Program.OperatorMethodKey(*cls, dunder)) : nullptr;
      if (method != nullptr && method->Definition != nullptr && method->Definition->Body != nullptr) {
        bool constructs = false;
        for (const Statement* stmt : method->Definition->Body->Statements) {
          const auto* ret = As<ReturnStmt>(stmt);
          const auto* call = ret != nullptr ? As<CallExpr>(ret->Value) : nullptr;
          const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
          if (callee != nullptr && Gen.State.Functions.contains(Gen.ResolveCallee(callee->Name) + "___init__"))
            constructs = true;
        }
        if (constructs) {
          std::string key = Gen.ScopedName(name->Name);
          if (Gen.InlinePrefix().empty() && !Gen.FunctionName().empty() &&
              Gen.State.GlobalTypes.contains(Gen.ModulePrefix() + name->Name))
            key = Gen.ModulePrefix() + name->Name;
          Gen.State.InstanceClass[key] = *cls;
          Gen.Inline().PendingConstructTarget = key;
          Gen.State.FlattenedInstances.insert(key);
          if (const ClassInfo* info = Gen.State.Classes.find(*cls); info != nullptr && info->ByRefSelf) {
            materializeName = name->Name;
            materializeClass = *cls;
          }
        }
      }
    }
  }

  if (member != nullptr) {
    // A constructor call builds its object directly in the field.
    if (const auto* call = As<CallExpr>(s.Value)) {
      const auto* callee = As<VariableExpr>(call->Callee);
      const std::string c = callee != nullptr ? Gen.ResolveCallee(callee->Name) : std::string();
      if (Gen.Program.HasConstructor(c)) {
        const ValPtr o = Gen.VisitExpression(*member->Object);
        if (const ir::NameOfVal r = ir::NameOf(*o);
            r != nullptr && (ir::Is<ir::Variable>(o) || ir::Is<ir::Temporary>(o))) {
          const std::string key = Naming::FieldName(Gen.WalkAliases(*r).View(), member->Member);
          if (const auto* owner = As<VariableExpr>(member->Object)) {
            // The top-level code's names are the program's globals.
            const std::string head = !Gen.InlinePrefix().empty()                       ? Gen.InlinePrefix()
                                     : Gen.FunctionName().empty() || IsMainTopLevelStatement(s) ? std::string()
                                                                                         : Gen.FunctionName() + ".";
            RefuseRebindOfSharedInstance(owner->Name + "." + member->Member, key, head);
          }
          Gen.State.InstanceClass[key] = c;
          Gen.Inline().PendingConstructTarget = key;
          Gen.State.FlattenedInstances.insert(key);
        }
      }
    }
    if ((!Gen.State.PropertySetters.empty() || !Gen.State.PropertyGetters.empty()) &&
        PropertySetters(Gen).EmitPropertySetterAssign(s, *member))
      return;
  }

  if (name != nullptr && Is<LambdaExpr>(s.Value)) {
    Gen.Facts().LastLambdaName.clear();
    Gen.VisitLambdaExpr(*Cast<LambdaExpr>(s.Value));
    if (!Gen.Facts().LastLambdaName.empty()) {
      const std::string scoped = Gen.ScopedName(name->Name);
      // Which lambda a call expands is decided while compiling: a second
      // one bound under a branch or loop decided at run time cannot be.
      if ((Gen.Nesting().GuardDepth > 0 || Gen.InRuntimeRegion()) && Gen.State.LambdaBindings.contains(scoped))
        throw Gen.UserError("'" + name->Name + "' is given another lambda under a branch or loop decided at "
                            "run time, and which lambda a call expands is fixed when the program is compiled; define "
                            "the functions with def and hold the one chosen in a Callable, as in " +
                            name->Name + ": Callable = first_fn");
      Gen.State.LambdaBindings[scoped] = Gen.Facts().LastLambdaName;
    }
    Gen.Facts().LastLambdaName.clear();
    return;
  }
  if (name != nullptr && (Is<ListExpr>(s.Value) || Is<ListCompExpr>(s.Value)) &&
      Comprehensions(Gen).TryEmitCtListAssign(s, *name))
    return;

  ValPtr v = Gen.VisitExpression(*s.Value);
  if (name != nullptr) {
    EmitScalarVarAssign(s, *name, v);
    if (!materializeName.empty())
      ConstructorTargets(Gen).MaterializeSlotFromFlattened(materializeName, materializeClass);
    return;
  }
  if (member != nullptr) {
    MemberStores(Gen).EmitMemberAssign(s, *member, v);
    return;
  }
  if (const auto* deref = As<UnaryExpr>(s.Target); deref && deref->Op == UnaryOp::Deref) {
    ValPtr pointer = Gen.VisitExpression(*deref->Operand);
    Gen.Emit(ir::Make<ir::StoreIndirect>(v, pointer, Gen.RuntimePtrElem(pointer)));
    return;
  }
  throw Gen.UserError("Invalid assignment target");
}

bool Assignments::IsMainTopLevelStatement(const Statement& s) {
  // An imported module's code, lowered in main under the module's prefix,
  // is top-level code too.
  if (Gen.State.MainProgram == nullptr || Gen.FunctionName() != "main" || !Gen.InlinePrefix().empty()) return false;
  if (!Gen.State.MainTopLevelIndexed) {
    for (const Statement* stmt : Gen.State.MainProgram->Statements) Gen.State.MainTopLevel.insert(stmt);
    for (const auto& [block, module] : Gen.State.ModuleCodeBlocks)
      for (const Statement* stmt : Cast<Block>(block)->Statements) Gen.State.MainTopLevel.insert(stmt);
    Gen.State.MainTopLevelIndexed = true;
  }
  return Gen.State.MainTopLevel.count(&s) != 0;
}

// `name` and `scoped` come hashed from the caller, which asked other tables
// about them already.
void AssignmentFacts::RefuseSymbolStore(const std::string& n, const HashedName& name, const HashedName& scoped) const {
  const SymbolInfo* symbol = Gen.State.Symbols.find(name);
  if (symbol == nullptr && !Gen.State.VarTypes.contains(scoped) && !Gen.State.GlobalTypes.contains(name) &&
      (Gen.ModulePrefix().empty() || !Gen.State.GlobalTypes.contains(Gen.ModulePrefix() + n))) {
    // One buffer serves every module's qualified name.
    std::string qualified;
    for (const auto& [module, scope] : Gen.State.ModuleScopes) {
      (void)scope;
      qualified.clear();
      Naming::AppendModulePrefix(qualified, module);
      qualified.append(n);
      if ((symbol = Gen.State.Symbols.find(qualified)) != nullptr) break;
    }
  }
  if (symbol == nullptr) return;
  if (symbol->IsAddress)
    throw Gen.UserError("assigning to '" + n + "' rebinds the name and never writes the register; use " + n +
                    ".value = ... to write the whole register, or " + n + "[bit] = ... for one bit");
  throw Gen.UserError("cannot assign to constant '" + n + "' (declared const)");
}

void Assignments::EmitScalarVarAssign(AssignStmt& s, VariableExpr& target, const ValPtr& v) {
  const std::string n(target.Name.Text());
  // The scoped name (Gen.ScopedName's), built on the stack and hashed once for
  // the tables it is asked about.
  const ScopedNameText scopedText(Gen.InlinePrefix(), Gen.FunctionName(), n);
  const HashedName scoped(scopedText.View());
  const HashedName name(n);
  if (Gen.State.KnownAddresses.contains(name) || Gen.State.KnownAddresses.contains(scoped))
    throw Gen.UserError("assigning to '" + n + "' rebinds the name and never writes the register; use " + n +
                    ".value = ... to write the whole register, or " + n + "[bit] = ... for one bit");
  if (!Gen.FunctionName().empty() && !IsMainTopLevelStatement(s))
    AssignmentFacts(Gen).RefuseSymbolStore(n, name, scoped);

  // The write ends the name's aliases (InvalidateAliasesForWrite's work),
  // with the names hashed above: only a name written in an expansion needs
  // its function-local form as well.
  const bool inFunction = !Gen.FunctionName().empty();
  const bool inlining = !Gen.InlinePrefix().empty();
  // The instance the value stands for, read before the write forgets the
  // aliases of the name (a call's result built into the name is one).
  const ir::NameOfVal source = ir::NameOf(*v);
  std::string owner = source != nullptr && !Gen.State.FlattenedInstances.empty()
                          ? CopiedText(InstanceNames(Gen).ChaseBeforeTemporary(*source))
                          : std::string();
  if (inlining && inFunction) {
    const ScopedNameText localText(Gen.FunctionName(), true, n);
    const HashedName local(localText.View());
    ForgetAliasesOfWrite(Gen.Aliases(), &scoped, &local, name);
  } else if (inlining) {
    ForgetAliasesOfWrite(Gen.Aliases(), &scoped, nullptr, name);
  } else {
    ForgetAliasesOfWrite(Gen.Aliases(), nullptr, inFunction ? &scoped : nullptr, name);
  }

  ValPtr d;
  // The module global the name would be; in the main program, the name.
  std::string prefixedText;
  if (!Gen.ModulePrefix().empty()) prefixedText.append(Gen.ModulePrefix()).append(n);
  const std::string& g = Gen.ModulePrefix().empty() ? n : prefixedText;
  if (!inFunction || Gen.DeclaresGlobal(name) || !Gen.InlinePrefix().empty()) {
    // In an expansion, a name no `global` declares is the expanded function's local.
    d = inFunction && !Gen.DeclaresGlobal(name) ? Gen.ResolveNameAs(n, NameBinding::Local)
                                                        : Gen.ResolveNameText(n);
    if (const auto* global = ir::As<ir::Variable>(d); global != nullptr && Gen.DeclaresGlobal(name))
      if (auto refusal = GlobalStores(Gen).NarrowingGlobalStore(std::string(global->Name.Text()), n, v, s.Value))
        throw Gen.UserError(*refusal);
    // A local of the expansion met for the first time is typed by its first
    // value, as the function's own local would be.
    if (const auto* local = ir::As<ir::Variable>(d);
        local != nullptr && inlining && inFunction && !Gen.DeclaresGlobal(name) && local->Name == scoped.Text &&
        !Gen.State.VarTypes.contains(scoped)) {
      const DataType type = FirstValueType(s, v, n);
      Gen.State.VarTypes[scoped] = type;
      Gen.Facts().FirstValueTyped.insert(std::string(scoped.Text));
      d = Gen.Operands.Variable(scoped, type);
    } else if (const auto* held = ir::As<ir::Variable>(d);
               held != nullptr && !Gen.Facts().FirstValueTyped.empty() && Gen.Facts().FirstValueTyped.contains(held->Name)) {
      if (auto refusal = GlobalStores(Gen).NarrowingLocalStore(n, held->Type, v, s.Value)) throw Gen.UserError(*refusal);
    }
    if (!ir::Is<ir::Variable>(d)) {
      // The name stood for a compile-time value (an inline parameter bound
      // to a constant): the store writes its variable and the value goes.
      const std::string key = !Gen.InlinePrefix().empty() ? std::string(scoped.Text) : n;
      const DataType* known = Gen.State.VarTypes.find(key);
      const DataType type = known != nullptr ? *known : Gen.GetValType(d);
      Gen.State.VarTypes[key] = type;
      Branches(Gen).DropCtValue(key, std::nullopt);
      d = Gen.Operands.Variable(key, type);
    }
  } else if (Gen.State.GlobalTypes.contains(Gen.ModulePrefix().empty() ? name : HashedName(g)) &&
             (Gen.FunctionName() == "main" || !Gen.State.VarTypes.contains(scoped))) {
    // Outside main, a parameter or an annotated local is the function's own
    // name, whatever the module calls the same.
    if (Gen.FunctionName() != "main") {
      const std::int32_t line = s.Line >= 1 ? s.Line : Gen.LastLineMarker();
      throw common::NameError(GlobalStores::UndeclaredGlobalWrite(n, Gen.FunctionName()), line, 1, 1);
    }
    if (Gen.State.UntypedGlobals.erase(g)) {
      DataType candidate = Gen.State.GlobalTypes.at(g);
      if (ir::Is<ir::FloatConstant>(v))
        candidate = DataType::FLOAT;
      else if (ir::Is<ir::Temporary>(v) || ir::Is<ir::Variable>(v) || ir::Is<ir::MemoryAddress>(v))
        candidate = ir::TypeOf(*v);
      else if (const std::optional<DataType> tier = ir::Is<ir::Constant>(v) ? CastTier(*s.Value) : std::nullopt) {
        // A cast the scan did not fold (`s = uint16(G)` with G 256) was cut
        // to the type of the constants it did.
        const std::int32_t value = ir::As<ir::Constant>(v)->Value;
        if (!ValueRange{value, value}.Within(RangeOfType(candidate))) candidate = *tier;
      } else if (ir::Is<ir::Constant>(v) && Is<CallExpr>(s.Value) &&
               Gen.Inline().LastInlineReturnType != DataType::UNKNOWN)
        candidate = Gen.Inline().LastInlineReturnType;
      if (Gen.State.UnboundedGlobals.contains(g) && WidensToInt32(candidate, v, s.Value)) candidate = DataType::INT32;
      const DataType held = Gen.State.GlobalTypes.at(g);
      if (ir::DataTypeExtensions::SizeOf(candidate) > ir::DataTypeExtensions::SizeOf(held))
        Gen.State.GlobalTypes[g] = candidate;
      else if (ir::DataTypeExtensions::IsInteger(candidate) && ir::DataTypeExtensions::IsInteger(held) &&
               !RangeOfType(candidate).Within(RangeOfType(held)))
        Gen.State.GlobalTypes[g] = ir::DataTypeExtensions::GetPromotedType(held, candidate);
    } else if (auto refusal = GlobalStores(Gen).NarrowingGlobalStore(g, n, v, s.Value)) {
      throw Gen.UserError(*refusal);
    }
    d = Gen.Operands.Variable(g, Gen.State.GlobalTypes.at(g));
  } else {
    // Outside an expansion the scoped name is the function-local one.
    DataType type;
    if (const DataType* known = Gen.State.VarTypes.find(scoped)) {
      type = *known;
      if (!Gen.Facts().FirstValueTyped.empty() && Gen.Facts().FirstValueTyped.contains(scoped))
        if (auto refusal = GlobalStores(Gen).NarrowingLocalStore(n, type, v, s.Value)) throw Gen.UserError(*refusal);
    } else {
      type = FirstValueType(s, v, n);
      Gen.State.VarTypes[scoped] = type;
      Gen.Facts().FirstValueTyped.insert(std::string(scoped.Text));
      // The message is built only when someone reads it.
      if (type != DataType::UINT8 && Gen.Inline().InlineDepth == 0 && common::Logger::VerboseEnabled)
        common::Logger::Verbose("IRGen", "'" + n + "' inferred as " + ir::SourceTypeName(type) +
                                             "; annotate explicitly to suppress");
    }
    d = Gen.Operands.Variable(scoped, type);
  }

  // A constructor's result is its target itself: nothing to copy.
  const bool itself = ir::Is<ir::Variable>(v) && ir::Is<ir::Variable>(d) && *ir::NameOf(*v) == *ir::NameOf(*d);
  // A flattened instance's own variable holds nothing: its fields are the
  // only place its value is, and the name given it stands for them.
  if (itself || !Gen.State.FlattenedInstances.contains(owner) || !Gen.State.InstanceClass.contains(owner))
    owner.clear();
  // The instance a call built into the name itself.
  const bool builtHere = !owner.empty() && ir::Is<ir::Variable>(d) && owner == *ir::NameOf(*d);
  if (builtHere) owner.clear();
  // In a branch or a loop the name would stand for another instance on
  // each path, which no alias can say.
  if (!owner.empty() && !Gen.Regions().RuntimeRegionStarts.empty()) {
    const auto* from = As<VariableExpr>(s.Value);
    throw Gen.UserError("cannot give '" + n + "' " +
                        (from != nullptr ? "the instance '" + from->Name + "' holds" : std::string("an instance built elsewhere")) +
                        " inside a branch or a loop; give each name its own instance with an assignment of its "
                        "own, as in " + n + " = " +
                        SlotLookup(Gen).WrittenClassName(*Gen.State.InstanceClass.find(owner)) + "(...)");
  }
  if (!ir::Is<ir::NoneVal>(v) && !itself && owner.empty() && !builtHere) Gen.Emit(ir::Make<ir::Copy>(v, d));

  const auto* dv = ir::As<ir::Variable>(d);
  if (dv == nullptr) return;
  // The written name's text, made once for every table below.
  const std::string written(dv->Name.Text());
  if (source != nullptr && *source != dv->Name && !builtHere) {
    // Outside any run-time branch or loop the alias holds until the name is
    // written: the labels of later code keep it.
    if (!owner.empty()) {
      RecordAlias(dv->Name, Gen.Sym(owner));
      // Its methods are called as the instance's.
      Gen.State.InstanceClass[written] = *Gen.State.InstanceClass.find(owner);
    } else
      Gen.SetAlias(dv->Name, *source);
  }
  NoteNoneStore(written, ir::Is<ir::NoneVal>(v));
  InheritFuncrefReturnType(written, v);
  RecordStoredValue(written, *s.Value, v);
}

void Assignments::NoteNoneStore(const std::string& name, bool none) {
  const std::size_t depth = Gen.Regions().RuntimeRegionStarts.size();
  ProgramState& state = Gen.State;
  // A store outside every branch and loop decides what the name holds.
  if (depth == 0 && !state.MaybeNoneNames.empty()) state.MaybeNoneNames.erase(name);
  if (none) {
    // None given under a branch or loop to a name that held a number.
    if (depth > 0 && !state.NoneValuedNames.contains(name)) state.MaybeNoneNames.insert(name);
    state.NoneValuedNames.insert(name);
    state.NoneStoreDepths[name] = depth;
    return;
  }
  if (state.NoneValuedNames.empty() || !state.NoneValuedNames.contains(name)) return;
  // A number given deeper than the None: the None stays on the paths that
  // skip the store.
  if (const std::size_t* noneDepth = state.NoneStoreDepths.find(name); noneDepth != nullptr && depth > *noneDepth)
    state.MaybeNoneNames.insert(name);
  state.NoneValuedNames.erase(name);
}

void Assignments::RefuseRebindOfSharedInstance(std::string_view n, std::string_view scoped) {
  RefuseRebindOfSharedInstance(n, scoped, scoped.substr(0, scoped.size() - n.size()));
}

void Assignments::RefuseRebindOfSharedInstance(std::string_view n, std::string_view scoped, std::string_view head) {
  if (Gen.Aliases().AliasSources.empty()) return;
  auto [first, last] = Gen.Aliases().AliasSources.equal_range(Gen.Aliases().Known(scoped));
  if (first == last) return;
  // Only names of the same scope count: aliases the generator made for an
  // expansion are no names of the program.
  for (auto it = first; it != last; ++it) {
    const std::string_view from = it->second.View();
    const ir::Symbol* target = Gen.Aliases().AliasMap.find(it->second);
    if (target == nullptr || *target != scoped || !from.starts_with(head)) continue;
    const std::string_view shown = from.substr(head.size());
    if (shown.find_first_of("._") == 0 || shown.find('.') != std::string_view::npos ||
        !Gen.State.InstanceClass.contains(NameView(InstanceNames(Gen).ChaseBeforeTemporary(it->second)).View()))
      continue;
    const std::string* held = Gen.State.InstanceClass.find(scoped);
    if (held == nullptr) return;
    throw Gen.UserError("cannot assign to '" + std::string(n) + "' while '" + std::string(shown) +
                        "' refers to the instance '" + std::string(n) + "' holds; give each name its own instance with an "
                        "assignment of its own, as in " + std::string(shown) + " = " +
                        SlotLookup(Gen).WrittenClassName(*held) + "(...)");
  }
}

void Assignments::ForgetInstanceAliasBeforeConstruction(const VariableExpr& target, const Expression& value) {
  const auto* call = As<CallExpr>(&value);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  if (callee == nullptr || Gen.Aliases().AliasMap.empty() ||
      !Gen.Program.HasConstructor(Gen.ResolveCallee(callee->Name)))
    return;
  const ScopedNameText scoped(Gen.InlinePrefix(), Gen.FunctionName(), target.Name);
  const ir::Symbol* held = Gen.Aliases().AliasMap.find(Gen.Aliases().Find(scoped.View()));
  if (held == nullptr) held = Gen.Aliases().AliasMap.find(target.Name);
  if (held == nullptr || !Gen.State.FlattenedInstances.contains(held->View())) return;
  // The new instance is built in the name's own fields, not in those of
  // the instance it stood for; its arguments are read before that.
  bool readsTarget = false;
  ForEachNestedExpression(&value, NodeKindSet::Family(NodeFamily::Expression), [&](const Expression* e) {
    const auto* name = As<VariableExpr>(e);
    readsTarget = readsTarget || (name != nullptr && name->Name == target.Name);
  });
  if (readsTarget)
    throw Gen.UserError("cannot build a new instance into '" + target.Name +
                        "' from the instance it stands for; build it into a name of its own, as in new_" +
                        target.Name + " = " + callee->Name + "(...)");
  InvalidateAliasesForWrite(target.Name.Text());
}

void Assignments::InheritFuncrefReturnType(const std::string& to, const ValPtr& v) {
  const auto* source = ir::As<ir::Variable>(v);
  // Most programs record no such type: nothing to inherit or forget.
  if (source == nullptr || source->Type != DataType::FUNCREF || Gen.State.FuncrefReturnTypes.empty()) return;
  if (const DataType* returns = Gen.State.FuncrefReturnTypes.find(Gen.WalkAliases(source->Name).View()))
    Gen.State.FuncrefReturnTypes[to] = *returns;
  else
    Gen.State.FuncrefReturnTypes.erase(to);
}

void Assignments::RecordStoredValue(const std::string& name, const Expression& stored, const ValPtr& v) {
  if (!Gen.Facts().RuntimeCharacters.empty()) Gen.Facts().RuntimeCharacters.erase(name);
  const Expression& source = Gen.DecidedValue(stored);
  if (Gen.FunctionName().empty()) {
    if (const auto c = ir::ConstantValue(*v); c && !Gen.State.GlobalTypes.contains(name))
      Gen.State.Constants[name] = *c;
    return;
  }
  // A text the value has by its form follows the variable; any other value
  // ends the text (the branch merge decides what holds after an if).
  const auto c = ir::ConstantValue(*v);
  const std::string* text = c ? Gen.State.StringTexts.find(*c) : nullptr;
  std::optional<std::string> newText;
  if (text != nullptr && Gen.IsCompileTimeString(source)) newText = *text;
  // A one-character text is held as its code, but it is still a text:
  // print writes the character, len() counts one.
  else if (c) newText = Access(Gen).CharacterTextOf(source);
  Branches(Gen).DropCtValue(name, std::nullopt);
  if (!Gen.State.VaryingTexts.empty()) Gen.State.VaryingTexts.erase(name);
  if (!newText) return;
  if (Gen.FunctionName() != "main" && Gen.State.GlobalTypes.contains(name))
    throw Gen.UserError("the module-level variable '" +
                        (name.starts_with(Gen.ModulePrefix()) ? name.substr(Gen.ModulePrefix().size()) : name) +
                        "' is given a text inside a function; a text is fixed when the program is compiled, so "
                        "only the top-level code can give a module-level name its text: give the function's "
                        "text a name of its own");
  Gen.Facts().TextWrites.push_back(name);
  Gen.State.StringValues[name] = std::move(*newText);
}

DataType Assignments::FirstValueType(const AssignStmt& s, const ValPtr& v, const std::string& name) {
  // A register read (`x = REG.value`) holds the register's width.
  if (ir::Is<ir::Temporary>(v) || ir::Is<ir::Variable>(v) || ir::Is<ir::MemoryAddress>(v))
    return SteppedLocalType(name, ir::TypeOf(*v), v, s.Value);
  if (ir::Is<ir::FloatConstant>(v)) return DataType::FLOAT;
  if (!ir::Is<ir::Constant>(v)) return DataType::UINT8;
  if (const auto* call = As<CallExpr>(s.Value))
    if (const auto* callee = As<VariableExpr>(call->Callee))
      // A cast's width is no annotation: a stepped name (`s = int8(G)`
      // then `s -= 264`) holds what it reaches.
      if (auto tier = TypeTierOf(callee->Name)) return SteppedLocalType(name, *tier, v, s.Value);
  // A uint32 at or above 2**31 has no int32 value.
  if (s.Value != nullptr && ExactConstant(Gen, *s.Value, ir::As<ir::Constant>(v)->Value) >= kWideFloor)
    return DataType::UINT32;
  return DataType::INT32;
}

// `t = buf[1]; t += buf[1]` made 400 into 144, and a uint16 parameter's
// copy stepped by -70000 wrapped, where Python's integers do not: a stepped
// local is int32, as one given a constant is. An annotation keeps its width.
// Whether `e` is arithmetic of casts to narrower types, narrower names and
// small literals only: a uint32 result of it is a widening (uint16(a) *
// uint16(b)), never a value of 2^31 and above.
bool Assignments::FromNarrowOperands(const Expression& e) const {
  std::vector<const Expression*> pending{&e};
  while (!pending.empty()) {
    const Expression* x = pending.back();
    pending.pop_back();
    if (const auto* b = As<BinaryExpr>(x)) {
      pending.push_back(b->Left);
      pending.push_back(b->Right);
    } else if (const auto* u = As<UnaryExpr>(x)) {
      pending.push_back(u->Operand);
    } else if (const auto* literal = As<IntegerLiteral>(x)) {
      if (literal->Value < 0 || literal->Value > 65535) return false;
    } else if (const auto* name = As<VariableExpr>(x)) {
      const std::optional<DataType> t = AssignmentFacts(Gen).LookupDeclaredType(name->Name.Text());
      const DataType* global = Gen.State.GlobalTypes.find(Gen.ModulePrefix() + name->Name);
      const std::optional<DataType> held = t ? t : global != nullptr ? std::optional<DataType>(*global) : std::nullopt;
      if (held && *held == DataType::UINT32 && t && IsNarrowUint32Local(Gen.ScopedName(name->Name))) continue;
      if (!held || !ir::DataTypeExtensions::IsInteger(*held) || ir::DataTypeExtensions::SizeOf(*held) >= 4) return false;
    } else {
      const std::optional<DataType> tier = CastTier(*x);
      if (!tier || ir::DataTypeExtensions::SizeOf(*tier) >= 4) return false;
    }
  }
  return true;
}

bool Assignments::WidensToInt32(DataType type, const ValPtr& v, const Expression* source) const {
  if (!ir::DataTypeExtensions::IsInteger(type) || type == DataType::INT32) return false;
  if (type != DataType::UINT32) return true;
  if (const auto* copied = ir::As<ir::Variable>(v)) return IsNarrowUint32Local(copied->Name.Text());
  const auto* t = ir::As<ir::Temporary>(v);
  if (t == nullptr) return false;
  if (source != nullptr && FromNarrowOperands(*source)) return true;
  // The bound of a remainder or a mask (`v % (n + 1)`) tells as well.
  if (const ValueRange* bound = Gen.Ranges().BoundRanges.find(t->Name))
    if (bound->Within(RangeOfType(DataType::INT32))) return true;
  return ValueRanges(Gen).ValRange(v).Within(RangeOfType(DataType::INT32));
}

DataType Assignments::SteppedLocalType(const std::string& name, DataType type, const ValPtr& v,
                                       const Expression* source) {
  if (!WidensToInt32(type, v, source)) return type;
  const FunctionDef* def = Gen.Definition();
  if (!Gen.InlinePrefix().empty()) {
    const FunctionInfo* info =
        Gen.Inline().InlineStack.empty() ? nullptr : Gen.State.Functions.find(Gen.Inline().InlineStack.back().FunctionName);
    def = info != nullptr ? info->Definition : nullptr;
  }
  if (def == nullptr || def->Body == nullptr) return type;
  auto [entry, fresh] = Gen.Facts().SteppedNames.try_emplace(def);
  if (fresh) {
    entry->second = CollectSteppedNames(def->Body);
    // A parameter has its signature's type, which an expansion gives its variable.
    for (const Param& p : def->Params) entry->second.erase(p.Name.Str());
  }
  if (entry->second.contains(name)) return DataType::INT32;
  if (type == DataType::UINT32) Gen.Facts().NarrowUint32Locals.insert(Gen.ScopedName(name));
  return type;
}

bool Assignments::IsNarrowUint32Local(std::string_view scoped) const {
  return !Gen.Facts().NarrowUint32Locals.empty() && Gen.Facts().NarrowUint32Locals.contains(scoped);
}

void Assignments::InvalidateAliasesForWrite(std::string_view n) {
  // Nothing aliased, nothing to forget (and no reverse entries: those are
  // made with the aliases).
  if (Gen.Aliases().AliasMap.empty() && Gen.Aliases().AliasSources.empty()) return;
  // The inline-prefixed and function-local names, each built once on the
  // stack; the scoped name (Gen.ScopedName's) is one of them or `n`.
  std::optional<ScopedNameText> inlineText;
  std::optional<ScopedNameText> localText;
  std::optional<HashedName> inlineName;
  std::optional<HashedName> local;
  if (!Gen.InlinePrefix().empty()) inlineName.emplace(inlineText.emplace(Gen.InlinePrefix(), false, n).View());
  if (!Gen.FunctionName().empty()) local.emplace(localText.emplace(Gen.FunctionName(), true, n).View());
  ForgetAliasesOfWrite(Gen.Aliases(), inlineName ? &*inlineName : nullptr, local ? &*local : nullptr, HashedName(n));
}


void Assignments::RecordAlias(std::string_view from, std::string_view to) { RecordAlias(Gen.Sym(from), Gen.Sym(to)); }

void Assignments::RecordAlias(ir::Symbol from, ir::Symbol to) {
  const ir::Symbol own = Gen.Sym(from);
  const ir::Symbol target = Gen.Sym(to);
  Gen.Aliases().AliasMap[own] = target;
  // Temporaries are written once: nothing needs to find their aliases.
  if (!AliasTables::IsTemporary(target)) Gen.Aliases().AliasSources.emplace(target, own);
}

std::optional<DataType> AssignmentFacts::LookupDeclaredType(std::string_view n) const {
  if (!Gen.InlinePrefix().empty())
    if (const DataType* t = Gen.State.VarTypes.find(ScopedNameText(Gen.InlinePrefix(), false, n).View())) return *t;
  if (!Gen.FunctionName().empty())
    if (const DataType* t = Gen.State.VarTypes.find(ScopedNameText(Gen.FunctionName(), true, n).View())) return *t;
  if (const DataType* t = Gen.State.VarTypes.find(n)) return *t;
  return std::nullopt;
}

bool AssignmentFacts::LooksSigned(const Expression& e) const {
  // The nesting count is bookkeeping of the walk, not the generator's state.
  ExpressionDepthGuard depth(const_cast<Generator&>(Gen));
  switch (e.Kind) {
    case NodeKind::IntegerLiteral:
      return Cast<IntegerLiteral>(&e)->Value < 0;
    case NodeKind::UnaryExpr: {
      const auto* u = Cast<UnaryExpr>(&e);
      return u->Op == UnaryOp::Negate || LooksSigned(*u->Operand);
    }
    case NodeKind::BinaryExpr: {
      const auto* b = Cast<BinaryExpr>(&e);
      return LooksSigned(*b->Left) || LooksSigned(*b->Right);
    }
    case NodeKind::VariableExpr: {
      auto t = LookupDeclaredType(Cast<VariableExpr>(&e)->Name.Text());
      return t && (*t == DataType::INT8 || *t == DataType::INT16 || *t == DataType::INT32);
    }
    default:
      return false;
  }
}

// Walked with a stack of its own, not by recursion: the check runs before
// any lowering, on chains of any length. Past the generator's nesting limit
// there is nothing to check: lowering or folding the value refuses it.
std::optional<std::int64_t> TryLiteralInt(const Expression& e) {
  // Operators waiting for their operands, each with its left value once known.
  struct Pending {
    const Expression* Node;
    std::optional<std::int64_t> Left;
  };
  constexpr auto kMaxPending = static_cast<std::size_t>(kMaxExpressionDepth);
  std::vector<Pending> pending;
  const Expression* next = &e;
  for (;;) {
    // Down the left operands to a leaf.
    std::int64_t value = 0;
    switch (next->Kind) {
      case NodeKind::IntegerLiteral:
        // Never negative: -2147483648 is the negation of 2147483648.
        value = ExactOf(Cast<IntegerLiteral>(next)->Value, true);
        break;
      case NodeKind::BooleanLiteral:
        value = Cast<BooleanLiteral>(next)->Value ? 1 : 0;
        break;
      case NodeKind::UnaryExpr: {
        const auto* u = Cast<UnaryExpr>(next);
        if (u->Op != UnaryOp::Negate || pending.size() == kMaxPending) return std::nullopt;
        pending.push_back({next, std::nullopt});
        next = u->Operand;
        continue;
      }
      case NodeKind::BinaryExpr: {
        const auto* b = Cast<BinaryExpr>(next);
        if (b->Op != BinaryOp::Add && b->Op != BinaryOp::Sub && b->Op != BinaryOp::Mul) return std::nullopt;
        if (pending.size() == kMaxPending) return std::nullopt;
        pending.push_back({next, std::nullopt});
        next = b->Left;
        continue;
      }
      default:
        return std::nullopt;
    }
    // Up through the operators this value completes, 64-bit wrap-around,
    // never signed overflow; an operator still missing its right operand
    // sends the walk down that operand.
    for (;;) {
      if (pending.empty()) return value;
      Pending& top = pending.back();
      if (const auto* b = As<BinaryExpr>(top.Node)) {
        if (!top.Left) {
          top.Left = value;
          next = b->Right;
          break;
        }
        const auto ux = static_cast<std::uint64_t>(*top.Left);
        const auto uy = static_cast<std::uint64_t>(value);
        value = static_cast<std::int64_t>(b->Op == BinaryOp::Add   ? ux + uy
                                          : b->Op == BinaryOp::Sub ? ux - uy
                                                                   : ux * uy);
      } else {
        value = static_cast<std::int64_t>(0ULL - static_cast<std::uint64_t>(value));
      }
      pending.pop_back();
    }
  }
}

void CheckIntLiteralRange(const Expression* e, DataType t, std::int32_t line) {
  if (e == nullptr) return;
  auto x = TryLiteralInt(*e);
  if (!x) return;
  std::int64_t lo;
  std::int64_t hi;
  switch (t) {
    case DataType::UINT8: lo = 0, hi = 255; break;
    case DataType::INT8: lo = -128, hi = 127; break;
    case DataType::UINT16: lo = 0, hi = 65535; break;
    case DataType::INT16: lo = -32768, hi = 32767; break;
    case DataType::UINT32: lo = 0, hi = 4294967295LL; break;
    case DataType::INT32: lo = -2147483648LL, hi = 2147483647LL; break;
    default: return;
  }
  const std::int64_t value = *x;
  if (value >= lo && value <= hi) return;
  throw common::ValueError("integer literal " + common::ToDecimal(value) + " is out of range for " + ir::SourceTypeName(t) +
                               " (valid range " + common::ToDecimal(lo) + ".." + common::ToDecimal(hi) + ")",
                           line, 1, 1);
}

void Assignments::RegisterDictSetBinding(const std::string& n, Expression& e) {
  const std::string key = Gen.ScopedName(n);
  if (auto* dict = As<DictExpr>(&e)) Gen.State.DictBindings[key] = dict;
  else if (auto* set = As<SetExpr>(&e)) Gen.State.SetBindings[key] = set;
}

} // namespace tevko::irgen

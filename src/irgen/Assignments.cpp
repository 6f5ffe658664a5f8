// Assignment dispatch and stores into plain names: the special forms tried
// before a value is evaluated, the destination and type of a store, and the
// compile-time knowledge a store makes or drops (aliases, constants, texts).
#include <cctype>
#include <charconv>

#include "common/Logger.h"
#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/Declarations.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/ConstructorTargets.h"
#include "irgen/MemberStores.h"
#include "irgen/PropertySetters.h"
#include "irgen/Comprehensions.h"
#include "irgen/GlobalStores.h"
#include "irgen/IndexStores.h"
#include "irgen/OutputStreams.h"
#include "irgen/ScopedNameText.h"
#include "irgen/SlotConstruction.h"
#include "irgen/TypeTables.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

std::string LowerTypeName(DataType t) {
  std::string text(ir::DataTypeName(t));
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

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
void ForgetAliasesOfWrite(ProgramState& state, const HashedName* inlineName, const HashedName* local,
                          const HashedName& name) {
  if (state.AliasMap.empty() && state.AliasSources.empty()) return;
  auto forget = [&](const HashedName& key) {
    if (!state.PinnedAliases.contains(key)) state.AliasMap.erase(key);
  };
  if (inlineName != nullptr) forget(*inlineName);
  if (local != nullptr) forget(*local);
  forget(name);
  if (state.AliasSources.empty()) return;
  const std::string_view q = inlineName != nullptr ? inlineName->Text : local != nullptr ? local->Text : name.Text;
  auto [first, last] = state.AliasSources.equal_range(q);
  if (first == last) return;
  // The entries go: their names move out first.
  std::vector<std::string> sources;
  for (auto it = first; it != last; ++it) sources.push_back(std::move(it->second));
  state.AliasSources.erase(first, last);
  for (const std::string& from : sources) {
    const std::string* target = state.AliasMap.find(from);
    if (target == nullptr || *target != q) continue;
    if (state.PinnedAliases.contains(from)) {
      state.AliasSources.emplace(q, from);
      continue;
    }
    state.AliasMap.erase(from);
  }
}

} // namespace

// A module variable without an annotation has the smallest type its
// constants need; a store of a value that type cannot hold would cut it
// silently, so it is refused with the annotation to write instead. The
// result of arithmetic is typed wide enough for any carry; the operands
// decide: a constant or a name of a wider type. Arithmetic that only
// overflows wraps at the width, as for an annotated variable.
std::optional<DataType> GlobalStores::DeclaredNameType(const std::string& name) const {
  const std::string qualified = Gen.Fn.Prefix + name;
  const DataType* global = Gen.State.GlobalTypes.find(qualified);
  if (global != nullptr && (Gen.Fn.GlobalDecls.contains(name) || Gen.Fn.Name == "main")) return *global;
  // A module constant is its value, though the top-level code copies it too.
  if (const SymbolInfo* symbol = Gen.State.Symbols.find(qualified); symbol != nullptr && !symbol->IsAddress)
    return ConstantValType(symbol->Value);
  if (const std::optional<DataType> t = Gen.LookupDeclaredType(name)) return t;
  if (global != nullptr) return *global;
  return std::nullopt;
}

std::optional<std::string> GlobalStores::NarrowingGlobalStore(const std::string& global, const std::string& shown,
                                                              const ValPtr& v, const Expression* source) const {
  const ProgramState& state = Gen.State;
  if (!state.UnannotatedGlobals.contains(global)) return std::nullopt;
  const DataType* held = state.GlobalTypes.find(global);
  if (held == nullptr || !ir::DataTypeExtensions::IsInteger(*held)) return std::nullopt;
  const ValueRange holds = RangeOfType(*held);
  auto refusal = [&](DataType needed) -> std::optional<std::string> {
    needed = ir::DataTypeExtensions::GetPromotedType(*held, needed);
    return "module variable '" + shown + "' is " + LowerTypeName(*held) +
           " (the smallest type that holds the constants assigned to it) and cannot hold every value stored "
           "here; annotate it, as in " + shown + ": " + LowerTypeName(needed) + " = 0";
  };
  if (const auto c = ir::ConstantValue(*v)) {
    if (ValueRange{*c, *c}.Within(holds)) return std::nullopt;
    return refusal(ConstantValType(*c));
  }
  if (!ir::Is<ir::Temporary>(v) && !ir::Is<ir::Variable>(v)) return std::nullopt;
  const DataType type = ir::TypeOf(*v);
  if (!ir::DataTypeExtensions::IsInteger(type) || RangeOfType(type).Within(holds)) return std::nullopt;
  if (ir::Is<ir::Variable>(v) || source == nullptr ||
      (!Is<BinaryExpr>(source) && !Is<UnaryExpr>(source)))
    return refusal(type);
  // The operands of the arithmetic, walked with a stack of their own.
  std::vector<const Expression*> pending{source};
  while (!pending.empty()) {
    const Expression* e = pending.back();
    pending.pop_back();
    if (const auto* b = As<BinaryExpr>(e)) {
      pending.push_back(b->Left);
      pending.push_back(b->Right);
    } else if (const auto* u = As<UnaryExpr>(e)) {
      pending.push_back(u->Operand);
    } else if (const auto* literal = As<IntegerLiteral>(e)) {
      const auto value = static_cast<std::int32_t>(literal->Value);
      if (!ValueRange{value, value}.Within(holds)) return refusal(ConstantValType(value));
    } else if (const auto* name = As<VariableExpr>(e)) {
      const std::optional<DataType> t = DeclaredNameType(name->Name);
      if (t && ir::DataTypeExtensions::IsInteger(*t) && !RangeOfType(*t).Within(holds)) return refusal(*t);
    }
  }
  return std::nullopt;
}

void Generator::VisitAssign(AssignStmt& s) {
  auto* name = As<VariableExpr>(s.Target);
  auto* index = As<IndexExpr>(s.Target);
  auto* member = As<MemberAccessExpr>(s.Target);

  if (name != nullptr && SlotLookup(*this).IsDeclaredConst(name->Name))
    throw UserError("cannot assign to constant '" + name->Name + "' (declared const)");
  // String buffers built from f-strings and joins; a folded f-string is a
  // plain value below.
  if (name != nullptr &&
      (OutputStreams(*this).TryExpandFStringValue(name->Name, *s.Value) ||
       OutputStreams(*this).TryEmitJoinAssign(name->Name, *s.Value)))
    return;
  if (name != nullptr && (Is<DictExpr>(s.Value) || Is<SetExpr>(s.Value))) {
    RegisterDictSetBinding(name->Name, *s.Value);
    return;
  }
  if (name != nullptr) {
    if (const auto* call = As<CallExpr>(s.Value)) {
      const auto* callee = As<VariableExpr>(call->Callee);
      if (callee != nullptr && callee->Name == "bytearray") {
        // A byte buffer, declared as `name: bytearray = bytearray(...)` is.
        auto* decl = State.GeneratedNodes.Make<VarDecl>();
        decl->Line = s.Line;
        decl->Name = name->Name;
        decl->TypeName = "bytearray";
        decl->Init = s.Value;
        Declarations(*this).VisitVarDecl(*decl);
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
        const std::string c = ResolveCallee(callee->Name);
        if (const ClassInfo* info = State.Classes.find(c); info != nullptr && info->ByRefSelf) {
          materializeName = name->Name;
          materializeClass = c;
        }
      }
    }
  }
  if (index != nullptr) {
    if (const auto* object = As<VariableExpr>(index->Object);
        object && CompileTimeBindings(*this).TryGetDictBinding(object->Name))
      throw UserError("'" + object->Name +
                      "' is a compile-time dict literal (read-only lookup table). For a mutable "
                      "dict use tevko.collections.FixedDict(capacity) -- fixed footprint, no heap.");
    if (SlotConstruction(*this).TryEmitSlotAssign(s)) return;
    IndexStores(*this).EmitIndexAssign(s, *index);
    return;
  }
  if (name != nullptr) {
    if (SlotConstruction(*this).TryEmitSlotAssign(s)) return;
    if (auto* slice = As<IndexExpr>(s.Value); slice && Is<SliceExpr>(slice->Index)) {
      auto* source = As<VariableExpr>(slice->Object);
      if (source != nullptr &&
          IndexStores(*this).TryEmitInferredSliceArray(*name, *source, *Cast<SliceExpr>(slice->Index)))
        return;
      throw UserError("a slice can only be taken of a named fixed-size array here, as in ys = xs[1:3] with "
                      "xs: uint8[4]");
    }
  }

  if (name != nullptr) ConstructorTargets(*this).EmitConstructorTargetSetup(s, *name);

  // The result of an operator method that returns a constructed instance
  // makes the target an instance of the operand's class.
  if (name != nullptr && State.PendingConstructTarget.empty()) {
    if (const auto* binary = As<BinaryExpr>(s.Value)) {
      const auto* left = As<VariableExpr>(binary->Left);
      const std::string_view dunder = DunderOfAssignOperator(binary->Op);
      const std::optional<NamedInstance> instance =
          left != nullptr && !dunder.empty() ? InstanceNamed(left->Name) : std::nullopt;
      // An unnamed instance on the left (a call, a field) is built into a
      // hidden local first, to which the method applies the same way.
      const std::optional<std::string> unnamed =
          left == nullptr && !dunder.empty() ? StaticClassOf(*binary->Left) : std::nullopt;
      const std::string* cls = instance ? &instance->Class : unnamed ? &*unnamed : nullptr;
      const FunctionInfo* method =
          cls != nullptr && !dunder.empty() ? State.Functions.find(OperatorMethodKey(*cls, dunder)) : nullptr;
      if (method != nullptr && method->Definition != nullptr && method->Definition->Body != nullptr) {
        bool constructs = false;
        for (const Statement* stmt : method->Definition->Body->Statements) {
          const auto* ret = As<ReturnStmt>(stmt);
          const auto* call = ret != nullptr ? As<CallExpr>(ret->Value) : nullptr;
          const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
          if (callee != nullptr && State.Functions.contains(ResolveCallee(callee->Name) + "___init__"))
            constructs = true;
        }
        if (constructs) {
          std::string key = ScopedName(name->Name);
          if (Fn.InlinePrefix.empty() && !Fn.Name.empty() && State.GlobalTypes.contains(Fn.Prefix + name->Name))
            key = Fn.Prefix + name->Name;
          State.InstanceClass[key] = *cls;
          State.PendingConstructTarget = key;
          State.FlattenedInstances.insert(key);
          if (const ClassInfo* info = State.Classes.find(*cls); info != nullptr && info->ByRefSelf) {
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
      const std::string c = callee != nullptr ? ResolveCallee(callee->Name) : std::string();
      if (HasConstructor(c)) {
        const ValPtr o = VisitExpression(*member->Object);
        if (const std::string* r = ir::NameOf(*o);
            r != nullptr && (ir::Is<ir::Variable>(o) || ir::Is<ir::Temporary>(o))) {
          const std::string key = WalkAliases(*r) + "_" + member->Member;
          State.InstanceClass[key] = c;
          State.PendingConstructTarget = key;
          State.FlattenedInstances.insert(key);
        }
      }
    }
    if ((!State.PropertySetters.empty() || !State.PropertyGetters.empty()) &&
        PropertySetters(*this).EmitPropertySetterAssign(s, *member))
      return;
  }

  if (name != nullptr && Is<LambdaExpr>(s.Value)) {
    State.LastLambdaName.clear();
    VisitLambdaExpr(*Cast<LambdaExpr>(s.Value));
    if (!State.LastLambdaName.empty()) State.LambdaBindings[ScopedName(name->Name)] = State.LastLambdaName;
    State.LastLambdaName.clear();
    return;
  }
  if (name != nullptr && (Is<ListExpr>(s.Value) || Is<ListCompExpr>(s.Value)) &&
      Comprehensions(*this).TryEmitCtListAssign(s, *name))
    return;

  ValPtr v = VisitExpression(*s.Value);
  if (name != nullptr) {
    EmitScalarVarAssign(s, *name, v);
    if (!materializeName.empty())
      ConstructorTargets(*this).MaterializeSlotFromFlattened(materializeName, materializeClass);
    return;
  }
  if (member != nullptr) {
    MemberStores(*this).EmitMemberAssign(s, *member, v);
    return;
  }
  if (const auto* deref = As<UnaryExpr>(s.Target); deref && deref->Op == UnaryOp::Deref) {
    ValPtr pointer = VisitExpression(*deref->Operand);
    Emit(ir::Make<ir::StoreIndirect>(v, pointer, RuntimePtrElem(pointer)));
    return;
  }
  throw UserError("Invalid assignment target");
}

bool Generator::IsMainTopLevelStatement(const Statement& s) {
  if (State.MainProgram == nullptr || Fn.Name != "main" || !Fn.InlinePrefix.empty() || !Fn.Prefix.empty())
    return false;
  if (!State.MainTopLevelIndexed) {
    for (const Statement* stmt : State.MainProgram->Statements) State.MainTopLevel.insert(stmt);
    State.MainTopLevelIndexed = true;
  }
  return State.MainTopLevel.count(&s) != 0;
}

// `name` and `scoped` come hashed from the caller, which asked other tables
// about them already.
void Generator::RefuseSymbolStore(const std::string& n, const HashedName& name, const HashedName& scoped) const {
  const SymbolInfo* symbol = State.Symbols.find(name);
  if (symbol == nullptr && !State.VarTypes.contains(scoped) && !State.GlobalTypes.contains(name) &&
      (Fn.Prefix.empty() || !State.GlobalTypes.contains(Fn.Prefix + n))) {
    // One buffer serves every module's qualified name.
    std::string qualified;
    for (const auto& [module, scope] : State.ModuleScopes) {
      (void)scope;
      qualified.clear();
      Naming::AppendModulePrefix(qualified, module);
      qualified.append(n);
      if ((symbol = State.Symbols.find(qualified)) != nullptr) break;
    }
  }
  if (symbol == nullptr) return;
  if (symbol->IsAddress)
    throw UserError("assigning to '" + n + "' rebinds the name and never writes the register; use " + n +
                    ".value = ... to write the whole register, or " + n + "[bit] = ... for one bit");
  throw UserError("cannot assign to constant '" + n + "' (declared const)");
}

void Generator::EmitScalarVarAssign(AssignStmt& s, VariableExpr& target, const ValPtr& v) {
  const std::string& n = target.Name;
  // The scoped name (ScopedName's), built on the stack and hashed once for
  // the tables it is asked about.
  const ScopedNameText scopedText(Fn, n);
  const HashedName scoped(scopedText.View());
  const HashedName name(n);
  if (State.KnownAddresses.contains(name) || State.KnownAddresses.contains(scoped))
    throw UserError("assigning to '" + n + "' rebinds the name and never writes the register; use " + n +
                    ".value = ... to write the whole register, or " + n + "[bit] = ... for one bit");
  if (!Fn.Name.empty() && !IsMainTopLevelStatement(s)) {
    // A name name resolution found unbound (no symbol, bare or qualified by
    // any module) is no symbol to refuse.
    if (!UnboundNames.Contains(name, UnboundNamesEpoch())) RefuseSymbolStore(n, name, scoped);
  }

  // The write ends the name's aliases (InvalidateAliasesForWrite's work),
  // with the names hashed above: only a name written in an expansion needs
  // its function-local form as well.
  const bool inFunction = !Fn.Name.empty();
  const bool inlining = !Fn.InlinePrefix.empty();
  if (inlining && inFunction) {
    const ScopedNameText localText(Fn.Name, true, n);
    const HashedName local(localText.View());
    ForgetAliasesOfWrite(State, &scoped, &local, name);
  } else if (inlining) {
    ForgetAliasesOfWrite(State, &scoped, nullptr, name);
  } else {
    ForgetAliasesOfWrite(State, nullptr, inFunction ? &scoped : nullptr, name);
  }

  ValPtr d;
  // The module global the name would be; in the main program, the name.
  std::string prefixedText;
  if (!Fn.Prefix.empty()) prefixedText.append(Fn.Prefix).append(n);
  const std::string& g = Fn.Prefix.empty() ? n : prefixedText;
  if (!inFunction || Fn.GlobalDecls.contains(name) || !Fn.InlinePrefix.empty()) {
    d = ResolveBinding(n);
    if (const auto* global = ir::As<ir::Variable>(d); global != nullptr && Fn.GlobalDecls.contains(name))
      if (auto refusal = GlobalStores(*this).NarrowingGlobalStore(global->Name, n, v, s.Value))
        throw UserError(*refusal);
    if (!ir::Is<ir::Variable>(d)) {
      // The name stood for a compile-time value (an inline parameter bound
      // to a constant): the store writes its variable and the value goes.
      const std::string key = !Fn.InlinePrefix.empty() ? std::string(scoped.Text) : n;
      const DataType* known = State.VarTypes.find(key);
      const DataType type = known != nullptr ? *known : GetValType(d);
      State.VarTypes[key] = type;
      DropCtValue(key, std::nullopt);
      d = Operands.Variable(key, type);
    }
  } else if (State.GlobalTypes.contains(Fn.Prefix.empty() ? name : HashedName(g))) {
    if (Fn.Name != "main") {
      const std::int32_t line = s.Line >= 1 ? s.Line : Fn.LastDebugLine;
      throw common::NameError("'" + n + "' is a module-level global; to assign it inside '" + Fn.Name +
                                  "' add a 'global " + n + "' declaration, or rename the variable if a local "
                                  "was intended",
                              line, 1, 1);
    }
    if (State.UntypedGlobals.erase(g)) {
      DataType candidate = State.GlobalTypes.at(g);
      if (ir::Is<ir::Temporary>(v) || ir::Is<ir::Variable>(v))
        candidate = ir::TypeOf(*v);
      else if (ir::Is<ir::Constant>(v) && Is<CallExpr>(s.Value) && State.LastInlineReturnType != DataType::UNKNOWN)
        candidate = State.LastInlineReturnType;
      const DataType held = State.GlobalTypes.at(g);
      if (ir::DataTypeExtensions::SizeOf(candidate) > ir::DataTypeExtensions::SizeOf(held))
        State.GlobalTypes[g] = candidate;
      else if (ir::DataTypeExtensions::IsInteger(candidate) && ir::DataTypeExtensions::IsInteger(held) &&
               !RangeOfType(candidate).Within(RangeOfType(held)))
        State.GlobalTypes[g] = ir::DataTypeExtensions::GetPromotedType(held, candidate);
    } else if (auto refusal = GlobalStores(*this).NarrowingGlobalStore(g, n, v, s.Value)) {
      throw UserError(*refusal);
    }
    d = Operands.Variable(g, State.GlobalTypes.at(g));
  } else {
    // Outside an expansion the scoped name is the function-local one.
    DataType type;
    if (const DataType* known = State.VarTypes.find(scoped)) {
      type = *known;
    } else {
      if (ir::Is<ir::Temporary>(v) || ir::Is<ir::Variable>(v)) {
        type = ir::TypeOf(*v);
      } else if (ir::Is<ir::FloatConstant>(v)) {
        type = DataType::FLOAT;
      } else if (ir::Is<ir::Constant>(v)) {
        type = DataType::INT32;
        if (const auto* call = As<CallExpr>(s.Value))
          if (const auto* callee = As<VariableExpr>(call->Callee))
            if (auto tier = TypeTierOf(callee->Name)) type = *tier;
      } else {
        type = DataType::UINT8;
      }
      State.VarTypes[scoped] = type;
      // The message is built only when someone reads it.
      if (type != DataType::UINT8 && Fn.InlineDepth == 0 && common::Logger::VerboseEnabled)
        common::Logger::Verbose("IRGen", "'" + n + "' inferred as " + LowerTypeName(type) +
                                             "; annotate explicitly to suppress");
    }
    d = Operands.Variable(scoped, type);
  }

  // A constructor's result is its target itself: nothing to copy.
  const bool itself = ir::Is<ir::Variable>(v) && ir::Is<ir::Variable>(d) && *ir::NameOf(*v) == *ir::NameOf(*d);
  if (!ir::Is<ir::NoneVal>(v) && !itself) Emit(ir::Make<ir::Copy>(v, d));

  const auto* dv = ir::As<ir::Variable>(d);
  if (dv == nullptr) return;
  const std::string* source = ir::NameOf(*v);
  if (source != nullptr && *source != dv->Name) {
    SetAlias(dv->Name, *source);
  }
  if (ir::Is<ir::NoneVal>(v))
    State.NoneValuedNames.insert(dv->Name);
  else if (!State.NoneValuedNames.empty()) // nothing to hash the name for
    State.NoneValuedNames.erase(dv->Name);
  InheritFuncrefReturnType(dv->Name, v);
  RecordStoredValue(dv->Name, *s.Value, v);
}

void Generator::InheritFuncrefReturnType(const std::string& to, const ValPtr& v) {
  const auto* source = ir::As<ir::Variable>(v);
  if (source == nullptr || source->Type != DataType::FUNCREF) return;
  if (const DataType* returns = State.FuncrefReturnTypes.find(WalkAliases(source->Name)))
    State.FuncrefReturnTypes[to] = *returns;
  else
    State.FuncrefReturnTypes.erase(to);
}

void Generator::RecordStoredValue(const std::string& name, const Expression& source, const ValPtr& v) {
  if (!Fn.RuntimeCharacters.empty()) Fn.RuntimeCharacters.erase(name);
  if (Fn.Name.empty()) {
    if (const auto c = ir::ConstantValue(*v); c && !State.GlobalTypes.contains(name)) State.Constants[name] = *c;
    return;
  }
  // A text the value has by its form follows the variable; any other value
  // ends the text (the branch merge decides what holds after an if).
  const auto c = ir::ConstantValue(*v);
  const std::string* text = c ? State.StringTexts.find(*c) : nullptr;
  std::optional<std::string> newText;
  if (text != nullptr && IsCompileTimeString(source)) newText = *text;
  // A one-character text is held as its code, but it is still a text:
  // print writes the character, len() counts one.
  else if (c) newText = CharacterTextOf(source);
  DropCtValue(name, std::nullopt);
  if (newText) State.StringValues[name] = std::move(*newText);
}

void Generator::InvalidateAliasesForWrite(const std::string& n) {
  // Nothing aliased, nothing to forget (and no reverse entries: those are
  // made with the aliases).
  if (State.AliasMap.empty() && State.AliasSources.empty()) return;
  // The inline-prefixed and function-local names, each built once on the
  // stack; the scoped name (ScopedName's) is one of them or `n`.
  std::optional<ScopedNameText> inlineText;
  std::optional<ScopedNameText> localText;
  std::optional<HashedName> inlineName;
  std::optional<HashedName> local;
  if (!Fn.InlinePrefix.empty()) inlineName.emplace(inlineText.emplace(Fn.InlinePrefix, false, n).View());
  if (!Fn.Name.empty()) local.emplace(localText.emplace(Fn.Name, true, n).View());
  ForgetAliasesOfWrite(State, inlineName ? &*inlineName : nullptr, local ? &*local : nullptr, HashedName(n));
}


void Generator::RecordAlias(const std::string& from, const std::string& to) {
  State.AliasMap[from] = to;
  // Temporaries are written once: nothing needs to find their aliases.
  if (!to.starts_with("tmp_")) State.AliasSources.emplace(to, from);
}

std::optional<DataType> Generator::LookupDeclaredType(const std::string& n) const {
  if (!Fn.InlinePrefix.empty())
    if (const DataType* t = State.VarTypes.find(Fn.InlinePrefix + n)) return *t;
  if (!Fn.Name.empty())
    if (const DataType* t = State.VarTypes.find(Naming::LocalName(Fn.Name, n))) return *t;
  if (const DataType* t = State.VarTypes.find(n)) return *t;
  return std::nullopt;
}

bool Generator::LooksSigned(const Expression& e) const {
  // The nesting count is bookkeeping of the walk, not the generator's state.
  ExpressionDepthGuard depth(const_cast<Generator&>(*this));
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
      auto t = LookupDeclaredType(Cast<VariableExpr>(&e)->Name);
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
        value = Cast<IntegerLiteral>(next)->Value;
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
  std::int64_t value = *x;
  if (t == DataType::UINT32 && value < 0) value += 4294967296LL;
  if (value >= lo && value <= hi) return;
  throw common::ValueError("integer literal " + common::ToDecimal(value) + " is out of range for " + LowerTypeName(t) +
                               " (valid range " + common::ToDecimal(lo) + ".." + common::ToDecimal(hi) + ")",
                           line, 1, 1);
}

void Generator::RegisterDictSetBinding(const std::string& n, Expression& e) {
  const std::string key = ScopedName(n);
  if (auto* dict = As<DictExpr>(&e)) State.DictBindings[key] = dict;
  else if (auto* set = As<SetExpr>(&e)) State.SetBindings[key] = set;
}

} // namespace tevko::irgen

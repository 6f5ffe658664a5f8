// The class pass's share of layouts: each class's fields (its own or its
// base's), how each of its methods becomes code, and the methods of classes
// nested in a class body.
#include "irgen/Generator.h"
#include "irgen/SlotConstruction.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using namespace tevko::irgen::layout;
using ir::DataType;
using ir::ValPtr;

namespace {

bool IsEnumBase(std::string_view base) { return base == "Enum" || base == "IntEnum"; }

bool HasEnumBase(const ClassDef& cls) {
  for (const std::string& base : cls.Bases)
    if (IsEnumBase(base)) return true;
  return false;
}

} // namespace

const FieldLayout* ProgramLowering::ClassLayoutOf(const std::string& qualifiedClass) const {
  const ClassInfo* info = State.Classes.find(qualifiedClass);
  return info != nullptr && info->Layout ? &*info->Layout : nullptr;
}

void ProgramLowering::DeriveClassLayout(const ClassDef& cls, const std::string& outer, ClassInfo& info) {
  FieldLayout own = DeriveFieldLayout(cls.Body, &State.WidenedMemberNames);
  const bool superInit = InitCallsSuperInit(cls.Body);

  // The layout a base gives: under the outer prefix first, then bare; with
  // `handedDown`, only from a base whose instances already have a fixed
  // form (one field, or passed by reference).
  auto baseLayout = [&](const std::string& base, bool handedDown) -> const FieldLayout* {
    const std::optional<std::string> imported = ImportedClassName(base);
    for (const std::string& key : {outer + base, base, imported.value_or(base)}) {
      const ClassInfo* baseInfo = State.Classes.find(key);
      if (baseInfo == nullptr || !baseInfo->Layout || baseInfo->Layout->empty()) continue;
      if (!handedDown || baseInfo->ByRefSelf || baseInfo->Layout->size() == 1) return &*baseInfo->Layout;
    }
    return nullptr;
  };

  FieldLayout layout;
  if (own.empty() && !superInit) {
    for (const std::string& base : cls.Bases) {
      if (IsEnumBase(base)) continue;
      if (const FieldLayout* inherited = baseLayout(base, true)) {
        layout = *inherited;
        break;
      }
    }
  } else if (superInit) {
    const FieldLayout* parent = nullptr;
    for (const std::string& base : cls.Bases) {
      if (IsEnumBase(base)) continue;
      if ((parent = baseLayout(base, false)) != nullptr) break;
    }
    if (parent != nullptr) {
      for (const FieldEntry& entry : *parent) {
        bool redefined = false;
        for (const FieldEntry& mine : own) redefined = redefined || mine.Field == entry.Field;
        if (!redefined) layout.push_back(entry);
      }
    }
    layout.insert(layout.end(), own.begin(), own.end());
  } else {
    layout = std::move(own);
  }

  for (const FieldEntry& entry : layout)
    if (!entry.Type.empty() && !IsScalarTypeName(entry.Type))
      info.FieldClasses[entry.Field] = ResolveCallee(entry.Type);
  // Fields built by a constructor call: `self.x = K(...)`.
  for (const Statement* member : cls.Body->Statements) {
    const auto* init = As<FunctionDef>(member);
    if (init == nullptr || init->Name != "__init__" || init->Body == nullptr) continue;
    for (const Statement* stmt : init->Body->Statements) {
      const auto* assign = As<AssignStmt>(stmt);
      const auto* target = assign != nullptr ? As<MemberAccessExpr>(assign->Target) : nullptr;
      const auto* self = target != nullptr ? As<VariableExpr>(target->Object) : nullptr;
      const auto* call = As<CallExpr>(assign != nullptr ? assign->Value : nullptr);
      const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
      if (self == nullptr || self->Name != "self" || callee == nullptr || IsScalarTypeName(callee->Name)) continue;
      const std::string resolved = ResolveCallee(callee->Name.Str());
      // A function's result is no instance: the field holds what it returns
      // (a byte kept 232 of 1000).
      const FunctionInfo* fn = State.Functions.find(resolved);
      const DataType returns = fn != nullptr ? fn->ReturnType().Type : DataType::UNKNOWN;
      if (returns >= DataType::INT8 && returns <= DataType::INT32 &&
          !State.Classes.contains(resolved) && !State.ClassNames.contains(callee->Name)) {
        if (!assign->TypeAnnotation.IsSet())
          for (FieldEntry& entry : layout)
            if (entry.Field == target->Member && entry.Type == "uint8" && entry.CtorParam.empty())
              entry.Type = ir::SourceTypeName(returns);
        continue;
      }
      if (!info.FieldClasses.contains(target->Member)) info.FieldClasses[target->Member] = resolved;
    }
  }
  info.SuperInit = superInit;
  info.Layout = std::make_shared<const FieldLayout>(std::move(layout));
}

void ProgramLowering::ChooseMethodLowering(FunctionDef& method, FunctionInfo record, const std::string& qualifiedClass,
                                     const std::string& qm, const MethodTable& methods) {
  // Entries of the class table never move: the layout is read in place.
  static const FieldLayout kNoFields;
  const FieldLayout* known = ClassLayoutOf(qualifiedClass);
  const FieldLayout& layout = known != nullptr ? *known : kNoFields;
  if (method.IsOutline) {
    RegisterOutlinedMethod(method, qualifiedClass, layout, qm, methods);
    return;
  }
  // An inline definition already under this name keeps it.
  const bool nameTaken = IsExpandedFunction(qm) || State.OverloadedNames.contains(qm);
  if (!IsOutlineSafe(method, layout)) {
    if (!nameTaken) RegisterFunction(Sym(qm), std::move(record));
    State.DeferredInlineMethods[qm] = &method;
    return;
  }
  // Changing the only field and returning a value at once cannot be
  // written back through one result: always expanded.
  if (layout.size() == 1 && MethodMutatesField(method, layout.front().Field, methods) &&
      MethodHasReturnStmt(method)) {
    record.Expanded = true;
    RegisterFunction(Sym(qm), std::move(record));
    State.DeferredInlineMethods[qm] = &method;
    return;
  }
  RegisterOutlinedMethod(method, qualifiedClass, layout, qm, methods);
}

void ProgramLowering::RegisterOutlinedMethod(FunctionDef& method, const std::string& qualifiedClass,
                                       const FieldLayout& layout, const std::string& qm,
                                       const MethodTable& methods) {
  common::Arena& arena = State.GeneratedNodes;
  ClassInfo& cls = State.Classes[qualifiedClass];
  if (layout.size() > 1) cls.ByRefSelf = true;
  const bool byRef = cls.ByRefSelf;

  OutlinedMethod outlined;
  outlined.Source = &method;
  // `layout` is the class's own (or no fields when it has none): the
  // method shares it rather than holding a copy.
  outlined.Layout = cls.Layout;
  outlined.ByRefSelf = byRef;
  std::vector<Param> params;
  if (byRef) {
    params.push_back(Param{Sym("self"), Sym("bytearray"), nullptr});
    if (cls.FieldOffsets == nullptr || cls.OffsetsLayout != &layout) {
      cls.FieldOffsets = std::make_shared<const FieldOffsetTable>(FieldOffsets(layout));
      cls.OffsetsLayout = &layout;
    }
    outlined.FieldOffsets = cls.FieldOffsets;
  } else {
    for (const FieldEntry& entry : layout) params.push_back(Param{Sym("self_" + entry.Field), Sym(entry.Type), nullptr});
  }
  for (std::size_t i = 1; i < method.Params.size(); ++i) params.push_back(method.Params[i]);

  std::string returnType(method.ReturnType.Text());
  Block* body = method.Body;
  if (!byRef && layout.size() == 1 && MethodMutatesField(method, layout.front().Field, methods) &&
      !MethodHasReturnStmt(method)) {
    // Write-back: the new value of the field is the result, which the
    // caller stores back into the instance.
    const FieldEntry& field = layout.front();
    body = arena.Make<Block>();
    body->Line = method.Body != nullptr ? method.Body->Line : method.Line;
    if (method.Body != nullptr) body->Statements = method.Body->Statements;
    auto* back = arena.Make<ReturnStmt>();
    back->Value = arena.Make<MemberAccessExpr>(arena.Make<VariableExpr>(Sym("self")), Sym(field.Field));
    body->Statements.push_back(back);
    returnType = field.Type;
    // `layout` is the class's own, which the record holds.
    outlined.WriteBackField = &field.Field;
    outlined.WriteBackType = ir::DataTypeExtensions::StringToDataType(field.Type);
    cls.WriteBackFields.insert(field.Field);
  }

  auto* def = arena.Make<FunctionDef>(method.Name, std::move(params), Sym(returnType), body, false);
  def->Line = method.Line;
  State.FunctionWorkList.push_back(def, ModulePrefix(), Pos.File, Pos.Module, Pos.ModuleName);
  FunctionInfo info = FunctionInfo::Of(*def, State.Signatures);
  info.OwnerClass = Sym(qualifiedClass);
  RegisterFunction(Sym(qm), std::move(info));
  State.OutlinedMethods.Enter(Sym(qm), std::move(outlined));
}

const ClassInfo* ProgramLowering::ClassNamed(const std::string& text) const {
  // Most callers ask of a return type, in programs that may have no class.
  if (text.empty() || State.Classes.empty()) return nullptr;
  const HashedName name(text);
  if (const ClassInfo* info = State.Classes.find(name)) return info;
  // A builtin name without a dot (most return types: "uint8") resolves to
  // itself, which was just looked up.
  if (State.BuiltinNames.contains(name) && text.find('.') == std::string::npos) return nullptr;
  return State.Classes.find(ResolveCallee(text));
}

void ProgramLowering::ScanNestedClassMembers(ClassDef& nested, const std::string& outerPrefix) {
  if (HasEnumBase(nested) || nested.Body == nullptr) return;
  State.ClassNames.insert(std::string(nested.Name.Text()));
  const std::string saved = ModulePrefix();
  const std::string qualifiedClass = outerPrefix + nested.Name;
  ModulePrefix() = outerPrefix + nested.Name + "_";
  State.Classes[qualifiedClass];
  for (Statement* member : nested.Body->Statements) {
    if (auto* inner = As<ClassDef>(member)) {
      ScanNestedClassMembers(*inner, ModulePrefix());
      continue;
    }
    auto* method = As<FunctionDef>(member);
    if (method == nullptr) continue;
    const std::string qm = ModulePrefix() + method->Name;
    State.Classes[qualifiedClass].DirectMethods.insert(std::string(method->Name.Text()));
    ++State.MethodsEntered;
    FunctionInfo record = FunctionInfo::Of(*method, State.Signatures);
    if (method->IsPropertySetter) {
      const std::string key = qm + "___setter";
      record.Expanded = true;
      RegisterFunction(Sym(key), std::move(record));
      State.PropertySetters[qualifiedClass + "." + method->Decorated().PropertyName] = key;
      continue;
    }
    record.OwnerClass = Sym(qualifiedClass);
    if (!method->IsInline) {
      // Lowered as an ordinary function: nested classes get no layout and
      // no self handling.
      State.FunctionWorkList.push_back(method, ModulePrefix(), Pos.File, Pos.Module, Pos.ModuleName);
      State.DeferredInlineMethods[qm] = method;
      if (!IsExpandedFunction(qm) && !State.OverloadedNames.contains(qm)) RegisterFunction(Sym(qm), std::move(record));
    } else {
      record.Expanded = true;
      RegisterByOverloadRule(qm, std::move(record), true);
    }
  }
  ModulePrefix() = saved;
}

} // namespace tevko::irgen

// Class instances held in byte arrays: an instance of a class passed to its
// methods by reference lives in a slot, a byte array named after the
// instance, and arrays of such instances are byte arrays of whole elements.
// Fields are laid out in the class's field order without gaps; values wider
// than a byte are little-endian.
#include "irgen/Generator.h"
#include "irgen/IndexStores.h"
#include "irgen/ScopedNameText.h"
#include "irgen/SlotConstruction.h"

#include "irgen/IrValues.h"
#include "irgen/Naming.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

namespace {

DataType FieldType(const FieldEntry& field) { return ir::DataTypeExtensions::StringToDataType(field.Type); }

// `self.<field> = <value>` (or an annotated one) directly in a body.
const Expression* InitAssignmentOf(const FunctionDef* init, const std::string& field) {
  if (init == nullptr || init->Body == nullptr) return nullptr;
  for (const Statement* stmt : init->Body->Statements) {
    if (const auto* assign = As<AssignStmt>(stmt)) {
      const auto* member = As<MemberAccessExpr>(assign->Target);
      const auto* object = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
      if (object != nullptr && object->Name == "self" && member->Member == field) return assign->Value;
    } else if (const auto* ann = As<AnnAssign>(stmt); ann != nullptr && ann->Name == "self." + field) {
      return ann->Init;
    }
  }
  return nullptr;
}

// `c` as the class a constructor call builds: a class with an __init__.
std::optional<std::string> ConstructedClass(const Generator& gen, const std::string& c) {
  if (!gen.HasConstructor(c)) return std::nullopt;
  return c;
}

// The class's __init__, its name built on the stack.
const FunctionInfo* InitOf(const Generator& gen, const std::string& cls) {
  const ScopedNameText init(cls, false, "___init__");
  return gen.State.Functions.find(HashedName(init.View()));
}

} // namespace

std::string SlotInstanceKey(const Generator& gen, const std::string& name) {
  if (gen.Fn.InlinePrefix.empty() && !gen.Fn.Name.empty() && gen.State.TopLevelCallTargets.contains(name) &&
      ((gen.Fn.Name == "main" && gen.Fn.Prefix.empty()) || gen.Fn.GlobalDecls.contains(name)))
    return gen.Fn.Prefix + name;
  if (!gen.Fn.InlinePrefix.empty()) return gen.Fn.InlinePrefix + name;
  if (!gen.Fn.Name.empty()) return Naming::LocalName(gen.Fn.Name, name);
  return name;
}

std::optional<std::string> ResolveCtorClass(const Generator& gen, const CallExpr& call) {
  std::string c;
  if (const auto* callee = As<VariableExpr>(call.Callee)) {
    c = gen.ResolveCallee(callee->Name);
  } else if (const auto* member = As<MemberAccessExpr>(call.Callee)) {
    const auto* module = As<VariableExpr>(member->Object);
    if (module != nullptr && gen.State.ModuleScopes.contains(module->Name)) {
      c = module->Name;
      for (char& ch : c)
        if (ch == '.') ch = '_';
      c += "_" + member->Member;
    }
  }
  return ConstructedClass(gen, c);
}

bool IsPlainSlotConstructor(const Generator& gen, const std::string& cls) {
  const ClassInfo* info = gen.State.Classes.find(cls);
  if (info == nullptr || !info->ByRefSelf || info->SuperInit || !info->Layout || info->Layout->empty()) return false;
  for (const FieldEntry& field : *info->Layout)
    if (field.CtorParam.empty() || !layout::IsScalarTypeName(field.Type)) return false;
  // Building the slot from the arguments skips the constructor's body: only
  // a body that does nothing but copy parameters into fields allows that.
  const FunctionInfo* init = InitOf(gen, cls);
  if (init == nullptr || init->Definition == nullptr || init->Definition->Body == nullptr) return false;
  for (const Statement* stmt : init->Definition->Body->Statements) {
    if (Is<PassStmt>(stmt)) continue;
    if (const auto* e = As<ExprStmt>(stmt); e != nullptr && Is<StringLiteral>(e->Expr)) continue;
    const Expression* value = nullptr;
    if (const auto* assign = As<AssignStmt>(stmt)) {
      const auto* member = As<MemberAccessExpr>(assign->Target);
      const auto* object = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
      if (object == nullptr || object->Name != "self") return false;
      value = assign->Value;
    } else if (const auto* ann = As<AnnAssign>(stmt); ann != nullptr && ann->Name.starts_with("self.")) {
      value = ann->Init;
    } else {
      return false;
    }
    if (!Is<VariableExpr>(value)) return false;
  }
  return true;
}

namespace {

// The class's constructor definition; none without one.
const FunctionDef* InitDefinitionOf(const Generator& gen, const std::string& cls) {
  const FunctionInfo* init = InitOf(gen, cls);
  return init != nullptr ? init->Definition : nullptr;
}

// As SlotFieldArgument, with `def` the class's __init__ (looked up once per
// instance built, not per field).
ValPtr FieldArgument(Generator& gen, const std::string& cls, const FunctionDef* def, const FieldEntry& field,
                     const ExpressionList& args, const std::string& array) {
  if (!field.CtorParam.empty() && def != nullptr) {
    for (Expression* arg : args)
      if (const auto* kw = As<KeywordArgExpr>(arg); kw != nullptr && kw->Name == field.CtorParam)
        return gen.VisitExpression(*kw->Value);
    for (std::size_t p = 1; p < def->Params.size(); ++p) {
      if (def->Params[p].Name != field.CtorParam) continue;
      std::size_t positional = 0;
      for (Expression* arg : args) {
        if (Is<KeywordArgExpr>(arg)) continue;
        if (positional++ == p - 1) return gen.VisitExpression(*arg);
      }
      if (def->Params[p].Default != nullptr) return gen.VisitExpression(*def->Params[p].Default);
      return Const(0);
    }
  }
  // A field the constructor sets to a constant of its own.
  if (const Expression* value = InitAssignmentOf(def, field.Field))
    if (const std::optional<std::int32_t> c = gen.TryEvalConstant(value)) return Const(*c);
  throw gen.UserError("cannot build '" + WrittenClassName(gen, cls) + "' in an element of '" + array + "': field '" +
                  field.Field + "' is set in __init__ neither from a parameter nor to a constant");
}

} // namespace

ValPtr SlotFieldArgument(Generator& gen, const std::string& cls, const FieldEntry& field, const ExpressionList& args,
                         const std::string& array) {
  return FieldArgument(gen, cls, InitDefinitionOf(gen, cls), field, args, array);
}

bool IsDeclaredConst(const Generator& gen, const std::string& name) {
  // Most programs declare no const names: then nothing is built to look up.
  if (gen.State.ConstGlobalNames.empty()) return false;
  return gen.State.ConstGlobalNames.contains(name) ||
         (!gen.Fn.Name.empty() && gen.State.ConstGlobalNames.contains(ScopedNameText(gen.Fn, name).View()));
}

std::string WrittenClassName(const Generator& gen, const std::string& cls) {
  for (const auto& [bare, prefix] : gen.State.ClassDeclPrefix)
    if (prefix + bare == cls) return bare;
  return cls;
}

std::string RegisterInstanceSlot(Generator& gen, const std::string& key, const std::string& cls) {
  const std::string slot = key + "__slot";
  gen.State.ArraySizes[slot] = layout::InstanceSize(*gen.State.Classes.at(cls).Layout);
  gen.State.ArrayElemTypes[slot] = DataType::UINT8;
  gen.State.GlobalArrayNames.insert(slot);
  return slot;
}

void EmitSlotConstruction(Generator& gen, VariableExpr& target, const std::string& cls, const ExpressionList& args) {
  const std::string key = SlotInstanceKey(gen, target.Name);
  gen.InvalidateAliasesForWrite(target.Name);
  gen.CleanCtState(key);
  const std::string slot = RegisterInstanceSlot(gen, key, cls);
  const std::int32_t size = gen.State.ArraySizes.at(slot);
  const FunctionDef* def = InitDefinitionOf(gen, cls);
  std::int32_t offset = 0;
  for (const FieldEntry& field : *gen.State.Classes.at(cls).Layout) {
    const ValPtr v = FieldArgument(gen, cls, def, field, args, target.Name);
    gen.EmitSlotFieldStore(slot, false, offset, FieldType(field), v, size, false);
    offset += layout::FieldSize(field);
  }
  gen.State.InstanceClass[key] = cls;
  gen.State.InstanceSlots[key] = slot;
  gen.State.FlattenedInstances.erase(key);
}

void EmitSlotFactoryCall(Generator& gen, VariableExpr& target, const std::string& function, const std::string& cls,
                         const ExpressionList& args) {
  const std::string key = SlotInstanceKey(gen, target.Name);
  gen.InvalidateAliasesForWrite(target.Name);
  gen.CleanCtState(key);
  const std::string slot = RegisterInstanceSlot(gen, key, cls);
  std::vector<ValPtr> values;
  values.reserve(args.size() + 1);
  values.push_back(ir::Make<ir::ArrayBase>(slot));
  for (Expression* arg : args) values.push_back(gen.VisitExpression(*arg));
  gen.Emit(ir::Make<ir::Call>(function, ir::MakeValList(std::move(values)), ValPtr(ir::Make<ir::NoneVal>())));
  gen.State.InstanceClass[key] = cls;
  gen.State.InstanceSlots[key] = slot;
  gen.State.FlattenedInstances.erase(key);
}

void EmitInstanceArrayStore(Generator& gen, const std::string& array, const std::string& cls, Expression& index,
                            const ExpressionList& args) {
  const std::int32_t stride = gen.State.InstanceArrayStrides.at(array);
  const std::int32_t total = gen.State.ArraySizes.at(array);
  const std::string shown = array.substr(array.rfind('.') == std::string::npos ? 0 : array.rfind('.') + 1);
  ValPtr i = gen.VisitExpression(index);
  std::optional<std::int32_t> constant = ir::ConstantValue(*i);
  if (constant) constant = CheckedConstIndex(gen, *constant, stride > 0 ? total / stride : 0);
  const FunctionDef* def = InitDefinitionOf(gen, cls);
  std::int32_t offset = 0;
  for (const FieldEntry& field : *gen.State.Classes.at(cls).Layout) {
    const ValPtr v = FieldArgument(gen, cls, def, field, args, shown);
    const DataType t = FieldType(field);
    const std::int32_t n = layout::FieldSize(field);
    ValPtr base;
    if (constant) {
      base = Const(stride * *constant + offset);
    } else {
      ValPtr scaled = gen.MakeTemp(DataType::UINT16);
      gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, i, Const(stride), scaled));
      base = gen.MakeTemp(DataType::UINT16);
      gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, scaled, Const(offset), base));
    }
    for (std::int32_t b = 0; b < n; ++b) {
      ValPtr x = gen.MakeTemp(DataType::UINT8);
      if (b == 0) {
        gen.Emit(ir::Make<ir::Copy>(v, x));
      } else {
        ValPtr s = gen.MakeTemp(t);
        gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::RShift, v, Const(8 * b), s));
        gen.Emit(ir::Make<ir::Copy>(s, x));
      }
      ValPtr at = base;
      if (b > 0 && constant) {
        at = Const(*ir::ConstantValue(*base) + b);
      } else if (b > 0) {
        at = gen.MakeTemp(DataType::UINT16);
        gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, base, Const(b), at));
      }
      gen.Emit(ir::Make<ir::ArrayStore>(array, at, x, DataType::UINT8, total));
    }
    offset += n;
  }
}

bool TryEmitSlotAssign(Generator& gen, AssignStmt& s) {
  auto* call = As<CallExpr>(s.Value);
  if (call == nullptr) return false;
  if (auto* target = As<VariableExpr>(s.Target)) {
    // A named callee is resolved once, for both the constructor and the
    // factory it may be.
    const auto* callee = As<VariableExpr>(call->Callee);
    const std::string c = callee != nullptr ? gen.ResolveCallee(callee->Name) : std::string();
    const std::optional<std::string> constructed =
        callee != nullptr ? ConstructedClass(gen, c) : ResolveCtorClass(gen, *call);
    if (constructed && IsPlainSlotConstructor(gen, *constructed)) {
      if (IsDeclaredConst(gen, target->Name))
        throw gen.UserError("cannot assign to constant '" + target->Name + "' (declared const)");
      EmitSlotConstruction(gen, *target, *constructed, call->Args);
      return true;
    }
    if (callee == nullptr) return false;
    const FunctionInfo* f = gen.State.Functions.find(c);
    if (f == nullptr || f->Expanded || !f->OwnerClass.empty()) return false;
    const std::string returned(f->ReturnType.Text);
    const ClassInfo* cls = gen.ClassNamed(returned);
    if (cls == nullptr || !cls->ByRefSelf || !cls->Layout) return false;
    const std::string qualified = gen.State.Classes.contains(returned) ? returned : gen.ResolveCallee(returned);
    EmitSlotFactoryCall(gen, *target, c, qualified, call->Args);
    return true;
  }
  auto* index = As<IndexExpr>(s.Target);
  const auto* array = index != nullptr ? As<VariableExpr>(index->Object) : nullptr;
  if (array == nullptr || Is<SliceExpr>(index->Index)) return false;
  std::string key = gen.Fn.Name.empty() ? array->Name : Naming::LocalName(gen.Fn.Name, array->Name);
  const std::string* cls = gen.State.InstanceArrayClasses.find(key);
  if (cls == nullptr) {
    cls = gen.State.InstanceArrayClasses.find(array->Name);
    if (cls == nullptr) return false;
    key = array->Name;
  }
  const std::optional<std::string> constructed = ResolveCtorClass(gen, *call);
  if (!constructed || *cls != *constructed) return false;
  EmitInstanceArrayStore(gen, key, *cls, *index->Index, call->Args);
  return true;
}

} // namespace tevko::irgen

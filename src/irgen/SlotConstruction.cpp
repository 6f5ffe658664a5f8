// Class instances held in byte arrays: an instance of a class passed to its
// methods by reference lives in a slot, a byte array named after the
// instance, and arrays of such instances are byte arrays of whole elements.
// Fields are laid out in the class's field order without gaps; values wider
// than a byte are little-endian.
#include "irgen/Generator.h"
#include "irgen/Access.h"
#include "irgen/Assignments.h"
#include "irgen/SlotFields.h"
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

} // namespace

// `c` as the class a constructor call builds: a class with an __init__.
std::optional<std::string> SlotLookup::ConstructedClass(const std::string& c) const {
  if (!Gen.Program.HasConstructor(c)) return std::nullopt;
  return c;
}

// The class's __init__, its name built on the stack.
const FunctionInfo* SlotLookup::InitOf(const std::string& cls) const {
  // The init function's name is the class name followed directly by "___init__" with no dot, so
  // class "Point" gives "Point___init__"; the text lives on the stack and only the lookup hashes
  // it.
  const ScopedNameText init(cls, false, "___init__");
  return Gen.State.Functions.find(HashedName(init.View()));
}

// The checks run in order: a module-level instance (top-level code in main, or a function that
// declares the name global) gets the module prefix; otherwise an inline expansion's prefix, then
// the enclosing function's local name, then the bare name. For example, in main with "p" among the
// top-level call targets under the module prefix, the key is that prefix plus "p".
std::string SlotLookup::SlotInstanceKey(const std::string& name) const {
  // Main's top-level code (a module's code run in main included) and a
  // `global` declaration store the module's instance.
  if (Gen.InlinePrefix().empty() && !Gen.FunctionName().empty() &&
      (Gen.State.TopLevelCallTargets.contains(name) ||
       (Gen.FunctionName() == "main" && Gen.State.TopLevelCallTargets.contains(Gen.ModulePrefix() + name))) &&
      (Gen.FunctionName() == "main" || Gen.DeclaresGlobal(name)))
    return Gen.ModulePrefix() + name;
  if (!Gen.InlinePrefix().empty()) return Gen.InlinePrefix() + name;
  if (!Gen.FunctionName().empty()) return Naming::LocalName(Gen.FunctionName(), name);
  return name;
}

std::optional<std::string> SlotLookup::ResolveCtorClass(const CallExpr& call) const {
  std::string c;
  if (const auto* callee = As<VariableExpr>(call.Callee)) {
    c = Gen.ResolveCallee(callee->Name);
  } else if (const auto* member = As<MemberAccessExpr>(call.Callee)) {
    const auto* module = As<VariableExpr>(member->Object);
    if (module != nullptr && Gen.State.ModuleScopes.contains(module->Name)) {
      c = module->Name;
      // A dotted module name has its dots replaced by underscores before the member is appended,
      // so module "a.b" and member "Point" give "a_b_Point". A callee of neither shape leaves `c`
      // empty.
      for (char& ch : c)
        if (ch == '.') ch = '_';
      c += "_" + member->Member;
    }
  }
  return ConstructedClass(c);
}

bool SlotLookup::IsPlainSlotConstructor(const std::string& cls) const {
  const ClassInfo* info = Gen.State.Classes.find(cls);
  // Only a by-reference class with no superclass initializer and a non-empty layout qualifies.
  // Each field must come from a constructor parameter and have a scalar type, since the slot is
  // filled from the arguments alone.
  if (info == nullptr || !info->ByRefSelf || info->SuperInit || !info->Layout || info->Layout->empty()) return false;
  for (const FieldEntry& field : *info->Layout)
    if (field.CtorParam.empty() || !layout::IsScalarTypeName(field.Type)) return false;
  // Building the slot from the arguments skips the constructor's body: only
  // a body that does nothing but copy parameters into fields allows that.
  const FunctionInfo* init = InitOf(cls);
  if (init == nullptr || init->Definition == nullptr || init->Definition->Body == nullptr) return false;
  // The body may hold only pass, a string-literal statement, and assignments to a member of self,
  // plain or annotated, whose value is a bare name. Which field is assigned is not checked here;
  // the layout's constructor parameters decide the stored values.
  for (const Statement* stmt : init->Definition->Body->Statements) {
    if (Is<PassStmt>(stmt)) continue;
    if (const auto* e = As<ExprStmt>(stmt); e != nullptr && Is<StringLiteral>(e->Expr)) continue;
    const Expression* value = nullptr;
    if (const auto* assign = As<AssignStmt>(stmt)) {
      const auto* member = As<MemberAccessExpr>(assign->Target);
      const auto* object = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
      if (object == nullptr || object->Name != "self") return false;
      value = assign->Value;
    } else if (const auto* ann = As<AnnAssign>(stmt); ann != nullptr && ann->Name.View().starts_with("self.")) {
      value = ann->Init;
    } else {
      return false;
    }
    if (!Is<VariableExpr>(value)) return false;
  }
  return true;
}

// The class's constructor definition; none without one.
const FunctionDef* SlotLookup::InitDefinitionOf(const std::string& cls) const {
  const FunctionInfo* init = InitOf(cls);
  return init != nullptr ? init->Definition : nullptr;
}

// As SlotFieldArgument, with `def` the class's __init__ (looked up once per
// instance built, not per field).
ValPtr SlotConstruction::FieldArgument(const std::string& cls, const FunctionDef* def, const FieldEntry& field,
                     const ExpressionList& args, const std::string& array) {
  // The value is found in this order: a keyword argument named after the field's parameter, then
  // the positional argument at that parameter's place, then its default, then 0. Parameter 0 is
  // self, so parameter p takes the non-keyword argument at position p - 1. With `__init__(self, x,
  // y)`, field parameter "y" takes the second positional argument.
  if (!field.CtorParam.empty() && def != nullptr) {
    for (Expression* arg : args)
      if (const auto* kw = As<KeywordArgExpr>(arg); kw != nullptr && kw->Name == field.CtorParam)
        return Gen.VisitExpression(*kw->Value);
    for (std::size_t p = 1; p < def->Params.size(); ++p) {
      if (def->Params[p].Name != field.CtorParam) continue;
      std::size_t positional = 0;
      for (Expression* arg : args) {
        if (Is<KeywordArgExpr>(arg)) continue;
        if (positional++ == p - 1) return Gen.VisitExpression(*arg);
      }
      if (def->Params[p].Default != nullptr) return Gen.VisitExpression(*def->Params[p].Default);
      // A parameter with no argument and no default yields 0 rather than an error.
      return Const(0);
    }
  }
  // A field the constructor sets to a constant of its own.
  if (const Expression* value = InitAssignmentOf(def, field.Field))
    if (const std::optional<std::int32_t> c = Gen.TryEvalConstant(value)) return Const(*c);
  throw Gen.UserError("cannot build '" + Slots.WrittenClassName(cls) + "' in an element of '" + array + "': field '" +
                  field.Field + "' is set in __init__ neither from a parameter nor to a constant");
}

ValPtr SlotConstruction::SlotFieldArgument(const std::string& cls, const FieldEntry& field, const ExpressionList& args,
                         const std::string& array) {
  // Looks the definition up on every call, unlike the per-instance lookup in the callers below.
  return FieldArgument(cls, Slots.InitDefinitionOf(cls), field, args, array);
}

bool SlotLookup::IsDeclaredConst(std::string_view name) const {
  // Most programs declare no const names: then nothing is built to look up.
  if (Gen.State.ConstGlobalNames.empty()) return false;
  // Checks the bare name first, then, inside a function, the name scoped as other locals are.
  return Gen.State.ConstGlobalNames.contains(name) ||
         (!Gen.FunctionName().empty() &&
          Gen.State.ConstGlobalNames.contains(ScopedNameText(Gen.InlinePrefix(), Gen.FunctionName(), name).View()));
}

std::string SlotLookup::WrittenClassName(const std::string& cls) const {
  // Strips the first declaration prefix that rebuilds `cls`, so prefix "m_" with bare "Point"
  // turns "m_Point" back into "Point". Used for messages only.
  for (const auto& [bare, prefix] : Gen.State.ClassDeclPrefix)
    if (prefix + bare == cls) return bare;
  return cls;
}

std::string SlotConstruction::RegisterInstanceSlot(const std::string& key, const std::string& cls) {
  // Each instance gets a global byte array named key + "__slot", sized to the whole layout.
  // Building it again under the same key overwrites the same entries.
  const std::string slot = key + "__slot";
  Gen.State.ArraySizes[slot] = layout::InstanceSize(*Gen.State.Classes.at(cls).Layout);
  Gen.State.ArrayElemTypes[slot] = DataType::UINT8;
  Gen.State.GlobalArrayNames.insert(slot);
  return slot;
}

void SlotConstruction::EmitSlotConstruction(VariableExpr& target, const std::string& cls, const ExpressionList& args) {
  const std::string key = Slots.SlotInstanceKey(std::string(target.Name.Text()));
  // Aliases and compile-time state for the name are dropped before any store, so nothing later
  // reads a value known from an earlier instance.
  Assignments(Gen).InvalidateAliasesForWrite(target.Name.Text());
  Gen.CleanCtState(key);
  const std::string slot = RegisterInstanceSlot(key, cls);
  const std::int32_t size = Gen.State.ArraySizes.at(slot);
  const FunctionDef* def = Slots.InitDefinitionOf(cls);
  std::int32_t offset = 0;
  // Fields are stored back to back at running offsets, in layout order, matching the gap-free
  // layout.
  for (const FieldEntry& field : *Gen.State.Classes.at(cls).Layout) {
    const ValPtr v = FieldArgument(cls, def, field, args, std::string(target.Name.Text()));
    SlotFields(Gen).EmitSlotFieldStore(slot, false, offset, FieldType(field), v, size, false);
    offset += layout::FieldSize(field);
  }
  Gen.State.InstanceClass[key] = cls;
  Gen.State.InstanceSlots[key] = slot;
  // Recording the class and slot, and forgetting any flattened form, makes later accesses to the
  // instance go through the slot.
  Gen.State.FlattenedInstances.erase(key);
}

void SlotConstruction::EmitSlotFactoryCall(VariableExpr& target, const std::string& function, const std::string& cls,
                         const ExpressionList& args) {
  const std::string key = Slots.SlotInstanceKey(std::string(target.Name.Text()));
  Assignments(Gen).InvalidateAliasesForWrite(target.Name.Text());
  Gen.CleanCtState(key);
  const std::string slot = RegisterInstanceSlot(key, cls);
  std::vector<ValPtr> values;
  values.reserve(args.size() + 1);
  // The factory receives the slot's base address as its first argument, ahead of the call's own
  // arguments, and fills the slot itself; the call yields no value.
  values.push_back(ir::Make<ir::ArrayBase>(Gen.Sym(slot)));
  for (Expression* arg : args) values.push_back(Gen.VisitExpression(*arg));
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(function), ir::MakeValList(std::move(values)), ValPtr(ir::Make<ir::NoneVal>())));
  Gen.State.InstanceClass[key] = cls;
  Gen.State.InstanceSlots[key] = slot;
  Gen.State.FlattenedInstances.erase(key);
}

void SlotConstruction::EmitInstanceArrayStore(const std::string& array, const std::string& cls, Expression& index,
                            const ExpressionList& args) {
  const std::int32_t stride = Gen.State.InstanceArrayStrides.at(array);
  const std::int32_t total = Gen.State.ArraySizes.at(array);
  // The text after the last dot of the array's name, used in messages.
  const std::string shown = array.substr(array.rfind('.') == std::string::npos ? 0 : array.rfind('.') + 1);
  ValPtr i = Gen.VisitExpression(index);
  std::optional<std::int32_t> constant = ir::ConstantValue(*i);
  // A constant index is checked against the element count, total / stride; a stride of 0 gives a
  // count of 0.
  if (constant) constant = IndexStores(Gen).CheckedConstIndex(*constant, stride > 0 ? total / stride : 0);
  const FunctionDef* def = Slots.InitDefinitionOf(cls);
  std::int32_t offset = 0;
  for (const FieldEntry& field : *Gen.State.Classes.at(cls).Layout) {
    const ValPtr v = FieldArgument(cls, def, field, args, shown);
    const DataType t = FieldType(field);
    const std::int32_t n = layout::FieldSize(field);
    ValPtr base;
    if (constant) {
      // With a constant index each byte address is known at compile time. Stride 4, index 2 and
      // field offset 1 give base 9.
      base = Const(stride * *constant + offset);
    } else {
      // Otherwise the address is index * stride + offset, computed in 16-bit temporaries.
      ValPtr scaled = Gen.MakeTemp(DataType::UINT16);
      Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Mul, i, Const(stride), scaled));
      base = Gen.MakeTemp(DataType::UINT16);
      Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, scaled, Const(offset), base));
    }
    // Each field is written one byte at a time, low byte first. Byte b is the value shifted right
    // by 8 * b and narrowed by the copy into an 8-bit temporary. A 2-byte field at base 9 thus
    // writes bytes 9 and 10.
    for (std::int32_t b = 0; b < n; ++b) {
      ValPtr x = Gen.MakeTemp(DataType::UINT8);
      if (b == 0) {
        Gen.Emit(ir::Make<ir::Copy>(v, x));
      } else {
        ValPtr s = Gen.MakeTemp(t);
        Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::RShift, v, Const(8 * b), s));
        Gen.Emit(ir::Make<ir::Copy>(s, x));
      }
      ValPtr at = base;
      if (b > 0 && constant) {
        at = Const(*ir::ConstantValue(*base) + b);
      } else if (b > 0) {
        at = Gen.MakeTemp(DataType::UINT16);
        Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, base, Const(b), at));
      }
      Gen.Emit(ir::Make<ir::ArrayStore>(Gen.Sym(array), at, x, DataType::UINT8, total));
    }
    offset += n;
  }
}

bool SlotConstruction::TryEmitSlotAssign(AssignStmt& s) {
  auto* call = As<CallExpr>(s.Value);
  // A false result leaves the statement to the other assignment lowerings.
  if (call == nullptr) return false;
  if (auto* target = As<VariableExpr>(s.Target)) {
    // A named callee is resolved once, for both the constructor and the
    // factory it may be.
    const auto* callee = As<VariableExpr>(call->Callee);
    std::string c = callee != nullptr ? Gen.ResolveCallee(callee->Name) : std::string();
    const std::optional<std::string> constructed =
        callee != nullptr ? Slots.ConstructedClass(c) : Slots.ResolveCtorClass(*call);
    // Only a constructor that merely copies parameters into fields is built inline; any other call
    // falls through to the factory check.
    if (constructed && Slots.IsPlainSlotConstructor(*constructed)) {
      if (Slots.IsDeclaredConst(target->Name.Text()))
        throw Gen.UserError("cannot assign to constant '" + target->Name + "' (declared const)");
      EmitSlotConstruction(*target, *constructed, call->Args);
      return true;
    }
    // A factory named through its module (`shapes.unit()`).
    if (callee == nullptr)
      if (std::optional<std::string> named = AccessFacts(Gen).ModuleMemberName(*call->Callee)) c = std::move(*named);
    if (c.empty()) return false;
    const FunctionInfo* f = Gen.State.Functions.find(c);
    // A factory is a function that is not expanded inline and not a method, whose declared return
    // type is a by-reference class with a layout.
    if (f == nullptr || f->Expanded || !f->OwnerClass.empty()) return false;
    const std::string returned = Gen.Program.DeclaredReturnType(*f);
    const ClassInfo* cls = Gen.Program.ClassNamed(returned);
    if (cls == nullptr || !cls->ByRefSelf || !cls->Layout) return false;
    // The return type is used as written if it names a registered class, otherwise as the callee
    // resolution qualifies it.
    const std::string qualified = Gen.State.Classes.contains(returned) ? returned : Gen.ResolveCallee(returned);
    EmitSlotFactoryCall(*target, c, qualified, call->Args);
    return true;
  }
  auto* index = As<IndexExpr>(s.Target);
  const auto* array = index != nullptr ? As<VariableExpr>(index->Object) : nullptr;
  // A slice target is not an element store.
  if (array == nullptr || Is<SliceExpr>(index->Index)) return false;
  // The function-local array name is tried first, then the bare name.
  std::string key = Gen.FunctionName().empty() ? std::string(array->Name.Text()) : Naming::LocalName(Gen.FunctionName(), array->Name);
  const std::string* cls = Gen.State.InstanceArrayClasses.find(key);
  if (cls == nullptr) {
    cls = Gen.State.InstanceArrayClasses.find(array->Name);
    if (cls == nullptr) return false;
    key = array->Name;
  }
  const std::optional<std::string> constructed = Slots.ResolveCtorClass(*call);
  // The constructed class must be exactly the array's element class.
  if (!constructed || *cls != *constructed) return false;
  EmitInstanceArrayStore(key, *cls, *index->Index, call->Args);
  return true;
}

} // namespace tevko::irgen

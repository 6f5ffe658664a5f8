// Where a constructed instance lives: the name a constructor or factory
// result is assigned to becomes the instance before the value is lowered,
// and a flattened instance that must be passed by reference gets a slot.
#include "irgen/Generator.h"
#include "irgen/ConstructorTargets.h"
#include "irgen/Access.h"
#include "irgen/InstanceLookup.h"
#include "irgen/SlotFields.h"
#include "irgen/ScopedNameText.h"
#include "irgen/SlotConstruction.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

bool ProgramLowering::HasConstructor(const std::string& cls) const {
  // Asked of most assignments from a call: the constructors are found by
  // their class's name, and a program without any asks nothing.
  if (cls.empty() || State.ConstructorKeys.empty()) return false;
  const ir::Symbol* init = State.ConstructorKeys.find(std::string_view(cls));
  return init != nullptr && (State.Functions.contains(*init) || State.OverloadedNames.contains(*init));
}

void ConstructorTargets::EmitConstructorTargetSetup(AssignStmt& s, VariableExpr& target) {
  auto* call = As<CallExpr>(s.Value);
  if (call == nullptr) return;
  std::string cls;
  const auto* calleeName = As<VariableExpr>(call->Callee);
  if (calleeName != nullptr) {
    cls = Gen.ResolveCallee(calleeName->Name);
  } else if (const auto* member = As<MemberAccessExpr>(call->Callee)) {
    if (const auto* module = As<VariableExpr>(member->Object);
        module && Gen.State.ModuleScopes.contains(module->Name)) {
      const std::string* from = Gen.State.ImportedFrom.find(module->Name);
      std::string dotted = from != nullptr ? *from : std::string(module->Name.Text());
      for (char& c : dotted)
        if (c == '.') c = '_';
      cls = dotted + "_" + member->Member;
    } else if (const auto* object = As<VariableExpr>(member->Object)) {
      RefuseExpandedMethodFactory(*object, std::string(member->Member.Text()), target);
    }
  }

  // A factory function: the class it constructs in its returns (the last
  // such return wins).
  bool constructs = Gen.Program.HasConstructor(cls);
  if (!cls.empty() && !constructs) {
    if (const FunctionInfo* factory = Gen.State.Functions.find(cls); factory != nullptr && factory->Expanded &&
                                                                 factory->Definition != nullptr &&
                                                                 factory->Definition->Body != nullptr) {
      for (const Statement* stmt : factory->Definition->Body->Statements) {
        const auto* ret = As<ReturnStmt>(stmt);
        const auto* made = ret != nullptr ? As<CallExpr>(ret->Value) : nullptr;
        const auto* callee = made != nullptr ? As<VariableExpr>(made->Callee) : nullptr;
        if (callee == nullptr) continue;
        if (std::string c = Gen.ResolveCallee(callee->Name); Gen.Program.HasConstructor(c)) {
          cls = std::move(c);
          constructs = true;
        }
      }
    }
  }

  if (constructs) {
    std::string key = Gen.ScopedName(target.Name);
    if (Gen.InlinePrefix().empty() && !Gen.FunctionName().empty() &&
        Gen.State.GlobalTypes.contains(HashedName(ScopedNameText(Gen.ModulePrefix(), false, target.Name).View())))
      key = Gen.ModulePrefix() + target.Name;
    Gen.State.InstanceClass[key] = cls;
    Gen.Inline().PendingConstructTarget = key;
    Gen.State.FlattenedInstances.insert(key);
    return;
  }

  // A function or a method returning a one-field instance returns its
  // field's value.
  std::string f;
  if (calleeName != nullptr) {
    f = Gen.ResolveCallee(calleeName->Name);
  } else if (std::optional<std::string> named = AccessFacts(Gen).ModuleMemberName(*call->Callee)) {
    f = std::move(*named);
  } else if (const auto* method = As<MemberAccessExpr>(call->Callee)) {
    const auto* object = As<VariableExpr>(method->Object);
    const std::optional<std::string> owner =
        object != nullptr ? InstanceLookup(Gen).InstanceClassOfName(*object) : std::nullopt;
    if (!owner) return;
    f = Gen.Program.ResolveMROMethod(*owner, std::string(method->Member.Text())) + "_" + method->Member;
    // A method expanded in place returns no value of its own.
    if (!Gen.State.OutlinedMethods.contains(f)) return;
  }
  if (f.empty()) return;
  if (const FunctionInfo* info = Gen.State.Functions.find(f); info == nullptr || info->Expanded) return;
  const ClassInfo* returned = Gen.Program.ClassNamed(Gen.Program.DeclaredReturnType(f));
  if (returned == nullptr || returned->SingleFieldType() == nullptr) return;
  // Recorded under the variable the name is stored in: a module global's
  // own name in the top-level code.
  std::string key = Gen.ScopedName(target.Name);
  if (const auto* bound = ir::As<ir::Variable>(Gen.ResolveNameText(std::string(target.Name.Text())));
      bound != nullptr && Gen.State.GlobalTypes.contains(bound->Name))
    key = bound->Name;
  Gen.State.InstanceClass[key] = Gen.ResolveCallee(Gen.Program.DeclaredReturnType(f));
  Gen.State.SingleValueInstances.insert(key);
}

void ConstructorTargets::RefuseExpandedMethodFactory(const VariableExpr& object, const std::string& method,
                                                     const VariableExpr& target) {
  const std::optional<std::string> owner = InstanceLookup(Gen).InstanceClassOfName(object);
  if (!owner) return;
  const std::string key = Gen.Program.ResolveMROMethod(*owner, method) + "_" + method;
  const FunctionInfo* info = Gen.State.Functions.find(key);
  if (info == nullptr || Gen.State.OutlinedMethods.contains(key) || info->Definition == nullptr ||
      info->Definition->Body == nullptr)
    return;
  // Expanded in place, the method's constructor call has no target to
  // build into: the assignment would read an instance never written.
  for (const Statement* stmt : info->Definition->Body->Statements) {
    const auto* ret = As<ReturnStmt>(stmt);
    const auto* made = ret != nullptr ? As<CallExpr>(ret->Value) : nullptr;
    const auto* callee = made != nullptr ? As<VariableExpr>(made->Callee) : nullptr;
    if (callee != nullptr && Gen.Program.HasConstructor(Gen.ResolveCallee(callee->Name)))
      throw Gen.UserError("method '" + method + "' returns a new instance of '" + callee->Name +
                          "' that cannot be assigned here; construct it where it is used, as in " + target.Name +
                          " = " + callee->Name + "(...)");
  }
}

void ConstructorTargets::MaterializeSlotFromFlattened(const std::string& name, const std::string& cls) {
  const FieldLayout* layout = Gen.Program.ClassLayoutOf(cls);
  if (layout == nullptr) return;
  const std::string key = SlotLookup(Gen).SlotInstanceKey(name);
  if (Gen.State.InstanceSlots.contains(key)) return;

  // The fields' current values, read from the flattened instance.
  struct Pending {
    std::int32_t Offset;
    DataType Type;
    ValPtr Value;
  };
  std::vector<Pending> fields;
  std::int32_t offset = 0;
  common::Arena& arena = Gen.State.GeneratedNodes;
  for (const FieldEntry& entry : *layout) {
    const DataType t = ir::DataTypeExtensions::StringToDataType(entry.Type);
    auto* object = arena.Make<VariableExpr>();
    object->Name = Gen.Sym(name);
    auto* read = arena.Make<MemberAccessExpr>(object, Gen.Sym(entry.Field));
    // A field holding a one-field instance keeps that instance's field.
    MemberAccessExpr* value = read;
    if (const std::string* held = Gen.Program.FieldClassOf(cls, entry.Field))
      if (const FieldLayout* inner = Gen.Program.ClassLayoutOf(*held); inner != nullptr && inner->size() == 1)
        value = arena.Make<MemberAccessExpr>(read, Gen.Sym(inner->front().Field));
    fields.push_back(Pending{offset, t, Gen.VisitExpression(*value)});
    offset += layout::FieldSize(entry);
  }

  const std::string slot = key + "__slot";
  Gen.State.ArraySizes[slot] = offset;
  Gen.State.ArrayElemTypes[slot] = DataType::UINT8;
  Gen.State.GlobalArrayNames.insert(slot);
  Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(key));
  Gen.State.FlattenedInstances.erase(key);
  Gen.State.InstanceClass[key] = cls;
  Gen.State.InstanceSlots[key] = slot;
  for (const Pending& field : fields)
    SlotFields(Gen).EmitSlotFieldStore(slot, false, field.Offset, field.Type, field.Value, offset, true);
}

} // namespace tevko::irgen

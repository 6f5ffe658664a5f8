// What the generator knows of the class instances names hold: the class of
// the instance a source name denotes, the definition of one of its methods,
// property getters, and the class of a value read from a field.
#include "irgen/Generator.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::ValPtr;

std::optional<std::string> Generator::InstanceClassOfName(const std::string& name) {
  const ValPtr bound = ResolveBinding(name);
  const auto* variable = ir::As<ir::Variable>(bound);
  if (variable == nullptr) return std::nullopt;
  if (const std::string* cls = State.InstanceClass.find(ChaseBeforeTemporary(variable->Name))) return *cls;
  return std::nullopt;
}

std::string Generator::ChaseBeforeTemporary(const std::string& name) const {
  // Temporaries stand for one value, not for the instance it came from.
  // The walk follows the table's own names and copies only the last.
  const std::string* current = &name;
  for (int step = 0; step < kAliasWalkLimit; ++step) {
    const std::string* next = State.AliasMap.find(*current);
    if (next == nullptr || next->starts_with("tmp_") || *next == *current) break;
    current = next;
  }
  return *current;
}

const FunctionDef* Generator::TryResolveInstanceMethodAst(const std::string& name, const std::string& method) {
  const std::optional<std::string> cls = InstanceClassOfName(name);
  if (!cls) return nullptr;
  const std::string key = ResolveMROMethod(*cls, method) + "_" + method;
  if (FunctionDef* const* def = State.ClassMethods.find(key)) return *def;
  if (const FunctionInfo* info = State.Functions.find(key)) return info->Definition;
  return nullptr;
}

bool Generator::IsPropertyGetterRead(const MemberAccessExpr& m) {
  const auto* object = As<VariableExpr>(m.Object);
  if (object == nullptr) return false;
  const std::optional<std::string> cls = InstanceClassOfName(object->Name);
  return cls && HasPropertyGetter(*cls, m.Member);
}

bool Generator::HasPropertyGetter(const std::string& cls, std::string_view member) const {
  if (State.PropertyGetters.empty()) return false;
  if (State.PropertyGetters.contains(HashedName(ScopedNameText(cls, true, member).View()))) return true;
  const std::string owner = ResolveMROMethod(cls, std::string(member));
  return owner != cls && State.PropertyGetters.contains(HashedName(ScopedNameText(owner, true, member).View()));
}

ValPtr Generator::TagSlotFieldClass(const ValPtr& v, const std::string& cls, const std::string& field) {
  const auto* temp = ir::As<ir::Temporary>(v);
  if (temp == nullptr) return v;
  const std::string* held = FieldClassOf(cls, field);
  if (held == nullptr) return v;
  const std::optional<std::string> concrete = ResolveConcreteClass(*held);
  if (!concrete) return v;
  State.InstanceClass[temp->Name] = *concrete;
  if (const FieldLayout* layout = ClassLayoutOf(*concrete); layout != nullptr && layout->size() == 1)
    State.SingleValueInstances.insert(temp->Name);
  return v;
}

const std::string* ProgramLowering::FieldClassOf(const std::string& cls, const std::string& field) const {
  const ClassInfo* info = State.Classes.find(cls);
  return info != nullptr ? info->FieldClasses.find(field) : nullptr;
}

std::int32_t Generator::ResolveAliasedArraySize(const std::string& name, std::string& arrayName) const {
  std::string current = Fn.InlinePrefix + name;
  for (int step = 0; step < kAliasWalkLimit; ++step) {
    const std::string* target = State.AliasMap.find(current);
    if (target == nullptr) break;
    if (const std::int32_t* size = State.ArraySizes.find(*target)) {
      arrayName = *target;
      return *size;
    }
    current = *target;
  }
  arrayName.clear();
  return -1;
}

} // namespace tevko::irgen

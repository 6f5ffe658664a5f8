// What the generator knows of the class instances names hold: the class of
// the instance a source name denotes, the definition of one of its methods,
// property getters, and the class of a value read from a field.
#include "irgen/Generator.h"
#include "irgen/InstanceLookup.h"
#include "irgen/ReadReach.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::ValPtr;

bool Generator::ReadMayNameOtherInstance(ir::Symbol name, std::string_view scoped,
                                         std::optional<NameBinding> binding) const {
  // Every variable Resolve gives other than `scoped` is `name` behind some
  // scope, but for an alias's target (only a name with two dots is walked)
  // and an import under another name. Reads that may refuse the name or
  // give it a text (interning the text) act: they must run where they ran.
  const std::string_view text = name.View();
  if (!State.VaryingTexts.empty() || !State.ReassignedTexts.empty() || !State.UnsizedModuleLists.empty() ||
      !State.StringValues.empty() || text == "__name__" || text == "__CHIP__" ||
      (HasTwoDots(scoped) && !Fn.Aliases.AliasMap.empty() && Fn.Aliases.AliasMap.contains(Fn.Aliases.Known(scoped))) || State.ImportedFrom.contains(name))
    return true;
  if (!State.InstanceClass.MayHaveNameEndingWith(text)) return false;
  const ProgramWideReach reach = binding ? ReachOf(*binding) : kEveryTable;
  if (reach.Symbols || reach.Imports || reach.Modules) return true;
  // A read bound to a local asks no module's or import's table: besides
  // `scoped` it may give only the global of the name, bare or under the
  // prefix, the function's local, the innermost expansion's local or an
  // enclosing expansion's (Resolve's steps 3, 7 and 10).
  auto instance = [&](std::string_view head, bool dot) {
    const ScopedNameText candidate(head, dot, text);
    if (candidate.View() == scoped) return false;
    const std::string* cls = State.InstanceClass.find(candidate.View());
    return cls != nullptr && !cls->empty();
  };
  if (instance({}, false)) return true;
  if (!Fn.Prefix.empty() && instance(Fn.Prefix, false)) return true;
  if (!Fn.Name.empty() && instance(Fn.Name, true)) return true;
  if (!Fn.Inline.InlinePrefix.empty() && instance(Fn.Inline.InlinePrefix, false)) return true;
  for (const InlineContext& context : Fn.Inline.InlineStack)
    if (instance(context.LocalPrefix, false)) return true;
  return false;
}

std::optional<std::string> InstanceLookup::InstanceClassOfName(const std::string& name) {
  return ClassOfBound(Gen.ResolveNameText(name));
}

std::optional<std::string> InstanceLookup::InstanceClassOfName(const VariableExpr& use) {
  return ClassOfBound(Gen.ResolveName(use));
}

std::optional<std::string> InstanceLookup::ClassOfBound(const ValPtr& bound) {
  const auto* variable = ir::As<ir::Variable>(bound);
  if (variable == nullptr) return std::nullopt;
  if (const std::string* cls = Gen.State.InstanceClass.find(InstanceNames(Gen).ChaseBeforeTemporary(variable->Name)))
    return *cls;
  return std::nullopt;
}

ir::Symbol InstanceNames::ChaseBeforeTemporary(ir::Symbol name) const {
  // Temporaries stand for one value, not for the instance it came from.
  const AliasTables& aliases = Gen.Aliases();
  if (aliases.AliasMap.empty()) return name;
  ir::Symbol current = aliases.Known(name);
  if (!current.IsSet()) return name;
  for (int step = 0; step < Gen.kAliasWalkLimit; ++step) {
    const ir::Symbol* next = aliases.AliasMap.find(current);
    if (next == nullptr || AliasTables::IsTemporary(*next) || *next == current) break;
    current = *next;
  }
  return current;
}

const FunctionDef* InstanceLookup::TryResolveInstanceMethodAst(const std::string& name, const std::string& method) {
  const std::optional<std::string> cls = InstanceClassOfName(name);
  if (!cls) return nullptr;
  const std::string key = Gen.Program.ResolveMROMethod(*cls, method) + "_" + method;
  if (FunctionDef* const* def = Gen.State.ClassMethods.find(key)) return *def;
  if (const FunctionInfo* info = Gen.State.Functions.find(key)) return info->Definition;
  return nullptr;
}

bool InstanceLookup::IsPropertyGetterRead(const MemberAccessExpr& m) {
  const auto* object = As<VariableExpr>(m.Object);
  if (object == nullptr) return false;
  const std::optional<std::string> cls = InstanceClassOfName(std::string(object->Name.Text()));
  return cls && InstanceNames(Gen).HasPropertyGetter(*cls, m.Member);
}

bool InstanceNames::HasPropertyGetter(const std::string& cls, std::string_view member) const {
  if (Gen.State.PropertyGetters.empty()) return false;
  if (Gen.State.PropertyGetters.contains(HashedName(ScopedNameText(cls, true, member).View()))) return true;
  const std::string owner = Gen.Program.ResolveMROMethod(cls, std::string(member));
  return owner != cls && Gen.State.PropertyGetters.contains(HashedName(ScopedNameText(owner, true, member).View()));
}

ValPtr InstanceLookup::TagSlotFieldClass(const ValPtr& v, const std::string& cls, const std::string& field) {
  const auto* temp = ir::As<ir::Temporary>(v);
  if (temp == nullptr) return v;
  const std::string* held = Gen.Program.FieldClassOf(cls, field);
  if (held == nullptr) return v;
  const std::optional<std::string> concrete = Gen.Program.ResolveConcreteClass(*held);
  if (!concrete) return v;
  Gen.State.InstanceClass[std::string(temp->Name.Text())] = *concrete;
  if (const FieldLayout* layout = Gen.Program.ClassLayoutOf(*concrete); layout != nullptr && layout->size() == 1)
    Gen.State.SingleValueInstances.insert(std::string(temp->Name.Text()));
  return v;
}

const std::string* ProgramLowering::FieldClassOf(const std::string& cls, const std::string& field) const {
  const ClassInfo* info = State.Classes.find(cls);
  return info != nullptr ? info->FieldClasses.find(field) : nullptr;
}

std::int32_t InstanceNames::ResolveAliasedArraySize(const std::string& name, std::string& arrayName) const {
  const AliasTables& aliases = Gen.Aliases();
  ir::Symbol current = aliases.AliasMap.empty() ? ir::Symbol() : aliases.Find(Gen.InlinePrefix() + name);
  for (int step = 0; step < Gen.kAliasWalkLimit; ++step) {
    const ir::Symbol* target = aliases.AliasMap.find(current);
    if (target == nullptr) break;
    current = *target;
    if (const std::int32_t* size = Gen.State.ArraySizes.find(current)) {
      arrayName = current.Str();
      return *size;
    }
  }
  arrayName.clear();
  return -1;
}

} // namespace tevko::irgen

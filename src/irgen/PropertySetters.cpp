// `obj.prop = v` for a class with a property setter: the setter's body is
// expanded in place with `self` standing for obj and its value parameter
// bound to v. A property with a getter only cannot be assigned.
#include "common/NumberText.h"
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/Assignments.h"
#include "irgen/InstanceLookup.h"
#include "irgen/PropertySetters.h"
#include "irgen/InlineExpansionScope.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

bool PropertySetters::EmitPropertySetterAssign(AssignStmt& s, MemberAccessExpr& target) {
  // A constructed value goes through the constructor's own target setup.
  if (const auto* call = As<CallExpr>(s.Value))
    if (const auto* callee = As<VariableExpr>(call->Callee);
        callee != nullptr && Gen.Program.HasConstructor(Gen.ResolveCallee(callee->Name)))
      return false;
  return TryExpandPropertySetter(target, [&]() { return Gen.VisitExpression(*s.Value); });
}

bool PropertySetters::NamesSomeProperty(std::string_view member) {
  // The tables only grow (in insertion order), so only entries added since
  // the last call are gathered: classes nested in functions add theirs while
  // the code that stores into members is lowered.
  auto gather = [&](const auto& table, std::size_t& from, auto keyOf) {
    for (auto it = table.begin() + static_cast<std::ptrdiff_t>(from); it != table.end(); ++it) {
      const std::string_view key = keyOf(*it);
      const std::size_t dot = key.rfind('.');
      Gen.State.PropertyMembers.insert(dot == std::string_view::npos ? key : key.substr(dot + 1));
    }
    from = table.size();
  };
  gather(Gen.State.PropertySetters, Gen.State.PropertySettersSeen,
         [](const auto& entry) -> std::string_view { return entry.first; });
  gather(Gen.State.PropertyGetters, Gen.State.PropertyGettersSeen,
         [](const std::string& key) -> std::string_view { return key; });
  return Gen.State.PropertyMembers.contains(member);
}

bool PropertySetters::TryExpandPropertySetter(MemberAccessExpr& target, const std::function<ValPtr()>& value) {
  // Evaluating a name has no effect of its own, so a name's member that no
  // property has is no property's, whatever the name's class.
  if (Is<VariableExpr>(target.Object) && !NamesSomeProperty(target.Member)) return false;
  // Elements of arrays of instances hold fields only; reading one here
  // would load a byte for nothing.
  if (const auto* index = As<IndexExpr>(target.Object))
    if (const auto* array = As<VariableExpr>(index->Object);
        array != nullptr && (Gen.State.InstanceArrayClasses.contains(array->Name) ||
                             Gen.State.InstanceArrayClasses.contains(
                                 HashedName(ScopedNameText(Gen.FunctionName(), true, array->Name).View()))))
      return false;
  const ValPtr o = Gen.VisitExpression(*target.Object);
  const ir::NameOfVal name = ir::NameOf(*o);
  if (name == nullptr || !(ir::Is<ir::Variable>(o) || ir::Is<ir::Temporary>(o))) return false;
  // Most member stores are no property's: the question is answered from
  // views of table entries and a key on the stack, copying nothing.
  const std::string* found = Gen.State.InstanceClass.find(Gen.WalkAliases(*name).View());
  if (found == nullptr) return false;
  const ScopedNameText propertyText(*found, true, target.Member);
  const HashedName property(propertyText.View());
  const std::string* setter = Gen.State.PropertySetters.find(property);
  if (setter == nullptr) {
    // A setter the class inherits from the base that defines the property.
    const std::string owner = Gen.Program.ResolveMROMethod(*found, std::string(target.Member.Text()));
    if (owner != *found)
      setter = Gen.State.PropertySetters.find(HashedName(ScopedNameText(owner, true, target.Member).View()));
  }
  if (setter == nullptr) {
    if (InstanceNames(Gen).HasPropertyGetter(*found, target.Member))
      throw Gen.UserError("cannot assign to read-only property '" + target.Member +
                          "': it has a @property getter but no @" + target.Member + ".setter");
    return false;
  }
  // Each name is built once and moved to where it is kept: a setter store
  // runs on every `obj.prop = v`.
  const ir::Symbol r = Gen.WalkAliases(*name);
  std::string k = *found;
  std::string setterKey = *setter;
  const ValPtr v = value();
  FunctionDef& def = *Gen.State.Functions.at(setterKey).Definition;
  // A setter that stores into its own property would expand without end.
  if (InlineFacts(Gen).IsExpansionActive(setterKey))
    throw RecursiveExpansionError(std::string(def.Name.Text()), Gen.Pos.Line);
  InlineExpansion(Gen).CheckExpansionDepth(std::string(def.Name.Text()));
  ir::Symbol exitLabel = Gen.MakeLabel();
  std::string prefix;
  prefix.append("inline").append(common::ToDecimal(Gen.Inline().InlineDepth + 1)).append(".");
  prefix.append(def.Name).append("__setter.");

  std::string self;
  self.reserve(prefix.size() + 4);
  self.append(prefix).append("self");
  Gen.Aliases().Bind(Gen.Sym(self), r);
  Gen.State.InstanceClass[self] = k;
  if (def.Params.size() >= 2) {
    const Param& param = def.Params[1];
    std::string p;
    p.reserve(prefix.size() + param.Name.Text().size());
    p.append(prefix).append(param.Name);
    const DataType t = ir::DataTypeExtensions::StringToDataType(param.Type);
    Gen.State.VarTypes[p] = t;
    Gen.State.Constants.erase(p);
    Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(p));
    if (std::optional<std::int32_t> c = ir::ConstantValue(*v); c && ir::Is<ir::Constant>(v))
      Gen.State.Constants[p] = *c;
    else if (const auto* variable = ir::As<ir::Variable>(v))
      Assignments(Gen).RecordAlias(Gen.Sym(p), variable->Name);
    else if (ir::Is<ir::Temporary>(v))
      Gen.Emit(ir::Make<ir::Copy>(v, ir::Make<ir::Variable>(Gen.Sym(p), t)));
  }

  std::string classPrefix;
  classPrefix.reserve(k.size() + 1);
  classPrefix.append(k).append("_");
  InlineExpansionScope scope(Gen, {.Prefix = std::move(classPrefix),
                                  .LocalPrefix = std::move(prefix),
                                  .FunctionName = std::move(setterKey),
                                  .OwnerClass = std::move(k),
                                  .ExitLabel = std::move(exitLabel),
                                  .GuardsRecursion = true});
  if (def.Body != nullptr) Gen.VisitBlock(*def.Body);
  Gen.Emit(ir::Make<ir::Label>(scope.Context().ExitLabel));
  return true;
}

} // namespace tevko::irgen

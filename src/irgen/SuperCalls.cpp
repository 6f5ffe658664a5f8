// `super().m(...)`: the base class's method expanded in place, on the same
// instance. The class super() starts from is the one whose method is being
// expanded (or, outside expansions, the one owning the function lowered), so
// chains of super() calls climb the class chain and end; each expansion joins
// the recursion guard and the depth limit of inline expansion.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "irgen/BoolValues.h"
#include "irgen/CallLowering.h"
#include "irgen/MethodCalls.h"
#include "irgen/InlineExpansionScope.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// True for any call whose callee is the bare name super. Its arguments are not looked at, so
// super(X, self) matches as well.
bool IsSuperCall(const Expression* e) {
  const auto* call = As<CallExpr>(e);
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  return callee != nullptr && callee->Name == "super";
}

// Turns a method prefix into a class name by dropping one trailing underscore: "Point_" gives
// "Point". A prefix without one comes back unchanged.
std::string WithoutTrailingUnderscore(std::string prefix) {
  if (prefix.ends_with('_')) prefix.pop_back();
  return prefix;
}

} // namespace

// Picks the class super() climbs from. The innermost inline expansion's owner class comes first,
// then the owner of the function being lowered, and last the module prefix without its underscore.
// That last one may name no class, which the caller reports.
std::string CalleeNames::SuperCurrentClass() const {
  if (!Gen.Inline().InlineStack.empty()) return Gen.Inline().InlineStack.back().OwnerClass;
  if (const FunctionInfo* current = Gen.State.Functions.find(Gen.FunctionSymbol());
      current != nullptr && !current->OwnerClass.empty())
    return std::string(current->OwnerClass);
  return WithoutTrailingUnderscore(Gen.ModulePrefix());
}

// Returns null when the callee is not super().m, so the caller lowers the call some other way.
// Otherwise it expands the base method inline on the same instance and returns the result
// temporary, or a NoneVal for a method without a value.
ir::ValPtr MethodCalls::TryEmitSuperMethodCall(CallExpr& call) {
  const auto* member = As<MemberAccessExpr>(call.Callee);
  if (member == nullptr || !IsSuperCall(member->Object)) return nullptr;
  const std::string m(member->Member.Text());

  const std::string current = CalleeNames(Gen).SuperCurrentClass();
  const ClassInfo* currentInfo = current.empty() ? nullptr : Gen.State.Classes.find(current);
  // An empty current class and a name missing from the class table end in the same error.
  if (currentInfo == nullptr) throw Gen.UserError("super() is only available inside a method of a class");
  // For a class without a base this prefix is empty, so no definition is searched and only an
  // argument-less __init__ escapes the error below.
  const std::string& base = currentInfo->BaseMethodPrefix;
  const std::string key = base + m;

  // Definitions are looked up in order: an already expanded function's definition, then a method
  // deferred for inlining, then the class method table. The first hit wins.
  FunctionDef* def = nullptr;
  if (!base.empty()) {
    if (const FunctionInfo* info = Gen.State.Functions.find(key); info != nullptr && info->Expanded)
      def = info->Definition;
    if (def == nullptr)
      if (FunctionDef* const* deferred = Gen.State.DeferredInlineMethods.find(key)) def = *deferred;
    if (def == nullptr)
      if (FunctionDef* const* method = Gen.State.ClassMethods.find(key)) def = *method;
  }
  if (def == nullptr) {
    // object's own constructor does nothing.
    if (m == "__init__" && call.Args.empty()) return ir::Make<ir::NoneVal>();
    throw Gen.UserError("super()." + m + "(): no base class of '" + Gen.Program.ShortClassName(current) + "' defines '" + m +
                        "'");
  }

  // The class whose body defines the method: super() inside it starts there.
  const std::string baseClass = WithoutTrailingUnderscore(base);
  // The guard key is built from the class that actually defines m along the MRO, not from the base
  // named by the prefix. Two super() paths that reach the same definition therefore share one
  // guard.
  const std::string owner = Gen.Program.ResolveMROMethod(baseClass, m);
  const std::string guardKey = owner + "_" + m;
  const int line = Gen.Pos.Line >= 1 ? Gen.Pos.Line : 1;
  // Re-entering an expansion that is still open would never end, so it is refused before anything
  // is emitted.
  if (InlineFacts(Gen).IsExpansionActive(guardKey))
    throw RecursiveExpansionError(std::string(def->Name.Text()), line);
  InlineExpansion(Gen).CheckExpansionDepth(std::string(def->Name.Text()));

  // The end of the expanded body. The expansion scope below is given this label as its exit.
  const ir::Symbol exitLabel = Gen.MakeLabel();
  const int depth = Gen.Inline().InlineDepth + 1;
  // Locals are prefixed by depth and method name so that nested expansions of one method do not
  // clash. At depth 2, __init__ gives "inline2___init___".
  const std::string prefix = "inline" + std::to_string(depth) + "_" + def->Name + "_";
  const std::string self = prefix + "self";

  // Self: the current scope's self, or inside an outlined method the
  // method's own self, or the instance a constructor assignment builds.
  const std::string currentSelf =
      Gen.InlinePrefix().empty() ? Naming::LocalName(Gen.FunctionName(), "self") : Gen.InlinePrefix() + "self";
  // A function listed as an outlined method keeps self as a local of its own. That local is bound
  // directly when the current self has no alias.
  const bool outlinedSelf =
      Gen.InlinePrefix().empty() && !Gen.FunctionName().empty() &&
      Gen.State.OutlinedMethods.contains(Gen.FunctionSymbol());
  // Drops an alias left by an earlier expansion with the same prefix, so self cannot point at a
  // stale instance.
  Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(self));
  // The expansion's self aliases, in order: what the current self aliases, the outlined method's
  // own self, or the pending constructor target. If none applies, it stays unbound.
  if (const ir::Symbol* alias = Gen.Aliases().AliasMap.find(Gen.Aliases().Find(currentSelf))) {
    const ir::Symbol target = *alias;
    Gen.Aliases().Bind(Gen.Sym(self), target);
  } else if (outlinedSelf) {
    const ir::Symbol own = Gen.Sym(currentSelf);
    Gen.Aliases().Bind(Gen.Sym(self), own);
  } else if (!Gen.Inline().PendingConstructTarget.empty()) {
    const ir::Symbol target = Gen.Sym(Gen.Inline().PendingConstructTarget);
    Gen.Aliases().Bind(Gen.Sym(self), target);
  }
  Gen.State.InstanceClass.erase(self);
  if (const std::string* cls = Gen.State.InstanceClass.find(currentSelf)) {
    // Copied first, because the pointer refers into the same table the next line writes.
    const std::string copy = *cls;
    Gen.State.InstanceClass[self] = copy;
  } else if (outlinedSelf) {
    Gen.State.InstanceClass[self] = current;
    // Names of the expansion chase to the outlined method's own self: its
    // class makes `self.v` of a property call the getter (it read a
    // variable never written).
    if (!Gen.State.InstanceClass.contains(currentSelf)) Gen.State.InstanceClass[currentSelf] = current;
  }

  // Arguments: positional ones in the caller's scope, then keywords, then
  // the defaults of what is still unbound in the expansion's scope.
  std::size_t first = 0;
  while (first < def->Params.size() && def->Params[first].Name == "self") ++first;
  RefuseBoolArguments(Gen, call, *def, def->Params, first);
  // Leading self parameters are not counted: def m(self, a, b=1) gives 2.
  const std::size_t paramCount = def->Params.size() - first;
  std::vector<std::pair<std::size_t, ir::ValPtr>> bindings;  // parameter index, value
  std::size_t positional = 0;
  for (Expression* arg : call.Args)
    if (!Is<KeywordArgExpr>(arg)) ++positional;
  // Only positional arguments are counted against the parameters here, while the message counts
  // all arguments, keywords included. An unknown keyword fails further down.
  if (positional > paramCount)
    throw Gen.UserError("Function '" + key + "' expects " + std::to_string(paramCount) + " arguments, but " +
                    std::to_string(call.Args.size()) + " were provided");
  std::vector<bool> bound(def->Params.size(), false);
  std::size_t next = first;
  for (Expression* arg : call.Args) {
    auto* kw = As<KeywordArgExpr>(arg);
    // Finds the parameter an argument will fill, to refuse a string passed for a number. That is
    // the next positional slot, or for a keyword the first parameter of that name. An unmatched
    // keyword checks nothing here.
    for (std::size_t i = kw != nullptr ? first : next; i < def->Params.size(); ++i)
      if (kw == nullptr || def->Params[i].Name == kw->Name) {
        CallFacts(Gen).RefuseStringForNumber(kw != nullptr ? *kw->Value : *arg, def->Name, def->Params[i],
                              TypeAnnotation::Parse(def->Params[i].Type));
        break;
      }
    ir::ValPtr value;
    {
      const ConstructTargetAside aside(Gen.Inline());
      value = Gen.VisitExpression(kw != nullptr ? *kw->Value : *arg);
    }
    // Positional arguments fill parameters in order. A keyword searches by name from the first
    // non-self parameter.
    std::size_t index = next;
    if (kw == nullptr) {
      ++next;
    } else {
      index = first;
      while (index < def->Params.size() && def->Params[index].Name != kw->Name) ++index;
      if (index == def->Params.size())
        throw Gen.UserError("Unknown keyword argument '" + kw->Name + "' in call to " + key);
      // A parameter bound twice is an error. The message tells a keyword given twice apart from a
      // keyword that repeats a positional argument.
      if (bound[index]) {
        const bool repeated = std::any_of(call.Args.begin(), call.Args.end(), [&](Expression* other) {
          const auto* k = As<KeywordArgExpr>(other);
          return k != nullptr && k != kw && k->Name == kw->Name;
        });
        throw Gen.UserError(repeated ? "keyword argument '" + kw->Name + "' repeated in call to '" + def->Name + "'"
                                 : "multiple values for argument '" + kw->Name + "' in call to '" + def->Name + "'");
      }
    }
    CallFacts(Gen).RefuseFloatForInteger(*value, def->Name, def->Params[index],
                                         TypeAnnotation::Parse(def->Params[index].Type));
    bound[index] = true;
    bindings.emplace_back(index, std::move(value));
  }

  // Stays null for a method declared with no value, and then the call yields NoneVal.
  ir::ValPtr result;
  const TypeAnnotation returnType = TypeAnnotation::Parse(def->ReturnType);
  if (!returnType.Is(TypeAnnotation::Form::NoValue)) result = Gen.MakeTemp(returnType.Type);

  // A parameter becomes, in order of preference, a compile-time string (string parameters only), a
  // compile-time constant, or a typed variable holding a copy. Entries left under the same name by
  // an earlier expansion are cleared first, so only one form is visible.
  auto bindParam = [&](std::size_t index, const ir::ValPtr& value) {
    const std::string p = prefix + def->Params[index].Name;
    Gen.State.Constants.erase(p);
    Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(p));
    Gen.State.StringValues.erase(p);
    // A string for a string parameter is bound at compile time, as an
    // inline expansion binds it.
    if (TypeAnnotation::Parse(def->Params[index].Type).Is(TypeAnnotation::Form::FlashString)) {
      std::optional<std::string> text;
      // The text comes from the variable's string constant, or else from a constant value that is
      // an id in StringTexts.
      if (const auto* var = ir::As<ir::Variable>(value)) text = Gen.ResolveStrConstant(var->Name);
      if (!text)
        if (std::optional<std::int32_t> id = ir::ConstantValue(*value))
          if (const std::string* known = Gen.State.StringTexts.find(*id)) text = *known;
      if (text) {
        Gen.State.StringValues[p] = *text;
        return;
      }
    }
    if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) {
      Gen.State.Constants[p] = *c;
      return;
    }
    const ir::DataType type = TypeAnnotation::Parse(def->Params[index].Type).Type;
    Gen.Emit(ir::Make<ir::Copy>(value, ir::ValPtr(ir::Make<ir::Variable>(Gen.Sym(p), type))));
    Gen.State.VarTypes[p] = type;
  };
  // Bindings are written only after every argument has been lowered, so an argument cannot read a
  // parameter name of this expansion.
  for (const auto& [index, value] : bindings) bindParam(index, value);

  // Opened after the explicit arguments were lowered in the caller's scope, so the defaults below
  // are lowered inside the expansion.
  InlineExpansionScope scope(Gen, {.Prefix = base,
                                  .LocalPrefix = prefix,
                                  .FunctionName = guardKey,
                                  .OwnerClass = owner,
                                  .ExitLabel = exitLabel,
                                  .Result = result,
                                  .GuardsRecursion = true});
  for (std::size_t i = first; i < def->Params.size(); ++i) {
    if (bound[i]) continue;
    const Param& param = def->Params[i];
    if (param.Default == nullptr) {
      // A constructor is recognised by "___init__" in the key past its first character.
      // "Point___init__" gives position 5, so the message names the constructor of 'Point'.
      const std::size_t init = key.find("___init__", 1);
      const std::string who = init != std::string::npos ? "constructor of '" + key.substr(0, init) + "'"
                                                        : "'" + def->Name + "'";
      throw Gen.UserError("missing required argument '" + param.Name + "' in call to " + who + " (expects " +
                      std::to_string(paramCount) + " argument(s))");
    }
    // A None default lowers no value. The parameter is only recorded as None-valued.
    if (Is<NoneLiteral>(param.Default)) {
      Gen.State.NoneValuedNames.insert(prefix + param.Name);
      continue;
    }
    ir::ValPtr value = Gen.VisitExpression(*param.Default);
    CallFacts(Gen).RefuseFloatForInteger(*value, def->Name, param, TypeAnnotation::Parse(param.Type));
    bindParam(i, value);
  }
  // The body is lowered under the scope, and the exit label follows it.
  Gen.VisitBlock(*def->Body);
  Gen.Emit(ir::Make<ir::Label>(exitLabel));
  if (result) return result;
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen

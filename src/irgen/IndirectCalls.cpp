// Calls through a function's address: a variable of type FUNCREF, and an
// element of an array of Callable. The target is known only at run time, so
// the arguments go to the IndirectCall as they are, unchecked.
#include "irgen/Generator.h"
#include "irgen/MethodCalls.h"
#include "irgen/NameBindings.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;

ir::ValPtr MethodCalls::TryEmitFuncrefVariableCall(CallExpr& call) {
  const auto* var = As<VariableExpr>(call.Callee);
  if (var == nullptr) return nullptr;
  // Most calls name a function, not a variable: the scoped name is joined on
  // the stack and hashed once for the alias and type tables, and copied only
  // when it aliases something; the name reached is copied only for a
  // variable of type FUNCREF.
  if (Gen.State.VarTypes.empty() && Gen.State.GlobalTypes.empty()) return nullptr;
  const ScopedNameText scopedText(Gen.InlinePrefix(), Gen.FunctionName(), var->Name.View());
  const HashedName scopedName(scopedText.View());
  std::string scoped;
  const std::string* name = nullptr;
  const ir::DataType* type = nullptr;
  if (const ir::Symbol from = Gen.Aliases().Find(scopedName); Gen.Aliases().AliasMap.contains(from)) {
    scoped = Gen.WalkAliases(from).Str();
    name = &scoped;
    type = Gen.State.VarTypes.find(*name);
  } else {
    type = Gen.State.VarTypes.find(scopedName);
    if (type != nullptr) {
      scoped.assign(scopedName.Text);
      name = &scoped;
    }
  }
  std::string global;
  // A module's name read in its top-level code is the module's variable,
  // which its functions rebind, not a local of the top-level code.
  if (type != nullptr && NameBindings::Of(*var) == NameBinding::Global) {
    global.append(Gen.ModulePrefix()).append(var->Name);
    if (const ir::DataType* held = Gen.State.GlobalTypes.find(global); held != nullptr && *held == ir::DataType::FUNCREF) {
      type = held;
      name = &global;
    }
  }
  if (type == nullptr) {
    // A module global holding a function's address, unless a local hides it.
    global.append(Gen.ModulePrefix()).append(var->Name);
    type = Gen.State.GlobalTypes.find(global);
    if (type == nullptr && !Gen.ModulePrefix().empty()) {
      global = var->Name;
      type = Gen.State.GlobalTypes.find(global);
    }
    name = &global;
  }
  if (type == nullptr || *type != ir::DataType::FUNCREF) return nullptr;
  const std::string target = *name;

  std::vector<ir::ValPtr> args;
  args.reserve(call.Args.size());
  for (Expression* arg : call.Args) args.push_back(Gen.VisitExpression(*arg));
  const ir::DataType* returns = Gen.State.FuncrefReturnTypes.find(target);
  // A function that returns nothing leaves nothing to store, as a direct call of it.
  // Whatever function a name may hold, any integer may come back: a byte
  // made fn(x, 70000) 117.
  // A call whose result nothing reads stores none: the function reached
  // may return nothing.
  const bool discarded = returns == nullptr && Gen.IsDiscardedCall(call);
  ir::ValPtr result = discarded || (returns != nullptr && *returns == ir::DataType::VOID)
                          ? ir::ValPtr(ir::Make<ir::NoneVal>())
                          : Gen.MakeTemp(returns != nullptr ? *returns : ir::DataType::INT32);
  Gen.Emit(ir::Make<ir::IndirectCall>(ir::ValPtr(ir::Make<ir::Variable>(Gen.Sym(target), ir::DataType::FUNCREF)),
                                  ir::MakeValList(std::move(args)), result));
  return result;
}

ir::ValPtr MethodCalls::EmitCallableArrayCall(CallExpr& call, IndexExpr& index, VariableExpr& array) {
  std::string name = Gen.ScopedName(array.Name);
  if (!Gen.State.ArraySizes.contains(name) && Gen.State.ArraySizes.contains(array.Name)) name = array.Name;
  const std::int32_t* count = Gen.State.ArraySizes.find(name);
  const ir::DataType* element = Gen.State.ArrayElemTypes.find(name);
  if (count == nullptr || element == nullptr || *element != ir::DataType::FUNCREF)
    throw Gen.UserError("Callable array '" + array.Name + "' not found or element type is not Callable");

  ir::ValPtr position = Gen.VisitExpression(*index.Index);
  ir::ValPtr target = Gen.MakeTemp(ir::DataType::FUNCREF);
  Gen.Emit(ir::Make<ir::ArrayLoad>(Gen.Sym(name), position, target, ir::DataType::FUNCREF, *count));
  std::vector<ir::ValPtr> args;
  args.reserve(call.Args.size());
  for (Expression* arg : call.Args) args.push_back(Gen.VisitExpression(*arg));
  Gen.Emit(ir::Make<ir::IndirectCall>(target, ir::MakeValList(std::move(args)), ir::ValPtr(ir::Make<ir::NoneVal>())));
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen

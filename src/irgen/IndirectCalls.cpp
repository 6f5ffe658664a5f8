// Calls through a function's address: a variable of type FUNCREF, and an
// element of an array of Callable. The target is known only at run time, so
// the arguments go to the IndirectCall as they are, unchecked.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

ir::ValPtr Generator::TryEmitFuncrefVariableCall(CallExpr& call) {
  const auto* var = As<VariableExpr>(call.Callee);
  if (var == nullptr) return nullptr;
  // Most calls name a function, not a variable: the name reached is copied
  // only for a variable of type FUNCREF.
  const std::string scoped = ScopedName(var->Name);
  const std::string* name = &WalkAliases(scoped, kAliasWalkLimit, [](const std::string&) { return false; });
  const ir::DataType* type = State.VarTypes.find(*name);
  std::string global;
  if (type == nullptr) {
    // A module global holding a function's address, unless a local hides it.
    global.append(Fn.Prefix).append(var->Name);
    type = State.GlobalTypes.find(global);
    if (type == nullptr && !Fn.Prefix.empty()) {
      global = var->Name;
      type = State.GlobalTypes.find(global);
    }
    name = &global;
  }
  if (type == nullptr || *type != ir::DataType::FUNCREF) return nullptr;
  const std::string target = *name;

  std::vector<ir::ValPtr> args;
  args.reserve(call.Args.size());
  for (Expression* arg : call.Args) args.push_back(VisitExpression(*arg));
  const ir::DataType* returns = State.FuncrefReturnTypes.find(target);
  ir::ValPtr result = MakeTemp(returns != nullptr ? *returns : ir::DataType::UINT8);
  Emit(ir::Make<ir::IndirectCall>(ir::ValPtr(ir::Make<ir::Variable>(target, ir::DataType::FUNCREF)),
                                  ir::MakeValList(std::move(args)), result));
  return result;
}

ir::ValPtr Generator::EmitCallableArrayCall(CallExpr& call, IndexExpr& index, VariableExpr& array) {
  std::string name = ScopedName(array.Name);
  if (!State.ArraySizes.contains(name) && State.ArraySizes.contains(array.Name)) name = array.Name;
  const std::int32_t* count = State.ArraySizes.find(name);
  const ir::DataType* element = State.ArrayElemTypes.find(name);
  if (count == nullptr || element == nullptr || *element != ir::DataType::FUNCREF)
    throw UserError("Callable array '" + array.Name + "' not found or element type is not Callable");

  ir::ValPtr position = VisitExpression(*index.Index);
  ir::ValPtr target = MakeTemp(ir::DataType::FUNCREF);
  Emit(ir::Make<ir::ArrayLoad>(name, position, target, ir::DataType::FUNCREF, *count));
  std::vector<ir::ValPtr> args;
  args.reserve(call.Args.size());
  for (Expression* arg : call.Args) args.push_back(VisitExpression(*arg));
  Emit(ir::Make<ir::IndirectCall>(target, ir::MakeValList(std::move(args)), ir::ValPtr(ir::Make<ir::NoneVal>())));
  return ir::Make<ir::NoneVal>();
}

} // namespace tevko::irgen

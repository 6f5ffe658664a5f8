// Calls of names bound to lambdas. A lambda's body is one expression, so a
// call is expanded in place: the arguments are bound to the parameters under
// a prefix of the call's own and the body is lowered once more. The argument
// list is checked as a regular call's is, since a surplus argument would lose
// its effects and a missing one would read whatever its name resolves to.
#include <algorithm>

#include "irgen/Generator.h"
#include "irgen/InlineExpansionScope.h"
#include "irgen/KeywordArguments.h"
#include "irgen/MethodCalls.h"

namespace tevko::irgen {

using namespace tevko::frontend;

std::vector<Expression*> CalleeNames::BindLambdaArguments(const CallExpr& call, const LambdaExpr& lambda,
                                                        const std::string& calleeName) const {
  const ParamList& params = lambda.Params;
  const auto [positional, keywords] = SplitKeywordArguments(Gen, call.Args, params, calleeName, calleeName);
  std::size_t count = positional.size();
  for (const auto& [index, value] : keywords) count = std::max(count, index + 1);
  std::vector<Expression*> bound(count, nullptr);
  for (std::size_t i = 0; i < positional.size(); ++i) bound[i] = positional[i];
  for (const auto& [index, value] : keywords) {
    if (index < positional.size())
      throw Gen.UserError("multiple values for argument '" + params[index].Name + "' in call to '" + calleeName + "'");
    bound[index] = value;
  }
  for (std::size_t i = 0; i < count; ++i)
    if (bound[i] == nullptr)
      throw Gen.UserError("missing argument '" + params[i].Name + "' in call to '" + calleeName + "'");
  // Lambdas have no defaults.
  if (count < params.size()) throw Gen.UserError(ArityMessage(calleeName, params.size(), count));
  return bound;
}

ir::ValPtr MethodCalls::TryEmitLambdaCall(CallExpr& call, std::string_view name) {
  // Without a name bound to a lambda, no call is a lambda call.
  if (Gen.State.LambdaBindings.empty()) return nullptr;
  const std::string* lambdaName = nullptr;
  std::string written(name);
  if (const auto* var = As<VariableExpr>(call.Callee)) {
    lambdaName = Gen.State.LambdaBindings.find(Gen.ScopedName(var->Name));
    written = var->Name;
  }
  if (lambdaName == nullptr) lambdaName = Gen.State.LambdaBindings.find(name);
  if (lambdaName == nullptr) return nullptr;
  frontend::LambdaExpr* const* found = Gen.State.Lambdas.find(*lambdaName);
  if (found == nullptr) return nullptr;
  LambdaExpr& lambda = **found;

  const std::vector<Expression*> bound = CalleeNames(Gen).BindLambdaArguments(call, lambda, written);
  const std::string prefix = "__lam" + std::to_string(Gen.State.LambdaCounter++) + "_";

  // The arguments are evaluated in source order, in the caller's scope.
  std::vector<std::pair<const Expression*, ir::ValPtr>> values;
  values.reserve(call.Args.size());
  for (Expression* arg : call.Args) {
    Expression* value = arg;
    if (auto* kw = As<KeywordArgExpr>(arg)) value = kw->Value;
    values.emplace_back(value, Gen.VisitExpression(*value));
  }
  for (std::size_t i = 0; i < bound.size(); ++i) {
    const Param& param = lambda.Params[i];
    const std::string p = prefix + param.Name;
    const ir::DataType type = ir::DataTypeExtensions::StringToDataType(param.Type.empty() ? "uint8" : param.Type.Text());
    auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == bound[i]; });
    const ir::ValPtr& value = it->second;
    if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) {
      Gen.State.Constants[p] = *c;
    } else {
      Gen.Emit(ir::Make<ir::Copy>(value, ir::ValPtr(ir::Make<ir::Variable>(Gen.Sym(p), type))));
    }
    Gen.State.VarTypes[p] = type;
  }

  ir::ValPtr result;
  {
    InlineExpansionScope scope(Gen, {.LocalPrefix = prefix, .LocalNamesOnly = true});
    result = Gen.VisitExpression(*lambda.Body);
  }
  for (std::size_t i = 0; i < bound.size(); ++i) {
    const std::string p = prefix + lambda.Params[i].Name;
    Gen.State.Constants.erase(p);
    Gen.State.VarTypes.erase(p);
  }
  return result;
}

} // namespace tevko::irgen

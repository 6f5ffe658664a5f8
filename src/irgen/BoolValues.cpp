// Bools carried to places read as numbers: see BoolValues.h.
#include "irgen/BoolValues.h"

#include <string>
#include <utility>
#include <vector>

#include "frontend/NodeChildren.h"
#include "irgen/ExpressionDepthGuard.h"
#include "irgen/Generator.h"
#include "irgen/LoweringRules.h"
#include "irgen/OutputStreams.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// What to write in place of `value`: `int(flag)`, `int(True)`, or `int(...)`
// for a longer expression.
std::string Wrapped(std::string_view call, const Expression* value) {
  std::string text(call);
  if (const auto* name = As<VariableExpr>(value)) return text.append("(").append(name->Name.Text()).append(")");
  if (const auto* literal = As<BooleanLiteral>(value)) return text.append(literal->Value ? "(True)" : "(False)");
  return text.append("(...)");
}

std::string AsNumber(const Expression* value) { return Wrapped("int", value); }
std::string AsBool(const Expression* value) { return Wrapped("bool", value); }

// Whether the body of `def` may show the parameter `name`: any use of it but
// as an operand of an operator, a condition or an index, where True and 1
// compute alike. Printing it, passing it on, returning or storing it would
// carry the number on.
bool MayShow(const FunctionDef& def, std::string_view name) {
  constexpr NodeKindSet kEveryBody = NodeKindSet::Family(NodeFamily::Statement);
  std::vector<std::pair<const Expression*, bool>> pending;  // with whether the place only computes with it
  bool shown = false;
  ForEachNestedStatement(def.Body, kEveryBody, [&](const Statement* s) {
    const Expression* condition = nullptr;
    if (const auto* branch = As<IfStmt>(s)) condition = branch->Condition;
    if (const auto* loop = As<WhileStmt>(s)) condition = loop->Condition;
    ForEachChildExpression(s, [&](const Expression* e) {
      bool computed = e == condition;
      if (const auto* branch = As<IfStmt>(s))
        for (const ElifBranch& elif : branch->Elifs) computed = computed || e == elif.Condition;
      pending.emplace_back(e, computed);
    });
    while (!shown && !pending.empty()) {
      const auto [e, computed] = pending.back();
      pending.pop_back();
      if (const auto* var = As<VariableExpr>(e)) {
        shown = !computed && var->Name.View() == name;
        continue;
      }
      if (const auto* binary = As<BinaryExpr>(e)) {
        // `x or y` gives one of its operands; any other operator a new value.
        const bool passed = binary->Op == BinaryOp::And || binary->Op == BinaryOp::Or;
        pending.emplace_back(binary->Left, passed ? computed : true);
        pending.emplace_back(binary->Right, passed ? computed : true);
        continue;
      }
      if (const auto* unary = As<UnaryExpr>(e)) {
        pending.emplace_back(unary->Operand, true);
        continue;
      }
      if (const auto* choice = As<TernaryExpr>(e)) {
        pending.emplace_back(choice->Condition, true);
        pending.emplace_back(choice->TrueValue, computed);
        pending.emplace_back(choice->FalseValue, computed);
        continue;
      }
      const Expression* index = nullptr;
      if (const auto* element = As<IndexExpr>(e)) index = element->Index;
      ForEachChildExpression(e, [&](const Expression* child) { pending.emplace_back(child, child == index); });
    }
    pending.clear();
  });
  return shown;
}

} // namespace

void RefuseBoolReturn(Generator& gen, const Expression* value, const std::string& returning) {
  if (value == nullptr) return;
  const OutputTexts texts(gen);
  if (!texts.IsBoolExpr(*value)) {
    texts.RefuseMixedBool(*value);
    // A function returning bool gives its callers True or False: any other
    // value returned there would print as one. Most programs declare no
    // such function, and their returns look nothing up.
    if (!gen.State.BoolBoundNames.DeclaresBoolFunctions()) return;
    const FunctionInfo* function = gen.State.Functions.find(returning);
    if (function == nullptr || function->Definition == nullptr || function->ReturnType().Text != "bool") return;
    ExpressionDepthGuard::Check(gen, *value);
    const std::string name(function->Definition->Name.Text());
    throw gen.UserError("'" + name + "' is declared -> bool but returns a value here that is not True or False, " +
                        "which would print as True or False where Python prints the value itself; return " +
                        AsBool(value) + " if it stands for a flag, or declare '" + name + "' -> int");
  }
  // Most values returned are no bool: the function is looked up only for one.
  const FunctionInfo* function = gen.State.Functions.find(returning);
  if (function == nullptr || function->Definition == nullptr) return;
  const FunctionDef& def = *function->Definition;
  // Callers ask the function's type, and a method's callers every function
  // of its name.
  const bool typedBool = function->ReturnType().Text == "bool";
  if (typedBool && gen.State.BoolBoundNames.ReturnsBool(def.Name)) return;
  // A value too deep to lower is refused for that.
  ExpressionDepthGuard::Check(gen, *value);
  if (!typedBool)
    throw gen.UserError("'" + def.Name + "' returns True or False here but its result is typed " +
                        std::string(function->ReturnType().Text) +
                        ", which prints 1 or 0 where Python prints True or False; declare it -> bool if it "
                        "only returns True or False, or return " + AsNumber(value));
  throw gen.UserError("'" + def.Name + "' returns True or False here, but another function or method named '" +
                      def.Name + "' returns something else, and its callers would print 1 or 0 where Python "
                      "prints True or False; give it a name of its own, or return " + AsNumber(value));
}

namespace {

// `arg` given to `param` of `callee`, or `param`'s default when `isDefault`.
void RefuseBoolArgument(Generator& gen, const FunctionDef& def, const Param& param, const Expression& arg,
                        bool isDefault) {
  if (param.Type.View() == "bool") return;
  const OutputTexts texts(gen);
  const bool flag = texts.IsBoolExpr(arg);
  // A name that may hold either is shown as a number wherever it is shown.
  if (!flag && !(Is<VariableExpr>(&arg) && gen.State.BoolBoundNames.EverBool(Cast<VariableExpr>(&arg)->Name.View())))
    return;
  ExpressionDepthGuard::Check(gen, arg);
  auto [known, inserted] = gen.State.ShownParameters.try_emplace(&param, false);
  if (inserted) known->second = MayShow(def, param.Name.View());
  if (!known->second) return;
  if (!flag) {
    texts.RefuseMixedBool(arg);
    return;
  }
  const std::string name(param.Name.Text());
  const std::string why = param.Inferred       ? "is given numbers elsewhere"
                          : param.Type.empty() ? "has no type"
                                               : "is declared " + std::string(param.Type.Text());
  if (isDefault)
    throw gen.UserError("'" + name + "' of '" + def.Name + "' " + why + " and is used there as a value, which " +
                        "shows its default " + (Is<BooleanLiteral>(&arg) ? std::string(Cast<BooleanLiteral>(&arg)->Value ? "True" : "False") : std::string("True or False")) +
                        " as 1 or 0; declare it " + name + ": bool if it only takes True or False, or give it a " +
                        "number as its default");
  throw gen.UserError("'" + name + "' of '" + def.Name + "' " + why + " and is used there as a value, which " +
                      "shows True or False passed here as 1 or 0; declare it " + name + ": bool if it only " +
                      "takes True or False, or pass " + AsNumber(&arg));
}

} // namespace

void RefuseBoolArguments(Generator& gen, const CallExpr& call, const FunctionInfo& callee) {
  if (callee.Definition == nullptr) return;
  const std::span<const Param> params = callee.Params();
  // A method's or constructor's `self` is the object, not an argument.
  const bool method = !callee.OwnerClass.Text().empty() || Is<MemberAccessExpr>(call.Callee);
  const std::size_t first = method && !params.empty() && params[0].Name == "self" ? 1 : 0;
  RefuseBoolArguments(gen, call, *callee.Definition, params, first);
}

void RefuseBoolArguments(Generator& gen, const CallExpr& call, const FunctionDef& def, std::span<const Param> params,
                         std::size_t first) {
  std::size_t positional = 0;
  bool keywords = false;
  for (const Expression* arg : call.Args) {
    const Param* param = nullptr;
    if (const auto* keyword = As<KeywordArgExpr>(arg)) {
      keywords = true;
      arg = keyword->Value;
      for (const Param& p : params)
        if (p.Name == keyword->Name) param = &p;
    } else if (first + positional < params.size()) {
      param = &params[first + positional++];
    }
    if (param != nullptr && arg != nullptr) RefuseBoolArgument(gen, def, *param, *arg, false);
  }
  // The defaults of the parameters the call leaves out are given as well.
  for (std::size_t i = first + positional; i < params.size(); ++i) {
    const Param& param = params[i];
    if (param.Default == nullptr || !IsBoolByForm(*param.Default, nullptr)) continue;
    bool given = false;
    for (const Expression* arg : call.Args)
      if (const auto* keyword = keywords ? As<KeywordArgExpr>(arg) : nullptr) given = given || keyword->Name == param.Name;
    if (!given) RefuseBoolArgument(gen, def, param, *param.Default, true);
  }
}

void RefuseBoolAttribute(const Generator& gen, std::string_view member, const Expression* value) {
  if (value == nullptr || gen.Program.IsBoolMember(member)) return;
  if (!OutputTexts(gen).IsBoolExpr(*value)) {
    OutputTexts(gen).RefuseMixedBool(*value);
    return;
  }
  const std::string shown = "the attribute '" + std::string(member) + "' would print True or False stored here as 1 or 0";
  // True, a comparison: the attribute is given other values elsewhere.
  if (IsBoolByForm(*value, nullptr))
    throw gen.UserError(shown + ", since it is given other values elsewhere in the program; keep the flag in an "
                        "attribute of its own, or store " + AsNumber(value));
  // A bool name or call, which attributes are not followed through.
  throw gen.UserError(shown + "; store " + AsBool(value) + " if it only ever holds True or False, or " +
                      AsNumber(value) + " for a number");
}

} // namespace tevko::irgen

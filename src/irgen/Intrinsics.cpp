// The intrinsics that reach below ordinary calls: function addresses,
// interrupt registration (with parameterless wrappers for handlers bound to
// an instance), calls of extern C functions, compile-time addresses for
// ptr(...), and the base-class walk that finds a method's defining class.
#include <utility>

#include "ir/ConstantFolding.h"
#include "irgen/Generator.h"
#include "irgen/Branches.h"
#include "irgen/Intrinsics.h"
#include "irgen/LoopWrites.h"
#include "irgen/OperatorMaps.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

ir::ValPtr None() { return ir::Make<ir::NoneVal>(); }

} // namespace

std::string IntrinsicNames::ResolveHandlerName(const std::string& name) const {
  const std::string start = Gen.InlinePrefix() + name;
  const ir::Symbol from = Gen.Aliases().Find(start);
  std::string reached = from.IsSet() ? Gen.WalkAliases(from).Str() : start;
  // A local or parameter qualified by its function or expansion names the
  // function by its plain name.
  if (const std::size_t dot = reached.rfind('.'); dot != std::string::npos) reached.erase(0, dot + 1);
  return Gen.ResolveCallee(reached);
}

ir::ValPtr Intrinsics::EmitFuncrefIntrinsic(CallExpr& call) {
  if (call.Args.size() != 1) throw Gen.UserError("funcref() expects exactly one argument: a function name");
  const auto* name = As<VariableExpr>(call.Args[0]);
  if (name == nullptr) throw Gen.UserError("funcref() argument must be a function name identifier");
  return ir::Make<ir::FunctionRef>(Gen.Sym(IntrinsicNames(Gen).ResolveHandlerName(std::string(name->Name.Text()))));
}

ir::ValPtr Intrinsics::EmitSetIrqZcaArgIntrinsic(CallExpr& call) {
  if (call.Args.size() != 2) return None();
  std::string handler;
  if (const auto* name = As<VariableExpr>(call.Args[0])) handler = IntrinsicNames(Gen).ResolveHandlerName(std::string(name->Name.Text()));
  std::string instance;
  const ir::ValPtr value = Gen.VisitExpression(*call.Args[1]);
  if (ir::Is<ir::Variable>(value) || ir::Is<ir::Temporary>(value)) instance = Gen.WalkAliases(*ir::NameOf(*value)).Str();
  if (!handler.empty() && !instance.empty()) Gen.State.IrqHandlerInstances[handler] = instance;
  return None();
}

ir::ValPtr Intrinsics::EmitCompileIsrIntrinsic(CallExpr& call) {
  if (call.Args.size() != 2)
    throw Gen.UserError("compile_isr() expects exactly 2 arguments: compile_isr(handler, vector)");
  const ir::ValPtr vectorValue = Gen.VisitExpression(*call.Args[1]);
  const std::optional<std::int32_t> vector =
      ir::Is<ir::Constant>(vectorValue) ? ir::ConstantValue(*vectorValue) : std::nullopt;
  if (!vector)
    throw Gen.UserError("compile_isr() second argument (vector) must be a compile-time constant");

  const auto* name = As<VariableExpr>(call.Args[0]);
  if (name == nullptr) {
    const ir::ValPtr handler = Gen.VisitExpression(*call.Args[0]);
    if (!ir::Is<ir::Constant>(handler) || *ir::ConstantValue(*handler) != 0)
      throw Gen.UserError("compile_isr() first argument must be a function reference or 0");
    return None();
  }
  if (const std::int32_t* known = Gen.State.Constants.find(Gen.InlinePrefix() + name->Name);
      known != nullptr && *known == 0)
    return None();

  const std::string handler = IntrinsicNames(Gen).ResolveHandlerName(std::string(name->Name.Text()));
  if (const std::string* bound = Gen.State.IrqHandlerInstances.find(handler); bound != nullptr && !bound->empty()) {
    const std::string instance = *bound;
    Gen.State.IrqHandlerInstances.erase(handler);
    const std::string wrapper = SynthesizeZcaIsrWrapper(handler, instance);
    if (!wrapper.empty()) {
      Gen.State.CompileIsrTable[wrapper] = *vector;
      return None();
    }
  }
  Gen.State.CompileIsrTable[handler] = *vector;
  return None();
}

std::string Intrinsics::SynthesizeZcaIsrWrapper(const std::string& h, const std::string& inst) {
  const InstanceHandlerTemplate* found = Gen.State.InstanceHandlerTemplates.find(h);
  if (found == nullptr || found->Definition == nullptr || found->Definition->Params.empty()) return "";
  const InstanceHandlerTemplate handler = *found;
  const std::string wrapper = Gen.Names.InterruptWrapper(h, inst, Gen.ErrorLine());

  // The wrapper is lowered in the middle of another function, by a function
  // level of its own: the other function's state stays as it was, also when
  // the wrapper's body is refused.
  Generator level(Gen.Program, handler.ModulePrefix);
  level.LowerAs(wrapper, wrapper + "_s_");

  // The first parameter stands for the instance: every use of it reaches the
  // instance's own fields and what is known of them.
  const std::string self = level.InlinePrefix() + handler.Definition->Params.front().Name;
  level.SetAlias(level.Sym(self), level.Sym(inst));
  if (const std::string* cls = Gen.State.InstanceClass.find(inst)) Gen.State.InstanceClass[self] = *cls;
  const std::string from = inst + ".";
  const std::string to = self + ".";
  for (auto& [key, value] : Gen.State.Constants.WithPrefix(from))
    Gen.State.Constants[to + key.substr(from.size())] = value;
  for (auto& [key, value] : Gen.State.StringValues.WithPrefix(from))
    Gen.State.StringValues[to + key.substr(from.size())] = value;
  for (auto& [key, value] : Gen.State.InstanceClass.WithPrefix(from))
    Gen.State.InstanceClass[to + key.substr(from.size())] = value;

  // The handler runs again and again: a field it writes holds, at its
  // entry, whatever the last run left, not what the constructor stored.
  if (handler.Definition->Body != nullptr) {
    const std::string prefix = handler.Definition->Params.front().Name + ".";
    const std::string instance = level.WalkAliases(level.Sym(inst)).Str();
    for (const std::string& written : CollectLoopWrites(nullptr, handler.Definition->Body)) {
      if (!written.starts_with(prefix) || written.ends_with("()")) continue;
      const std::string field = Naming::FieldName(instance, std::string_view(written).substr(prefix.size()));
      Branches(level).DropCtValue(field, std::nullopt);
      Gen.State.RuntimeFieldVars.insert(field);
    }
  }

  if (handler.Definition->Body != nullptr) level.VisitBlock(*handler.Definition->Body);
  if (level.Body().empty() || !ir::Is<ir::Return>(level.Body().back())) level.Emit(ir::Make<ir::Return>(None()));

  ir::Function function;
  function.Name = Gen.Sym(wrapper);
  function.OriginalName = Gen.Sym(handler.Definition->Name);
  function.ReturnType = ir::DataType::VOID;
  function.Body = level.CutBody(0);
  Gen.State.SynthesizedFunctions.push_back(std::move(function));

  return wrapper;
}

ir::ValPtr Intrinsics::EmitExternCall(CallExpr& call, const std::string& key, const std::string& symbol) {
  std::vector<ir::ValPtr> args;
  args.reserve(call.Args.size());
  for (Expression* arg : call.Args) {
    ir::ValPtr value = Gen.VisitExpression(*arg);
    // C takes integers here: a float known at compile time is rounded.
    if (const auto* f = ir::As<ir::FloatConstant>(value)) {
      value = ir::Make<ir::Constant>(RoundFloatToInt32(f->Value));
    } else if (const auto* v = ir::As<ir::Variable>(value)) {
      if (const double* known = Gen.State.FloatValues.find(v->Name))
        value = ir::Make<ir::Constant>(RoundFloatToInt32(*known));
    }
    args.push_back(std::move(value));
  }
  const FunctionInfo* info = Gen.State.Functions.find(key);
  if (info != nullptr && !info->ReturnType().Text.empty() && info->ReturnType().Text != "void" &&
      info->ReturnType().Text != "None") {
    ir::ValPtr result = Gen.MakeTemp(ir::DataTypeExtensions::StringToDataType(info->ReturnType().Text));
    Gen.Emit(ir::Make<ir::Call>(Gen.Sym(symbol), ir::MakeValList(std::move(args)), result));
    return result;
  }
  Gen.Emit(ir::Make<ir::Call>(Gen.Sym(symbol), ir::MakeValList(std::move(args)), None()));
  return None();
}

std::optional<std::int32_t> Intrinsics::TryEvalConstAddress(Expression& e) {
  const std::optional<std::int64_t> exact = ExactConstAddress(e);
  return exact ? std::optional<std::int32_t>(PatternOf(*exact)) : std::nullopt;
}

std::optional<std::int64_t> Intrinsics::ExactConstAddress(Expression& e) {
  // Addresses are unsigned: one at or above 2**31 (0xE000E010) is no
  // negative number, and shifts right as the unsigned value it is.
  if (const auto* literal = As<IntegerLiteral>(&e)) return ExactOf(literal->Value, true);
  ExpressionDepthGuard depth(Gen);
  if (auto* binary = As<BinaryExpr>(&e)) {
    switch (binary->Op) {
    case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::Div:
    case BinaryOp::FloorDiv: case BinaryOp::Mod: case BinaryOp::BitAnd: case BinaryOp::BitOr:
    case BinaryOp::BitXor: case BinaryOp::LShift: case BinaryOp::RShift: break;
    default: return std::nullopt;
    }
    const std::optional<std::int64_t> left = ExactConstAddress(*binary->Left);
    if (!left) return std::nullopt;
    const std::optional<std::int64_t> right = ExactConstAddress(*binary->Right);
    if (!right) return std::nullopt;
    // `/` truncates, as it always has for addresses.
    if (binary->Op == BinaryOp::Div) {
      const std::optional<std::int32_t> quotient =
          ir::EvaluateBinary(ir::BinaryOp::Div, PatternOf(*left), PatternOf(*right));
      return quotient ? std::optional<std::int64_t>(*quotient) : std::nullopt;
    }
    // Python's exact value; one with no 32-bit pattern (a shift by 32 or
    // more, a sum past 2**32) or a zero divisor is left to the lowering,
    // which refuses it.
    const std::optional<std::int64_t> exact = ExactBinary(binary->Op, *left, *right);
    return exact && FitsInWord(*exact) ? exact : std::nullopt;
  }
  if (auto* unary = As<UnaryExpr>(&e)) {
    if (unary->Op != UnaryOp::Negate && unary->Op != UnaryOp::BitNot) return std::nullopt;
    const std::optional<std::int64_t> operand = ExactConstAddress(*unary->Operand);
    if (!operand) return std::nullopt;
    const std::int64_t exact = unary->Op == UnaryOp::Negate ? -*operand : -*operand - 1;
    return FitsInWord(exact) ? std::optional<std::int64_t>(exact) : std::nullopt;
  }
  if (const auto* name = As<VariableExpr>(&e)) {
    // Innermost first: outside an expansion the function's own constant
    // shadows a global of the same name.
    for (const std::string& key : {Gen.InlinePrefix().empty() ? std::string() : Gen.InlinePrefix() + name->Name,
                                   Gen.FunctionName() + "." + name->Name, name->Name.Str()})
      if (const std::int32_t* known = key.empty() ? nullptr : Gen.State.Constants.find(key)) {
        const ir::DataType* type = *known < 0 ? Gen.State.VarTypes.find(key) : nullptr;
        return ExactOf(*known, type != nullptr && *type == ir::DataType::UINT32);
      }
    const ir::ValPtr value = Gen.VisitExpression(e);
    if (const auto* constant = ir::As<ir::Constant>(value)) return ExactConstant(Gen, e, constant->Value);
    if (const auto* address = ir::As<ir::MemoryAddress>(value)) return ExactOf(address->Address, true);
  }
  return std::nullopt;
}

std::string ProgramLowering::ResolveMROMethod(const std::string& c, const std::string& m) const {
  // The walk views each base's name in its class's record (the table only
  // grows, and nothing enters it here): only the answer is copied.
  std::string_view current = c;
  // Each step moves to a base; more steps than classes means a cycle.
  for (std::size_t steps = 0; steps <= State.Classes.size(); ++steps) {
    const ClassInfo* info = State.Classes.find(current);
    if (info == nullptr) return c;
    if (info->DirectMethods.contains(m)) return std::string(current);
    if (info->BaseMethodPrefix.empty()) return c;
    current = info->BaseMethodPrefix;
    if (current.ends_with('_')) current.remove_suffix(1);
  }
  return c;
}

} // namespace tevko::irgen

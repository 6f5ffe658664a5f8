// Expression dispatch and operand typing: literals and string ids, the type
// and instance class of an operand, unary operators, conditional and
// assignment expressions, lambdas and f-strings used as values.
#include <charconv>
#include <iterator>

#include "common/NumberText.h"
#include "ir/ConstantFolding.h"
#include "irgen/SharedChainOperand.h"
#include "irgen/WideConstants.h"
#include "irgen/Generator.h"
#include "irgen/Comparisons.h"
#include "irgen/BinaryOperators.h"
#include "irgen/Access.h"
#include "irgen/Branches.h"
#include "irgen/OperandKinds.h"
#include "irgen/ValueRanges.h"
#include "irgen/IrValues.h"
#include "irgen/OperatorMaps.h"
#include "irgen/OutputStreams.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::DataType;
using ir::ValPtr;

ValPtr Generator::VisitExpression(Expression& e) {
  if (!Fn.SharedOperands.empty())
    if (ValPtr held = SharedChainOperand::Lowered(*this, e)) return held;
  ExpressionDepthGuard depth(*this);
  // Every nesting level adds this frame to the stack: the refusals, whose
  // messages and errors would make it several times larger, are built in a
  // function of their own.
  auto valueless = [this](const Expression& x) -> common::CompilerError {
    switch (x.Kind) {
      case NodeKind::AwaitExpr:
        return UserError(
            "`await` is only valid inside an `async def`, and the coroutine lowering is not "
            "implemented yet. Drive a future's poll() from a cooperative loop for now.");
      case NodeKind::DictExpr:
      case NodeKind::SetExpr:
        return UserError(
            "dict/set literals are compile-time lookup tables: bind one to a name (`d = {...}`) and "
            "use `d[k]` / `x in d` / `len(d)`; they have no runtime value in other positions (no "
            "heap on bare metal).");
      case NodeKind::LambdaExpr:
        // Only an assignment to a name binds a lambda (its calls are expanded
        // where they stand); anywhere else it would be a value of nothing.
        return UserError("a lambda is expanded where it is called and has no value of its own; assign it to a name "
                         "and call it through that name, or define the function with def to pass it as a Callable");
      case NodeKind::TupleExpr:
        return UserError(
            "tuples are not supported as runtime values -- use a fixed list ([a, b, c]) for "
            "indexable storage, or unpack directly (x, y = f())");
      case NodeKind::ListCompExpr:
        if (Cast<ListCompExpr>(&x)->Condition != nullptr)
          return UserError(
              "list comprehensions with a filter (if) are not supported -- the array length must be "
              "a compile-time constant. Build the list with an explicit loop, or drop the filter "
              "(plain [f(i) for i in range(N)] works)");
        return UserError("a list comprehension can only initialise a named array, as in xs: uint8[4] = [...]");
      case NodeKind::ListExpr:
        // Reached by a list inside a list or an expression: a list is a
        // named array's initial value only.
        return UserError("a list can only be the value of a name, as in xs = [1, 2, 3]; for a table of rows use one "
                         "flat list read as m[row * columns + column]");
      default:
        return UserError("IR Generation: Unknown Expression type: " + std::string(NodeClassName(x.Kind)));
    }
  };
  switch (e.Kind) {
    case NodeKind::BinaryExpr:
      return BinaryOperators(*this).VisitBinary(*Cast<BinaryExpr>(&e));
    case NodeKind::TernaryExpr:
      return VisitTernary(*Cast<TernaryExpr>(&e));
    case NodeKind::UnaryExpr:
      return VisitUnary(*Cast<UnaryExpr>(&e));
    case NodeKind::IntegerLiteral:
      return Const(Cast<IntegerLiteral>(&e)->Value);
    case NodeKind::VariableExpr:
      return ResolveName(*Cast<VariableExpr>(&e));
    case NodeKind::CallExpr:
      return VisitCall(*Cast<CallExpr>(&e));
    case NodeKind::YieldExpr:
      return VisitYield(*Cast<YieldExpr>(&e));
    case NodeKind::IndexExpr:
      return Access(*this).VisitIndex(*Cast<IndexExpr>(&e));
    case NodeKind::MemberAccessExpr:
      return Access(*this).VisitMemberAccess(*Cast<MemberAccessExpr>(&e));
    case NodeKind::BooleanLiteral:
      return Const(Cast<BooleanLiteral>(&e)->Value ? 1 : 0);
    case NodeKind::NoneLiteral:
      return ir::Make<ir::NoneVal>();
    case NodeKind::StringLiteral: {
      const std::string& text = Cast<StringLiteral>(&e)->Value;
      if (text.size() == 1) return Const(static_cast<unsigned char>(text[0]));
      return Const(Program.InternString(text));
    }
    case NodeKind::FStringExpr:
      return VisitFStringExpr(*Cast<FStringExpr>(&e));
    case NodeKind::WalrusExpr:
      return VisitWalrus(*Cast<WalrusExpr>(&e));
    case NodeKind::FloatLiteral:
      return ir::Make<ir::FloatConstant>(Cast<FloatLiteral>(&e)->Value);
    default:
      throw valueless(e);
  }
}

std::string Generator::ScopedName(std::string_view name) const {
  if (!Fn.Inline.InlinePrefix.empty()) {
    // Built once at its final size: no temporary copy of the name.
    std::string scoped;
    scoped.reserve(Fn.Inline.InlinePrefix.size() + name.size());
    scoped.append(Fn.Inline.InlinePrefix).append(name);
    return scoped;
  }
  if (!Fn.Name.empty()) return Naming::LocalName(Fn.Name, name);
  return std::string(name);
}

DataType ConstantValType(std::int32_t value) {
  if (value >= 0 && value <= 255) return DataType::UINT8;
  if (value >= -128 && value <= -1) return DataType::INT8;
  if (value >= 256 && value <= 65535) return DataType::UINT16;
  if (value >= -32768 && value <= -129) return DataType::INT16;
  return DataType::INT32;
}

DataType Generator::GetValType(const ValPtr& v) const {
  if (!v) return DataType::UINT8;
  switch (v->Kind) {
    case ir::ValKind::FloatConstant:
      return DataType::FLOAT;
    case ir::ValKind::Variable:
    case ir::ValKind::Temporary:
    case ir::ValKind::MemoryAddress:
      return ir::TypeOf(*v);
    case ir::ValKind::Constant:
      return ConstantValType(ir::As<ir::Constant>(v)->Value);
    default:
      return DataType::UINT8;
  }
}

std::string Generator::GetValClass(const ValPtr& v) const {
  if (!v) return "";
  const ir::NameOfVal name = ir::NameOf(*v);
  if (name == nullptr) return "";
  ir::Symbol current = *name;
  if (const std::string* cls = State.InstanceClass.find(current)) return *cls;
  for (int step = 0; step < 9; ++step) {
    const ir::Symbol* next = Fn.Aliases.AliasMap.find(current);
    if (next == nullptr) return "";
    current = *next;
    if (const std::string* cls = State.InstanceClass.find(current)) return *cls;
  }
  return "";
}

DataType Generator::RuntimePtrElem(const ValPtr& pointer) const {
  // A pointer reads bytes unless it was declared with an element type.
  if (ir::Is<ir::Variable>(pointer) || ir::Is<ir::Temporary>(pointer))
    if (const DataType* elem = State.PointerElemTypes.find(*ir::NameOf(*pointer))) return *elem;
  return DataType::UINT8;
}

std::vector<ir::Instr> Generator::CutBody(std::size_t position) {
  std::vector<ir::Instr> cut(std::make_move_iterator(Fn.Body.begin() + static_cast<std::ptrdiff_t>(position)),
                                std::make_move_iterator(Fn.Body.end()));
  Fn.Body.resize(position);
  return cut;
}

void Generator::LowerAs(std::string name, std::string localPrefix) {
  Fn.Symbol = Sym(name);
  Fn.Name = std::move(name);
  Fn.Inline.InlinePrefix = std::move(localPrefix);
}

void Generator::InsertAt(std::size_t position, ir::Instr instruction) {
  NoteGcRefStore(*instruction);
  Fn.Body.insert(Fn.Body.begin() + static_cast<std::ptrdiff_t>(position), std::move(instruction));
}

ValPtr Generator::VisitUnary(UnaryExpr& u) {
  ValPtr operand = VisitExpression(*u.Operand);
  if (u.Op == UnaryOp::Negate || u.Op == UnaryOp::BitNot) {
    const std::string cls = GetValClass(operand);
    if (!cls.empty()) {
      const std::string_view dunder = u.Op == UnaryOp::Negate ? "__neg__" : "__invert__";
      const std::string key = Program.OperatorMethodKey(cls, dunder);
      if (!key.empty()) return BinaryOperators(*this).EmitDunderCall(std::string((*ir::NameOf(*operand)).Text()), cls, key, {}, nullptr);
      std::string shown = cls;
      for (const auto& [bare, prefix] : State.ClassDeclPrefix)
        if (prefix + bare == cls) shown = bare;
      throw TypedError<common::TypeError>("bad operand type for unary " +
                                          std::string(u.Op == UnaryOp::Negate ? "-" : "~") + ": '" + shown +
                                          "'; define " + std::string(dunder) + " in '" + shown + "'");
    }
  }
  if (u.Op == UnaryOp::BitNot && OperatorFacts(*this).IsFloating(operand))
    throw TypedError<common::TypeError>("unsupported operand type for ~: 'float'");
  if (const auto* f = ir::As<ir::FloatConstant>(operand); f != nullptr && u.Op == UnaryOp::Negate)
    return ir::Make<ir::FloatConstant>(-f->Value);
  if (auto value = ir::ConstantValue(*operand); value && u.Op != UnaryOp::Deref) {
    // A uint32 at or above 2**31 negated or inverted is below -2**31, and
    // -(-2**31) is a uint32's value.
    if (u.Op == UnaryOp::Negate || u.Op == UnaryOp::BitNot) {
      const std::int64_t exact = ExactConstant(*this, *u.Operand, *value);
      const std::int64_t result = u.Op == UnaryOp::Negate ? -exact : -exact - 1;
      if (!FitsInWord(result)) throw TypedError<common::ValueError>(kTooLargeMessage);
      // Held as a uint32 here only where the folding of `u` cannot tell.
      if (result >= kWideFloor && ExactConstant(*this, u, PatternOf(result)) < kWideFloor)
        return ExactValue(*this, result);
      return Const(PatternOf(result));
    }
    if (u.Op == UnaryOp::Not) return Const(OperandKinds(*this).ConstantTruth(*u.Operand, *value) ? 0 : 1);
    return Const(ir::EvaluateUnary(MapUnaryOp(u.Op), *value));
  }
  if (u.Op == UnaryOp::Deref) {
    const DataType elem = RuntimePtrElem(operand);
    auto t = MakeTemp(elem);
    Emit(ir::Make<ir::LoadIndirect>(operand, ValPtr(t), elem));
    return t;
  }
  // The negation of an unsigned value is negative: it needs a signed type.
  DataType type = GetValType(operand);
  if (u.Op == UnaryOp::Negate || u.Op == UnaryOp::BitNot) {
    const ValueRange range = ValueRanges(*this).ValRange(operand);
    const bool complement = u.Op == UnaryOp::BitNot;
    // -x of a uint32 x above 2**31 is below every 32-bit value (-4000000000
    // came out as 294967296).
    // A masked or shifted operand (-(x & 0xFFFF)) is bounded below its type.
    const ValueRange* bound = type == DataType::UINT32 && ir::Is<ir::Temporary>(operand)
                                  ? Ranges().BoundRanges.find(*ir::NameOf(*operand))
                                  : nullptr;
    if (type == DataType::UINT32 && -(bound != nullptr ? *bound : range).Max - (complement ? 1 : 0) < -kWideFloor) {
      const std::string sign = complement ? "~" : "-";
      throw UserError("unary " + sign + " of a uint32 can give a value below -2147483648, which no 32-bit integer "
                      "holds; convert the operand with int32(...) first, as in " + sign + "int32(x)");
    }
    type = NegationResultType(type, range, complement);
  }
  auto t = MakeTemp(type);
  Emit(ir::Make<ir::Unary>(MapUnaryOp(u.Op), operand, ValPtr(t)));
  return t;
}

ValPtr Generator::VisitTernary(TernaryExpr& t) {
  ValPtr condition = VisitExpression(*t.Condition);
  if (auto value = ir::ConstantValue(*condition)) {
    Expression& chosen = OperandKinds(*this).ConstantTruth(*t.Condition, *value) ? *t.TrueValue : *t.FalseValue;
    Fn.DecidedChoices[&t] = &chosen;
    return VisitExpression(chosen);
  }
  const ir::Symbol elseLabel = MakeLabel();
  const ir::Symbol endLabel = MakeLabel();
  // Either value runs only on some paths.
  const std::size_t regionDepth = Fn.Regions.RuntimeRegionStarts.size();
  Fn.Regions.RuntimeRegionStarts.push_back(Fn.Body.size());
  Emit(ir::Make<ir::JumpIfZero>(condition, elseLabel));
  ValPtr trueValue = VisitExpression(*t.TrueValue);
  const std::size_t position = Fn.Body.size();
  const std::size_t hoisted = Fn.Regions.HoistedCopies;
  Emit(ir::Make<ir::Label>(elseLabel));
  ValPtr falseValue = VisitExpression(*t.FalseValue);
  // A text chosen at run time would be its id, which only compile time can
  // spell.
  if ((IsCompileTimeString(*t.TrueValue) || IsCompileTimeString(*t.FalseValue)) &&
      !(ir::ConstantValue(*trueValue) && ir::ConstantValue(*trueValue) == ir::ConstantValue(*falseValue)))
    throw UserError("a conditional expression that chooses between texts at run time cannot be used: a text is "
                    "fixed when the program is compiled; use each text on the path that chooses it, as in "
                    "if ...: print(\"a\") else: print(\"b\")");
  // A negative value and an unsigned one meet in a signed type holding both
  // (as the operands of "|" do).
  const bool tc = ir::ConstantValue(*trueValue).has_value();
  const bool fc = ir::ConstantValue(*falseValue).has_value();
  const std::optional<DataType> mixed =
      MixedSignednessType(frontend::BinaryOp::BitOr, GetValType(trueValue), ValueRanges(*this).ValRange(trueValue), tc,
                          GetValType(falseValue), ValueRanges(*this).ValRange(falseValue), fc);
  DataType type =
      mixed ? *mixed : ir::DataTypeExtensions::GetPromotedType(GetValType(trueValue), GetValType(falseValue));
  // Two constants (461 and -12) are typed by their values alone: the result
  // must hold both.
  const ValueRange tr = ValueRanges(*this).ValRange(trueValue);
  const ValueRange fr = ValueRanges(*this).ValRange(falseValue);
  if (ir::DataTypeExtensions::IsInteger(GetValType(trueValue)) &&
      ir::DataTypeExtensions::IsInteger(GetValType(falseValue)))
    type = WidenToHold(type, ValueRange{std::min(tr.Min, fr.Min), std::max(tr.Max, fr.Max)});
  auto result = MakeTemp(type);
  Emit(ir::Make<ir::Copy>(falseValue, ValPtr(result)));
  Emit(ir::Make<ir::Label>(endLabel));
  Fn.Regions.RuntimeRegionStarts.resize(regionDepth);
  const std::size_t at = position + (Fn.Regions.HoistedCopies - hoisted);
  InsertAt(at, ir::Make<ir::Jump>(endLabel));
  InsertAt(at, ir::Make<ir::Copy>(trueValue, ValPtr(result)));
  return result;
}

ValPtr Generator::VisitWalrus(WalrusExpr& w) {
  ValPtr value = VisitExpression(*w.Value);
  // At top level (and in main, whose code it shares) or under `global`, a
  // module variable is written, as an assignment writes it: the loop
  // `while (n := n + 3) < 30` at top level stepped a copy and never ended.
  if (Fn.Inline.InlinePrefix.empty() && (FunctionName() == "main" || DeclaresGlobal(w.Name))) {
    const std::string global = ModulePrefix() + w.Name;
    if (const DataType* type = State.GlobalTypes.find(global)) {
      ValPtr target = ir::Make<ir::Variable>(Sym(global), *type);
      Emit(ir::Make<ir::Copy>(value, target));
      Branches(*this).DropCtValue(global, std::nullopt);
      return target;
    }
  }
  const std::string name = ScopedName(w.Name);
  const DataType* known = State.VarTypes.find(name);
  const DataType type = known != nullptr ? *known : DataType::UINT8;
  State.VarTypes[name] = type;
  ValPtr target = ir::Make<ir::Variable>(Sym(name), type);
  Emit(ir::Make<ir::Copy>(value, target));
  // The name now holds a run-time value.
  Branches(*this).DropCtValue(name, std::nullopt);
  return target;
}

ValPtr Generator::VisitLambdaExpr(LambdaExpr& l) {
  std::string name = "__lambda_" + common::ToDecimal(State.LambdaCounter++);
  State.Lambdas[name] = &l;
  Fn.Facts.LastLambdaName = std::move(name);
  return Const(0);
}

namespace {

// The operators whose result is True or False whatever the operands.
bool GivesBool(BinaryOp op) {
  return IsComparison(op) || op == BinaryOp::In || op == BinaryOp::NotIn || op == BinaryOp::Is ||
         op == BinaryOp::IsNot;
}

} // namespace

bool IsMixedBoolByForm(const Expression& e, BoolNameTest isBoolName) {
  const auto* binary = As<BinaryExpr>(&e);
  if ((binary == nullptr || (binary->Op != BinaryOp::And && binary->Op != BinaryOp::Or)) && !Is<TernaryExpr>(&e) &&
      MinMaxArguments(e) == nullptr)
    return false;
  if (IsBoolByForm(e, isBoolName)) return false;
  // Not every value it may give is a bool: is any? `a and n` gives False or n.
  std::vector<const Expression*> pending;
  return !EachFormOperand(e, pending, [&](const Expression& x) { return !IsBoolByForm(x, isBoolName); });
}

const ExpressionList* MinMaxArguments(const Expression& e) {
  // The count first: most calls have fewer arguments, and it costs no look at a name.
  const auto* call = As<CallExpr>(&e);
  const auto* callee = call != nullptr && call->Args.size() >= 2 ? As<VariableExpr>(call->Callee) : nullptr;
  if (callee == nullptr || (callee->Name != "max" && callee->Name != "min")) return nullptr;
  for (const Expression* arg : call->Args)
    if (arg == nullptr || Is<KeywordArgExpr>(arg)) return nullptr;
  return &call->Args;
}

namespace {

bool CallGivesBool(const CallExpr& call) {
  const auto* callee = As<VariableExpr>(call.Callee);
  return callee != nullptr && (callee->Name == "bool" || callee->Name == "any" || callee->Name == "all");
}

} // namespace

bool IsBoolByForm(const Expression& e, BoolNameTest isBoolName) {
  // A comparison, a `not`, and an and/or, a conditional expression or a
  // max() or min() whose every operand is a bool give True or False; an
  // and/or of other values gives one of them. A work list, not recursion, so
  // a chain of any length is looked at. Most expressions are decided by
  // their own node, without the list.
  switch (e.Kind) {
    case NodeKind::BooleanLiteral: return true;
    case NodeKind::VariableExpr:
    case NodeKind::IndexExpr: return isBoolName && isBoolName(e);
    case NodeKind::UnaryExpr: return Cast<UnaryExpr>(&e)->Op == UnaryOp::Not;
    case NodeKind::CallExpr:
      if (CallGivesBool(*Cast<CallExpr>(&e))) return true;
      if (MinMaxArguments(e) == nullptr) return false;
      break;
    case NodeKind::BinaryExpr: {
      const BinaryOp op = Cast<BinaryExpr>(&e)->Op;
      if (op != BinaryOp::And && op != BinaryOp::Or) return GivesBool(op);
      break;
    }
    case NodeKind::TernaryExpr: break;
    default: return false;
  }
  std::vector<const Expression*> pending{&e};
  while (!pending.empty()) {
    const Expression* x = pending.back();
    pending.pop_back();
    switch (x->Kind) {
      case NodeKind::BooleanLiteral: continue;
      case NodeKind::VariableExpr:
      case NodeKind::IndexExpr:
        if (!isBoolName || !isBoolName(*x)) return false;
        continue;
      case NodeKind::UnaryExpr:
        if (Cast<UnaryExpr>(x)->Op != UnaryOp::Not) return false;
        continue;
      case NodeKind::CallExpr:
        if (CallGivesBool(*Cast<CallExpr>(x))) continue;
        if (const ExpressionList* args = MinMaxArguments(*x)) {
          for (const Expression* arg : *args) pending.push_back(arg);
          continue;
        }
        if (!isBoolName || !isBoolName(*x)) return false;
        continue;
      case NodeKind::MemberAccessExpr:
        if (!isBoolName || !isBoolName(*x)) return false;
        continue;
      case NodeKind::TernaryExpr: {
        const auto* choice = Cast<TernaryExpr>(x);
        pending.push_back(choice->TrueValue);
        pending.push_back(choice->FalseValue);
        continue;
      }
      case NodeKind::BinaryExpr: {
        const auto* binary = Cast<BinaryExpr>(x);
        if (binary->Op == BinaryOp::And || binary->Op == BinaryOp::Or) {
          pending.push_back(binary->Left);
          pending.push_back(binary->Right);
          continue;
        }
        if (!GivesBool(binary->Op)) return false;
        continue;
      }
      default: return false;
    }
  }
  return true;
}

bool IsNumberByForm(const Expression& e) {
  if (e.Kind == NodeKind::IntegerLiteral || e.Kind == NodeKind::BooleanLiteral) return true;
  if (!Is<UnaryExpr>(&e) && !Is<BinaryExpr>(&e)) return false;
  // Every operator reached through operators must have no string operand; a
  // work list, not recursion, so that a chain of any length is looked at.
  std::vector<const Expression*> operators{&e};
  while (!operators.empty()) {
    const Expression* op = operators.back();
    operators.pop_back();
    const Expression* sides[2] = {nullptr, nullptr};
    if (const auto* u = As<UnaryExpr>(op)) {
      sides[0] = u->Operand;
    } else {
      const auto* b = Cast<BinaryExpr>(op);
      sides[0] = b->Left;
      sides[1] = b->Right;
    }
    for (const Expression* side : sides) {
      if (side == nullptr) continue;
      if (Is<StringLiteral>(side) || Is<FStringExpr>(side)) return false;
      if (Is<UnaryExpr>(side) || Is<BinaryExpr>(side)) operators.push_back(side);
    }
  }
  return true;
}

ValPtr Generator::VisitFStringExpr(FStringExpr& f) {
  std::string text;
  for (const FStringPart& part : f.Parts) {
    if (!part.IsExpression) {
      text += part.Text;
      continue;
    }
    // Texts by form: a one-character literal or chr() of a constant is a
    // character code as a value, but a character here.
    if (std::optional<std::string> known = OutputStreams(*this).StaticStringOf(*part.Expr);
        known && part.FormatSpec.empty()) {
      text += *known;
      continue;
    }
    ValPtr value = VisitExpression(*part.Expr);
    auto constant = ir::ConstantValue(*value);
    if (constant && !part.FormatSpec.empty()) {
      if (ir::Is<ir::FloatConstant>(value)) throw UserError("f-string format spec is not supported for float values");
      text += FormatConstant(*constant, OutputTexts(*this).ParseFormatSpec(part.FormatSpec));
      continue;
    }
    if (!constant)
      throw TypedError<common::TypeError>(
          "f-string interpolates a runtime value in a position Tevko does not support. "
          "Supported: streaming (print(f\"...\"), uart.write_str/println(f\"...\")) and assignment "
          "to a variable (s = f\"...\" builds the string into a fixed buffer). Assign the "
          "f-string to a name first, then use that name here.");
    // A number written as a number stays one even when it equals a string id.
    const std::string* known = IsNumberByForm(*part.Expr) ? nullptr : State.StringTexts.find(*constant);
    text += known != nullptr ? *known : common::ToDecimal(*constant);
  }
  return Const(Program.InternString(text));
}

ValPtr Generator::VisitYield(YieldExpr&) {
  throw UserError(
      "'yield' is only supported in top-level plain functions (lowered to a state-machine class) "
      "-- not inside @inline functions or class methods. Move the generator to module level, or "
      "fill a fixed-size array instead.");
}

bool Generator::IsCompileTimeString(const Expression& e) const {
  // The nesting count is bookkeeping of the walk, not the generator's state.
  ExpressionDepthGuard depth(const_cast<Generator&>(*this));
  switch (e.Kind) {
    case NodeKind::StringLiteral:
      return Cast<StringLiteral>(&e)->Value.size() != 1;
    case NodeKind::FStringExpr:
      return true;
    case NodeKind::BinaryExpr: {
      // A '+' of two texts, or a '*' of a text by a count: either folds or
      // is refused.
      const auto* b = Cast<BinaryExpr>(&e);
      if (b->Op == BinaryOp::Add)
        return OperandForms(*this).IsTextOperand(*b->Left) && OperandForms(*this).IsTextOperand(*b->Right);
      return b->Op == BinaryOp::Mul &&
             OperandForms(*this).IsTextOperand(*b->Left) != OperandForms(*this).IsTextOperand(*b->Right);
    }
    case NodeKind::VariableExpr:
      // No name is known to hold a text: nothing to resolve.
      return !State.StringValues.empty() &&
             ResolveStrConstant(ScopedName(Cast<VariableExpr>(&e)->Name)).has_value();
    case NodeKind::CallExpr:
      // hex, bin and str refuse an argument that does not fold.
      return OutputTexts(*this).IsTextBuiltinCall(e);
    default:
      return false;
  }
}

} // namespace tevko::irgen

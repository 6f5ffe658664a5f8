// Binary operators used as values: comparisons with None, operator methods,
// membership, identity, short-circuit logic, powers, compile-time strings,
// floating and integer arithmetic, with the result types that keep a value
// in range, the true-division warning and the run-time zero check.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <utility>

#include "common/NumberText.h"
#include "ir/ConstantFolding.h"
#include "irgen/Comparisons.h"
#include "irgen/Generator.h"
#include "irgen/IndexStores.h"
#include "irgen/InlineExpansion.h"
#include "irgen/BinaryOperators.h"
#include "irgen/SharedChainOperand.h"
#include "irgen/ShiftCounts.h"
#include "irgen/WideConstants.h"
#include "irgen/Access.h"
#include "irgen/Assignments.h"
#include "irgen/OperandKinds.h"
#include "irgen/ValueRanges.h"
#include "irgen/EvaluationOrder.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/InlineExpansionScope.h"
#include "irgen/IrValues.h"
#include "irgen/OperatorMaps.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using common::TypeError;
using common::ValueError;
using ir::DataType;
using ir::ValPtr;

namespace {

ValPtr Bool(bool value) { return Const(value ? 1 : 0); }

bool IsBitwiseOrShift(BinaryOp op) {
  return op == BinaryOp::BitAnd || op == BinaryOp::BitOr || op == BinaryOp::BitXor ||
         op == BinaryOp::LShift || op == BinaryOp::RShift;
}

bool IsZero(const ValPtr& v) {
  if (const auto* c = ir::As<ir::Constant>(v)) return c->Value == 0;
  if (const auto* f = ir::As<ir::FloatConstant>(v)) return f->Value == 0.0;
  return false;
}


} // namespace

bool NeedsUnsignedWide(BinaryOp op, const ValPtr& a, const ValPtr& b) {
  if (op != BinaryOp::FloorDiv && op != BinaryOp::Mod && op != BinaryOp::RShift) return false;
  if (!(ir::Is<ir::Variable>(a) || ir::Is<ir::Temporary>(a)) || ir::TypeOf(*a) != DataType::UINT32) return false;
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  if (op == BinaryOp::RShift) return !cb || (*cb & 31) != 0;
  const bool named = ir::Is<ir::Variable>(b) || ir::Is<ir::Temporary>(b);
  const DataType type = named ? ir::TypeOf(*b) : DataType::UNKNOWN;
  return (cb && *cb > 0) || type == DataType::UINT8 || type == DataType::UINT16 || type == DataType::UINT32;
}

bool EmitUnsignedWide(Generator& gen, BinaryOp op, const ValPtr& a, const ValPtr& b, const ValPtr& t) {
  if (!NeedsUnsignedWide(op, a, b)) return false;
  const std::optional<std::int32_t> cb = ir::ConstantValue(*b);
  auto binary = [&](ir::BinaryOp o, const ValPtr& x, const ValPtr& y, DataType type) {
    ValPtr r = gen.MakeTemp(type);
    gen.Emit(ir::Make<ir::Binary>(o, x, y, r));
    return r;
  };
  if (op == BinaryOp::RShift) {
    // The shifted value without the copies of the top bit: masked by
    // ~((INT32_MIN >> n) << 1), the low 32 - n bits.
    ValPtr mask;
    if (cb) {
      mask = gen.Const(static_cast<std::int32_t>(0xFFFFFFFFu >> (*cb & 31)));
    } else {
      ValPtr top = binary(ir::BinaryOp::RShift, gen.Const(INT32_MIN), b, DataType::INT32);
      ValPtr twice = binary(ir::BinaryOp::LShift, top, gen.Const(1), DataType::INT32);
      mask = binary(ir::BinaryOp::BitXor, twice, gen.Const(-1), DataType::INT32);
    }
    ValPtr shifted = binary(ir::BinaryOp::RShift, a, b, DataType::UINT32);
    gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::BitAnd, shifted, mask, t));
    return true;
  }
  const bool wideDivisor = !cb && ir::TypeOf(*b) == DataType::UINT32;
  const ir::Symbol big = gen.MakeLabel();
  const ir::Symbol end = gen.MakeLabel();
  // A divisor at or above 2**31 goes into the dividend once or not at all.
  if (wideDivisor) gen.Emit(ir::Make<ir::JumpIfLessThan>(b, gen.Const(0), big));
  // Half the dividend is no negative: its quotient, doubled, is the quotient
  // or one less, and the remainder left is below twice the divisor.
  ValPtr half = binary(ir::BinaryOp::BitAnd, binary(ir::BinaryOp::RShift, a, gen.Const(1), DataType::UINT32),
                       gen.Const(INT32_MAX), DataType::UINT32);
  ValPtr quotient = binary(ir::BinaryOp::LShift, binary(ir::BinaryOp::FloorDiv, half, b, DataType::UINT32),
                           gen.Const(1), DataType::UINT32);
  ValPtr rest = binary(ir::BinaryOp::Sub, a, binary(ir::BinaryOp::Mul, quotient, b, DataType::UINT32), DataType::UINT32);
  ValPtr more = binary(ir::BinaryOp::GreaterEqual, UnsignedOrderKey(gen, rest), UnsignedOrderKey(gen, b), DataType::UINT8);
  if (op == BinaryOp::FloorDiv)
    gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, quotient, more, t));
  else
    gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Sub, rest, binary(ir::BinaryOp::Mul, more, b, DataType::UINT32), t));
  if (!wideDivisor) return true;
  gen.Emit(ir::Make<ir::Jump>(end));
  gen.Emit(ir::Make<ir::Label>(big));
  ValPtr once = binary(ir::BinaryOp::GreaterEqual, UnsignedOrderKey(gen, a), UnsignedOrderKey(gen, b), DataType::UINT8);
  if (op == BinaryOp::FloorDiv)
    gen.Emit(ir::Make<ir::Copy>(once, t));
  else
    gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Sub, a, binary(ir::BinaryOp::Mul, once, b, DataType::UINT32), t));
  gen.Emit(ir::Make<ir::Label>(end));
  return true;
}

std::optional<ir::Symbol> OperatorFacts::InnermostCatchLabel() const {
  if (Gen.Nesting().CatchLabelStack.empty()) return std::nullopt;
  return Gen.Nesting().CatchLabelStack.back();
}

void BinaryOperators::EmitZeroDivisorCheck(const ValPtr& divisor) {
  const ir::Symbol ok = Gen.MakeLabel();
  Gen.Emit(ir::Make<ir::JumpIfNotZero>(divisor, ok));
  Gen.Emit(ir::Make<ir::SignalError>(Gen.Const(6), OperatorFacts(Gen).InnermostCatchLabel()));
  Gen.Emit(ir::Make<ir::Label>(ok));
}

ValPtr BinaryOperators::VisitBinary(BinaryExpr& e) {
  // 1. Only the outermost binary expression of a cast's argument sees the hint.
  const bool castHint = Gen.Ranges().CastHintActive;
  const DataType castType = Gen.Ranges().CastHintType;
  Gen.Ranges().CastHintActive = false;
  Gen.Ranges().CastHintType = DataType::UINT8;
  if (std::optional<ValPtr> v = TryVisitOperatorForms(e, castHint && castType != DataType::FLOAT)) return *v;
  const ValPtr a = EvaluationOrder(Gen).ReadBeforeCalls(Gen.VisitExpression(*e.Left), e.Right);
  const ValPtr b = Gen.VisitExpression(*e.Right);
  return CombineOperands(e, a, b, castHint, castType);
}

ValPtr BinaryOperators::CompareWithNone(BinaryExpr& e) {
  const BinaryOp op = e.Op;
  if (op != BinaryOp::Equal && op != BinaryOp::NotEqual && op != BinaryOp::Is && op != BinaryOp::IsNot)
    throw Gen.TypedError<TypeError>("None supports only ==, !=, is and is not comparisons");
  const Expression& other = Is<NoneLiteral>(e.Left) ? *e.Right : *e.Left;
  OperatorFacts(Gen).RefuseMaybeNone(other, "compared with None");
  const bool otherIsNone = Is<NoneLiteral>(&other) || OperatorFacts(Gen).IsNoneValued(other);
  return Bool(otherIsNone == (op == BinaryOp::Equal || op == BinaryOp::Is));
}

std::optional<ValPtr> BinaryOperators::TryVisitOperatorForms(BinaryExpr& e, bool inIntegerCast) {
  const BinaryOp op = e.Op;
  // 2. Comparisons with None are decided at compile time.
  if (Is<NoneLiteral>(e.Left) || Is<NoneLiteral>(e.Right)) return CompareWithNone(e);

  // 3. An operator method of the left operand's class.
  const std::string_view dunder = BinaryOpDunder(op);
  if (!dunder.empty())
    if (ValPtr v = VisitInstanceOperator(e, dunder)) return v;

  if (ValPtr v = OperandKinds(Gen).TryVisitNonNumberOperands(e)) return v;

  switch (op) {
    case BinaryOp::In:
    case BinaryOp::NotIn:
      return VisitMembership(e);
    case BinaryOp::Is:
    case BinaryOp::IsNot:
      return VisitIdentity(e);
    case BinaryOp::And:
    case BinaryOp::Or:
      return VisitLogical(e);
    case BinaryOp::Pow:
      return VisitPower(e, inIntegerCast);
    default:
      return std::nullopt;
  }
}

ValPtr BinaryOperators::VisitIdentity(BinaryExpr& e) {
  ValPtr a = Gen.VisitExpression(*e.Left);
  ValPtr b = Gen.VisitExpression(*e.Right);
  const bool is = e.Op == BinaryOp::Is;
  auto ca = ir::ConstantValue(*a);
  auto cb = ir::ConstantValue(*b);
  if (ca && cb) return Bool((*ca == *cb) == is);
  if (cb && *cb == -1 && !Gen.GetValClass(a).empty()) return Bool(!is);
  auto t = Gen.MakeTemp(DataType::UINT8);
  Gen.Emit(ir::Make<ir::Binary>(is ? ir::BinaryOp::Equal : ir::BinaryOp::NotEqual, a, b, ValPtr(t)));
  return t;
}

ValPtr BinaryOperators::CombineOperands(BinaryExpr& e, const ValPtr& a, const ValPtr& b, bool castHint,
                                        DataType castType) {
  const BinaryOp op = e.Op;
  // 9. Compile-time strings.
  auto isStringId = [&](const ValPtr& v) {
    auto c = ir::ConstantValue(*v);
    return c && Gen.State.StringTexts.contains(*c);
  };
  // The operand values are asked first: they answer most binaries without
  // resolving the operands' names again.
  if ((isStringId(a) || isStringId(b)) &&
      (Gen.IsCompileTimeString(*e.Left) || Gen.IsCompileTimeString(*e.Right))) {
    const bool bothIds = isStringId(a) && isStringId(b);
    if (op == BinaryOp::Equal || op == BinaryOp::NotEqual) {
      // A name whose text is known compares by that text, though its value
      // is read from its variable (a module-level name, say).
      auto textId = [&](const ValPtr& v, const Expression& side) -> std::optional<std::int32_t> {
        if (isStringId(v)) return ir::ConstantValue(*v);
        const auto* name = As<VariableExpr>(&side);
        if (name == nullptr || ir::ConstantValue(*v)) return std::nullopt;
        const std::optional<std::string> text = Gen.ResolveStrConstant(Gen.ScopedName(name->Name));
        if (!text || text->size() == 1) return std::nullopt;
        return Gen.Program.InternString(*text);
      };
      const std::optional<std::int32_t> left = textId(a, *e.Left);
      const std::optional<std::int32_t> right = textId(b, *e.Right);
      const bool equal = left && right && *left == *right;
      return Bool(equal == (op == BinaryOp::Equal));
    }
    if (op == BinaryOp::Add && bothIds)
      return Gen.Const(Gen.Program.InternString(Gen.State.StringTexts.at(*ir::ConstantValue(*a)) +
                                Gen.State.StringTexts.at(*ir::ConstantValue(*b))));
    if (op == BinaryOp::Add)
      throw Gen.TypedError<TypeError>(
          "cannot concatenate a string with a non-string value; both operands of '+' must be "
          "compile-time string literals (runtime string building is not supported)");
    throw Gen.TypedError<TypeError>("operator '" + std::string(BinaryOpSymbol(op)) +
                                "' is not supported on string values");
  }

  // 10. Floating operands.
  if (OperatorFacts(Gen).IsFloating(a) || OperatorFacts(Gen).IsFloating(b) || Gen.GetValType(a) == DataType::FLOAT ||
      Gen.GetValType(b) == DataType::FLOAT)
    return VisitFloatBinary(e, a, b);
  // 11. True division of integers.
  if (op == BinaryOp::Div) return VisitTrueDivision(e, a, b);
  // 12. Integer operators.
  return VisitIntegerBinary(e, a, b, castHint, castType);
}

bool OperatorFacts::IsFloating(const ValPtr& v) const {
  if (ir::Is<ir::FloatConstant>(v)) return true;
  if (const auto* var = ir::As<ir::Variable>(v)) return Gen.State.FloatValues.contains(var->Name);
  return false;
}

std::optional<double> OperatorFacts::AsFloatCt(const ValPtr& v) const {
  if (const auto* f = ir::As<ir::FloatConstant>(v)) return f->Value;
  if (const auto* var = ir::As<ir::Variable>(v))
    if (const double* known = Gen.State.FloatValues.find(var->Name)) return *known;
  if (const auto* c = ir::As<ir::Constant>(v)) return static_cast<double>(c->Value);
  return std::nullopt;
}

ValPtr BinaryOperators::VisitFloatBinary(BinaryExpr& e, const ValPtr& a, const ValPtr& b) {
  const BinaryOp op = e.Op;
  if (IsBitwiseOrShift(op))
    throw Gen.TypedError<TypeError>("unsupported operand type for " + std::string(BinaryOpSymbol(op)) +
                                ": 'float'");
  const bool zeroDivisor = (op == BinaryOp::Div || op == BinaryOp::FloorDiv || op == BinaryOp::Mod) && IsZero(b);
  if (zeroDivisor) {
    if (!Gen.InRuntimeRegion()) throw Gen.TypedError<ValueError>("float division by zero");
    EmitZeroDivisorCheck(Gen.Const(0));
  }
  auto x = OperatorFacts(Gen).AsFloatCt(a);
  auto y = OperatorFacts(Gen).AsFloatCt(b);
  if (x && y && !zeroDivisor) {
    if (IsComparison(op)) return Bool(ComparisonHolds(op, *x, *y));
    switch (op) {
      case BinaryOp::Add: return ir::Make<ir::FloatConstant>(*x + *y);
      case BinaryOp::Sub: return ir::Make<ir::FloatConstant>(*x - *y);
      case BinaryOp::Mul: return ir::Make<ir::FloatConstant>(*x * *y);
      case BinaryOp::Div: return ir::Make<ir::FloatConstant>(*x / *y);
      case BinaryOp::FloorDiv: return ir::Make<ir::FloatConstant>(std::floor(*x / *y));
      case BinaryOp::Mod: return ir::Make<ir::FloatConstant>(std::fmod(*x, *y));
      default: break;
    }
  }
  auto t = Gen.MakeTemp(IsComparison(op) ? DataType::UINT8 : DataType::FLOAT);
  Gen.Emit(ir::Make<ir::Binary>(MapBinaryOp(op), a, b, ValPtr(t)));
  return t;
}

void BinaryOperators::WarnTrueDivision(std::int32_t line) {
  if (!Gen.State.WarnedDivisionLines.insert(line).second) return;
  std::cerr << "[tevkoc] warning: line " << line
            << ": '/' is floating-point (true) division in Python and always yields a float; it "
               "links float routines into the firmware \xE2\x80\x94 use '//' for integer division "
               "if that is what you meant\n";
}

ValPtr BinaryOperators::VisitTrueDivision(BinaryExpr& e, const ValPtr& a, const ValPtr& b) {
  const bool zeroDivisor = IsZero(b);
  if (zeroDivisor) {
    if (!Gen.InRuntimeRegion()) throw Gen.TypedError<ValueError>("float division by zero");
    EmitZeroDivisorCheck(Gen.Const(0));
  }
  WarnTrueDivision(e.Line >= 1 ? e.Line : Gen.LastLineMarker());
  auto toFloat = [&](const ValPtr& v) -> ValPtr {
    if (ir::Is<ir::FloatConstant>(v)) return v;
    if (const auto* c = ir::As<ir::Constant>(v))
      return ir::Make<ir::FloatConstant>(static_cast<double>(c->Value));
    auto t = Gen.MakeTemp(DataType::FLOAT);
    Gen.Emit(ir::Make<ir::Copy>(v, ValPtr(t)));
    return t;
  };
  ValPtr x = toFloat(a);
  ValPtr y = toFloat(b);
  const auto* fx = ir::As<ir::FloatConstant>(x);
  const auto* fy = ir::As<ir::FloatConstant>(y);
  if (fx != nullptr && fy != nullptr && !zeroDivisor) return ir::Make<ir::FloatConstant>(fx->Value / fy->Value);
  auto t = Gen.MakeTemp(DataType::FLOAT);
  Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Div, x, y, ValPtr(t)));
  return t;
}

ValPtr BinaryOperators::VisitIntegerBinary(BinaryExpr& e, const ValPtr& left, const ValPtr& right,
                                     bool castHint, DataType castType) {
  const BinaryOp op = e.Op;
  const std::optional<std::int32_t> lc = ir::ConstantValue(*left);
  const std::optional<std::int32_t> rc = ir::ConstantValue(*right);
  // A compile-time uint32 at or above 2**31 is a negative pattern: two
  // constants fold by their exact values, and one beside a run-time value is
  // held as the uint32 it is.
  if (lc && rc && (*lc < 0 || *rc < 0)) {
    const std::int64_t x = ExactConstant(Gen, *e.Left, *lc);
    const std::int64_t y = ExactConstant(Gen, *e.Right, *rc);
    if (x >= kWideFloor || y >= kWideFloor)
      if (const std::optional<std::int64_t> exact = ExactBinary(op, x, y)) {
        if (!FitsInWord(*exact)) throw Gen.TypedError<ValueError>(kTooLargeMessage);
        return Gen.Const(PatternOf(*exact));
      }
  }
  // Only a negative constant can be one; most operands are not.
  const bool negative = (lc && *lc < 0) || (rc && *rc < 0);
  const ValPtr a = negative && !rc ? TypedWide(Gen, *e.Left, left) : left;
  const ValPtr b = negative && !lc ? TypedWide(Gen, *e.Right, right) : right;
  auto ca = negative ? ir::ConstantValue(*a) : lc;
  auto cb = negative ? ir::ConstantValue(*b) : rc;

  DataType type = IntegerResultType(Gen.GetValType(a), Gen.GetValType(b), ca.has_value(), cb.has_value());
  std::optional<ValueRange> range;
  if ((op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul ||
       op == BinaryOp::LShift) &&
      type != DataType::FLOAT) {
    // A shift count's range may be narrower than its type (n & 7).
    range = BinaryResultRange(op, ValueRanges(Gen).ValRange(a),
                              op == BinaryOp::LShift ? ShiftCounts(Gen).CountRange(b) : ValueRanges(Gen).ValRange(b));
    if (!range || !range->Within(RangeOfType(type))) type = BumpTier(type);
    // A negative result of unsigned operands needs a signed type. Where no
    // 32-bit type holds the range, a signed operand makes it signed too.
    if (range && !range->Within(RangeOfType(type)) && range->Min < 0 && !ir::DataTypeExtensions::IsSigned(type) &&
        (range->Within(RangeOfType(DataType::INT32)) ||
         MixedSignednessType(op, Gen.GetValType(a), ValueRanges(Gen).ValRange(a), ca.has_value(), Gen.GetValType(b),
                             ValueRanges(Gen).ValRange(b), cb.has_value())))
      type = SignedTypeHolding(*range);
    // A left shift outgrows one tier (a byte shifted by 20 needs 32 bits);
    // past 32 bits it wraps as the program's 32-bit value would.
    if (op == BinaryOp::LShift && range && !range->Within(RangeOfType(type))) {
      type = WidenToHold(type, *range);
      if (!range->Within(RangeOfType(type)))
        type = range->Min < 0 || ir::DataTypeExtensions::IsSigned(type) ? DataType::INT32 : DataType::UINT32;
    }
  }
  if (!range && !IsComparison(op))
    if (std::optional<DataType> mixed =
            MixedSignednessType(op, Gen.GetValType(a), ValueRanges(Gen).ValRange(a), ca.has_value(), Gen.GetValType(b),
                                ValueRanges(Gen).ValRange(b), cb.has_value()))
      type = *mixed;
  // A constant operand need not fit the other operand's type (200 & an
  // int8, 225 | an int8): the result type must hold what the operator gives.
  if (!range && type != DataType::FLOAT && (ca || cb))
    if (std::optional<ValueRange> needed =
            UnrangedResultRange(op, ValueRanges(Gen).ValRange(a), ValueRanges(Gen).ValRange(b)))
      type = WidenToHold(type, *needed);
  if (castHint && castType != DataType::FLOAT) type = castType;
  // The result temporary is made before folding, so a folded expression
  // still takes a number.
  auto t = Gen.MakeTemp(type);

  // A constant zero divisor fails whatever the dividend: refused where the
  // division is certain to run, otherwise raised by the run-time check.
  const bool zeroDivisor = (op == BinaryOp::FloorDiv || op == BinaryOp::Mod) && cb && *cb == 0;
  if (zeroDivisor && !Gen.InRuntimeRegion()) throw Gen.TypedError<ValueError>("integer division or modulo by zero");

  // Only a temporary the code uses has a range worth keeping: a folded
  // result leaves its name unused.
  if (range && range->Within(RangeOfType(type)) && !(ca && cb)) Gen.Ranges().TempRanges[*ir::NameOf(*t)] = *range;
  // The narrow ranges carry through arithmetic to a loop bound: in
  // (n & 7) + 2 the sum's range is that of the mask plus 2.
  if (!castHint && !(ca && cb) && !IsComparison(op) && type != DataType::FLOAT) {
    auto narrow = [&](const ValPtr& v) {
      if (const ir::NameOfVal name = ir::NameOf(*v); name != nullptr && ir::Is<ir::Temporary>(v))
        if (const ValueRange* r = Gen.Ranges().BoundRanges.find(*name)) return *r;
      return ValueRanges(Gen).ValRange(v);
    };
    std::optional<ValueRange> bound = range ? BinaryResultRange(op, narrow(a), narrow(b))
                                            : UnrangedResultRange(op, narrow(a), narrow(b));
    if (bound && bound->Within(RangeOfType(type)) && !(range && *bound == *range))
      Gen.Ranges().BoundRanges[*ir::NameOf(*t)] = *bound;
  }

  const bool shift = op == BinaryOp::LShift || op == BinaryOp::RShift;
  // A constant shifted by a constant count of 32 or more folds to Python's
  // value (7 >> 40 is 0, -7 >> 40 is -1; 0 << 40 is 0): the IR's shift
  // would take the count modulo 32.
  if (shift && ca && cb && *cb >= 32 && Gen.State.StringTexts.find(*cb) == nullptr)
    if (const std::optional<std::int64_t> exact = FoldedExactly(Gen, op, *ca, *cb))
      return Gen.Const(PatternOf(*exact));
  if (shift && cb) ShiftCounts(Gen).CheckConstantCount(*cb);
  if (ca && cb && !zeroDivisor) {
    // A result past 32 bits would wrap (65536 * 65536 gave 0); inside a cast
    // the wrap is the cast's own.
    if (const std::optional<std::int64_t> exact = castHint ? std::nullopt : ExactBinary(op, *ca, *cb)) {
      if (!FitsInWord(*exact)) throw Gen.TypedError<ValueError>(kTooLargeMessage);
      // 2**31 and above is a uint32's value (-2**31 // -1): held as one where
      // the folding of `e` cannot tell.
      if (*exact >= kWideFloor && ExactConstant(Gen, e, PatternOf(*exact)) < kWideFloor) {
        ValPtr held = Gen.MakeTemp(DataType::UINT32);
        Gen.Emit(ir::Make<ir::Copy>(Gen.Const(PatternOf(*exact)), held));
        return held;
      }
    }
    return Gen.Const(*ir::EvaluateBinary(MapBinaryOp(op), *ca, *cb));
  }

  if (IsComparison(op)) {
    const auto* ma = ir::As<ir::MemoryAddress>(a);
    const auto* mb = ir::As<ir::MemoryAddress>(b);
    if (ma != nullptr && mb != nullptr)
      return Gen.Const(*ir::EvaluateBinary(MapBinaryOp(op), ma->Address, mb->Address));
  }

  if ((op == BinaryOp::FloorDiv || op == BinaryOp::Mod) && (!cb || zeroDivisor)) EmitZeroDivisorCheck(b);
  if (NeedsMixedOrder(op, a, b)) {
    EmitMixedComparison(Gen, op, a, b, t);
    return t;
  }
  if (NeedsUnsignedOrder(op, a, b)) {
    Gen.Emit(ir::Make<ir::Binary>(MapBinaryOp(op), UnsignedOrderKey(Gen, a), UnsignedOrderKey(Gen, b), ValPtr(t)));
    return t;
  }
  // A count known only at run time may leave 0..31, where the IR's shift
  // differs from Python's.
  const bool largeCount = shift && !cb && ShiftCounts(Gen).GuardNegativeCount(b);
  if (!EmitUnsignedWide(Gen, op, a, b, t)) Gen.Emit(ir::Make<ir::Binary>(MapBinaryOp(op), a, b, ValPtr(t)));
  if (largeCount) ShiftCounts(Gen).FixLargeCount(MapBinaryOp(op), b, a, t);
  return t;
}

ValPtr BinaryOperators::VisitMembership(BinaryExpr& e) {
  const bool in = e.Op == BinaryOp::In;
  ValPtr x = Gen.VisitExpression(*e.Left);

  if (const auto* right = As<VariableExpr>(e.Right)) {
    const std::string self = Gen.ScopedName(right->Name);
    if (const std::string* cls = Gen.State.InstanceClass.find(self); cls != nullptr && !cls->empty()) {
      const std::string key = *cls + "___contains__";
      if (Gen.State.Functions.contains(key)) {
        ValPtr r = EmitDunderCall(self, *cls, key, {x}, nullptr);
        if (in) return r;
        auto t = Gen.MakeTemp(DataType::UINT8);
        Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, r, Gen.Const(0), ValPtr(t)));
        return t;
      }
    }
  }

  std::vector<Expression*> candidates;
  if (auto* list = As<ListExpr>(e.Right)) {
    candidates.assign(list->Elements.begin(), list->Elements.end());
  } else if (auto* tuple = As<TupleExpr>(e.Right)) {
    candidates.assign(tuple->Elements.begin(), tuple->Elements.end());
  } else if (auto* set = As<SetExpr>(e.Right)) {
    candidates.assign(set->Elements.begin(), set->Elements.end());
  } else if (auto* dict = As<DictExpr>(e.Right)) {
    for (const DictEntry& entry : dict->Entries) candidates.push_back(entry.Key);
  } else if (const auto* name = As<VariableExpr>(e.Right)) {
    if (SetExpr* boundSet = CompileTimeBindings(Gen).TryGetSetBinding(name->Name.Text())) {
      candidates.assign(boundSet->Elements.begin(), boundSet->Elements.end());
    } else if (DictExpr* boundDict = CompileTimeBindings(Gen).TryGetDictBinding(name->Name.Text())) {
      for (const DictEntry& entry : boundDict->Entries) candidates.push_back(entry.Key);
    } else if (const auto array = ArrayLookup(Gen).ResolveArrayVar(name->Name.Text())) {
      // A named array: its elements as they are now.
      common::Arena& arena = Gen.State.GeneratedNodes;
      candidates.reserve(static_cast<std::size_t>(array->second));
      for (std::int32_t k = 0; k < array->second; ++k)
        candidates.push_back(arena.Make<IndexExpr>(e.Right, arena.Make<IntegerLiteral>(k)));
    } else {
      throw Gen.UserError(
          "'in' / 'not in' requires a list, tuple, set or dict literal (or a name bound to one) "
          "on the right-hand side");
    }
  } else {
    throw Gen.UserError(
        "'in' / 'not in' requires a list, tuple, set or dict literal (or a name bound to one) on "
        "the right-hand side");
  }
  if (candidates.empty()) return Bool(!in);

  auto cx = ir::ConstantValue(*x);
  std::vector<ValPtr> values;
  bool allConstant = true;
  for (Expression* candidate : candidates) {
    ValPtr c = Gen.VisitExpression(*candidate);
    auto cc = ir::ConstantValue(*c);
    if (cx && cc && *cc == *cx) return Bool(in);
    if (!cc) allConstant = false;
    values.push_back(std::move(c));
  }
  if (cx && allConstant) return Bool(!in);

  const ir::BinaryOp cmp = in ? ir::BinaryOp::Equal : ir::BinaryOp::NotEqual;
  auto res = Gen.MakeTemp(DataType::UINT8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto t = Gen.MakeTemp(DataType::UINT8);
    Gen.Emit(ir::Make<ir::Binary>(cmp, x, values[i], ValPtr(t)));
    if (i == 0) {
      Gen.Emit(ir::Make<ir::Copy>(ValPtr(t), ValPtr(res)));
      continue;
    }
    const ir::Symbol skip = Gen.MakeLabel();
    if (in)
      Gen.Emit(ir::Make<ir::JumpIfNotZero>(ValPtr(res), skip));
    else
      Gen.Emit(ir::Make<ir::JumpIfZero>(ValPtr(res), skip));
    Gen.Emit(ir::Make<ir::Copy>(ValPtr(t), ValPtr(res)));
    Gen.Emit(ir::Make<ir::Label>(skip));
  }
  return res;
}

ValPtr BinaryOperators::VisitLogical(BinaryExpr& e) {
  // The value of `a or b` is one of its operands: between texts, a text the
  // value would hold only as its number.
  if (OperandForms(Gen).IsTextOperand(*e.Left) || OperandForms(Gen).IsTextOperand(*e.Right))
    throw Gen.UserError(std::string("'") + (e.Op == BinaryOp::And ? "and" : "or") +
                        "' gives one of its operands, and a text cannot be given so; choose the text with an "
                        "if statement, as in if s: y = s else: y = \"none\"");
  const SharedChainOperand shared(Gen, e);
  return FinishLogical(e, Gen.VisitExpression(*e.Left));
}

ValPtr BinaryOperators::FinishLogical(BinaryExpr& e, const ValPtr& a) {
  const bool isAnd = e.Op == BinaryOp::And;
  if (auto ca = ir::ConstantValue(*a)) {
    if (!OperandKinds(Gen).ConstantTruth(*e.Left, *ca) == isAnd) return a;
    return Gen.VisitExpression(*e.Right);
  }
  // The value of `a and b` is a or b: the temporary takes both types, and the
  // copy of a with its test is put in right after a's code once the
  // temporary exists.
  const std::size_t position = Gen.BodySize();
  const std::size_t hoisted = Gen.Regions().HoistedCopies;
  const ir::Symbol done = Gen.MakeLabel();
  // The right operand runs only on some paths.
  const std::size_t regionDepth = Gen.Regions().RuntimeRegionStarts.size();
  Gen.Regions().RuntimeRegionStarts.push_back(position);
  ValPtr b = Gen.VisitExpression(*e.Right);
  Gen.Regions().RuntimeRegionStarts.resize(regionDepth);
  auto t = Gen.MakeTemp(ir::DataTypeExtensions::GetPromotedType(Gen.GetValType(a), Gen.GetValType(b)));
  Gen.Emit(ir::Make<ir::Copy>(b, ValPtr(t)));
  Gen.Emit(ir::Make<ir::Label>(done));
  const std::size_t at = position + (Gen.Regions().HoistedCopies - hoisted);
  if (isAnd)
    Gen.InsertAt(at, ir::Make<ir::JumpIfZero>(ValPtr(t), done));
  else
    Gen.InsertAt(at, ir::Make<ir::JumpIfNotZero>(ValPtr(t), done));
  Gen.InsertAt(at, ir::Make<ir::Copy>(a, ValPtr(t)));
  return t;
}

ValPtr BinaryOperators::VisitPower(BinaryExpr& e, bool wraps) {
  ValPtr a = Gen.VisitExpression(*e.Left);
  ValPtr n = Gen.VisitExpression(*e.Right);
  auto cn = ir::ConstantValue(*n);
  if (!cn) throw Gen.UserError("** operator: the exponent must be a compile-time constant integer");
  if (*cn < 0)
    throw Gen.UserError("** operator: negative exponent not supported (Python would return a float)");
  if (auto ca = ir::ConstantValue(*a)) {
    // Inside an integer cast the power wraps as the cast does (the cast
    // keeps the low bits, which the wrap leaves alone); elsewhere it is
    // Python's exact value, refused past 32 bits.
    if (wraps) return Gen.Const(WrappingPower(*ca, *cn));
    return ExactValue(Gen, *FoldedExactly(Gen, BinaryOp::Pow, ExactConstant(Gen, *e.Left, *ca), *cn));
  }
  if (const auto* fa = ir::As<ir::FloatConstant>(a))
    return ir::Make<ir::FloatConstant>(std::pow(fa->Value, static_cast<double>(*cn)));
  if (*cn == 0) return Gen.Const(1);
  if (*cn == 1) return a;
  if (*cn > 16)
    throw Gen.UserError(
        "** operator: exponent too large to unroll (max 16 for a runtime base); use a loop");
  ValPtr accumulator = a;
  for (std::int32_t i = 1; i < *cn; ++i) {
    DataType type =
        ir::DataTypeExtensions::GetPromotedType(Gen.GetValType(accumulator), Gen.GetValType(a));
    if (type != DataType::FLOAT) type = BumpTier(type);
    auto t = Gen.MakeTemp(type);
    Gen.Emit(ir::Make<ir::Binary>(MapBinaryOp(BinaryOp::Mul), accumulator, a, ValPtr(t)));
    accumulator = t;
  }
  return accumulator;
}

std::optional<Generator::NamedInstance> BinaryOperators::InstanceNamed(const std::string& name) {
  return InstanceNamedAs(name, nullptr);
}

std::optional<Generator::NamedInstance> BinaryOperators::InstanceNamed(const VariableExpr& use) {
  return InstanceNamedAs(use.Name.Text(), &use);
}

std::optional<Generator::NamedInstance> BinaryOperators::InstanceNamedAs(std::string_view name,
                                                                         const VariableExpr* use) {
  // A program that has made no instance yet names none: no name is built.
  if (Gen.State.InstanceClass.empty()) return std::nullopt;
  const ScopedNameText self(Gen.InlinePrefix(), Gen.FunctionName(), name);
  if (const std::string* cls = Gen.State.InstanceClass.find(self.View()); cls != nullptr && !cls->empty())
    return NamedInstance{std::string(self.View()), *cls};
  // A module-level instance (read by the top-level code, or by a function)
  // is recorded under the name the binding resolves to, not as a local.
  const ir::Symbol read = use != nullptr ? use->Name : Gen.Program.NameTable->Find(name);
  const std::optional<NameBinding> binding = use != nullptr ? NameBindings::Of(*use) : std::nullopt;
  if (!Gen.ReadMayNameOtherInstance(read, self.View(), binding)) return std::nullopt;
  const ValPtr bound = use != nullptr ? Gen.ResolveName(*use) : Gen.ResolveNameText(std::string(name));
  const auto* variable = ir::As<ir::Variable>(bound);
  if (variable == nullptr) return std::nullopt;
  if (const std::string* cls = Gen.State.InstanceClass.find(variable->Name); cls != nullptr && !cls->empty())
    return NamedInstance{std::string(variable->Name.Text()), *cls};
  return std::nullopt;
}

std::optional<std::string> BinaryOperators::StaticClassOf(const Expression& e) {
  if (const auto* call = As<CallExpr>(&e)) {
    const auto* callee = As<VariableExpr>(call->Callee);
    if (callee == nullptr) return std::nullopt;
    const std::string resolved = Gen.ResolveCallee(callee->Name);
    if (Gen.Program.HasConstructor(resolved)) return resolved;
    // Without classes no function returns an instance.
    if (Gen.State.Classes.empty()) return std::nullopt;
    if (const ClassInfo* returned = Gen.Program.ClassNamed(Gen.Program.DeclaredReturnType(resolved)); returned != nullptr)
      return Gen.ResolveCallee(Gen.Program.DeclaredReturnType(resolved));
    return std::nullopt;
  }
  if (const auto* member = As<MemberAccessExpr>(&e)) {
    const auto* object = As<VariableExpr>(member->Object);
    if (object == nullptr) return std::nullopt;
    const std::optional<NamedInstance> owner = InstanceNamed(*object);
    if (!owner) return std::nullopt;
    if (const std::string* held = Gen.Program.FieldClassOf(owner->Class, std::string(member->Member.Text())))
      return Gen.Program.ResolveConcreteClass(*held);
    if (const std::string* cls = Gen.State.InstanceClass.find(Naming::FieldName(owner->Name, member->Member)))
      return *cls;
    return std::nullopt;
  }
  if (const auto* index = As<IndexExpr>(&e)) {
    const auto* array = As<VariableExpr>(index->Object);
    if (array == nullptr) return std::nullopt;
    std::string key = Gen.FunctionName().empty() ? std::string(array->Name.Text()) : Naming::LocalName(Gen.FunctionName(), array->Name);
    if (!Gen.State.InstanceArrayClasses.contains(key)) key = array->Name;
    if (const std::string* cls = Gen.State.InstanceArrayClasses.find(key)) return *cls;
  }
  return std::nullopt;
}

std::string ProgramLowering::OperatorMethodKey(const std::string& cls, std::string_view dunder) const {
  std::string key = cls + "_" + std::string(dunder);
  if (State.Functions.contains(key)) return key;
  // A method the class inherits from the base that defines it.
  const std::string owner = ResolveMROMethod(cls, std::string(dunder));
  if (owner != cls && State.Functions.contains(owner + "_" + std::string(dunder)))
    return owner + "_" + std::string(dunder);
  return "";
}

std::optional<std::string> BinaryOperators::OperandClass(const Expression& e) {
  if (const auto* name = As<VariableExpr>(&e)) {
    // A program that holds no instance, as every one without classes, has
    // no name to build and look up.
    if (Gen.State.InstanceClass.empty()) return std::nullopt;
    if (std::optional<NamedInstance> instance = InstanceNamed(*name)) return instance->Class;
    return std::nullopt;
  }
  return StaticClassOf(e);
}

ValPtr BinaryOperators::ApplyOperatorMethod(BinaryExpr& e, const std::string& cls, const std::string& key) {
  if (const auto* left = As<VariableExpr>(e.Left)) {
    const std::optional<NamedInstance> instance = InstanceNamed(*left);
    // A constructed operand is not the target awaiting the result.
    ValPtr b;
    {
      const ConstructTargetAside aside(Gen.Inline());
      Gen.VisitExpression(*e.Left);
      b = ClassTaggedOperand(*e.Right);
    }
    return EmitDunderCall(instance->Name, instance->Class, key, {b}, nullptr);
  }
  return EmitDunderOnValue(e, cls, key);
}

ValPtr BinaryOperators::ClassTaggedOperand(Expression& e) {
  ValPtr v = Gen.VisitExpression(e);
  if (!ir::Is<ir::Temporary>(v) || !Gen.GetValClass(v).empty()) return v;
  // A one-field instance a function returned is a plain value: it is
  // recorded as an instance of its class for the method.
  if (std::optional<std::string> cls = StaticClassOf(e))
    if (const FieldLayout* layout = Gen.Program.ClassLayoutOf(*cls); layout != nullptr && layout->size() == 1)
      return Access(Gen).TagAsInstance(v, *cls);
  return v;
}

ValPtr BinaryOperators::VisitInstanceOperator(BinaryExpr& e, std::string_view dunder) {
  const BinaryOp op = e.Op;
  const std::optional<std::string> leftClass = OperandClass(*e.Left);
  if (leftClass) {
    const std::string key = Gen.Program.OperatorMethodKey(*leftClass, dunder);
    if (!key.empty()) return ApplyOperatorMethod(e, *leftClass, key);
    // a != b without __ne__ is the negation of a == b.
    if (op == BinaryOp::NotEqual)
      if (const std::string eq = Gen.Program.OperatorMethodKey(*leftClass, "__eq__"); !eq.empty()) {
        const ValPtr equal = ApplyOperatorMethod(e, *leftClass, eq);
        ValPtr t = Gen.MakeTemp(DataType::UINT8);
        Gen.Emit(ir::Make<ir::Binary>(ir::BinaryOp::Equal, equal, Gen.Const(0), ValPtr(t)));
        return t;
      }
  }
  const std::optional<std::string> rightClass = OperandClass(*e.Right);
  if (!leftClass && !rightClass) return nullptr;
  // a > b with only b.__lt__ is b < a, as Python reflects a comparison.
  std::optional<BinaryOp> mirrored;
  if (op == BinaryOp::Greater) mirrored = BinaryOp::Less;
  if (op == BinaryOp::Less) mirrored = BinaryOp::Greater;
  if (op == BinaryOp::GreaterEq) mirrored = BinaryOp::LessEq;
  if (op == BinaryOp::LessEq) mirrored = BinaryOp::GreaterEq;
  if (op == BinaryOp::Equal || op == BinaryOp::NotEqual) mirrored = op;
  if (leftClass && rightClass && mirrored) {
    const std::string key = Gen.Program.OperatorMethodKey(*rightClass, BinaryOpDunder(*mirrored));
    if (!key.empty()) {
      auto* swapped = Gen.State.GeneratedNodes.Make<BinaryExpr>(*mirrored, e.Right, e.Left);
      swapped->Line = e.Line;
      return ApplyOperatorMethod(*swapped, *rightClass, key);
    }
  }
  auto shown = [&](const std::optional<std::string>& cls) -> std::string {
    if (!cls) return "int";
    for (const auto& [bare, prefix] : Gen.State.ClassDeclPrefix)
      if (prefix + bare == *cls) return bare;
    return *cls;
  };
  const std::string symbol(BinaryOpSymbol(op));
  // Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) on "'" + string.
  std::string operands(1, '\'');
  operands.append(shown(leftClass)).append("' and '").append(shown(rightClass)).push_back('\'');
  const std::string owner = shown(leftClass ? leftClass : rightClass);
  if (op == BinaryOp::Equal || op == BinaryOp::NotEqual)
    throw Gen.TypedError<TypeError>(
        "'" + symbol + "' between " + operands + " would compare the objects themselves: '" + owner +
        "' has no __eq__; define __eq__ in '" + owner + "', or compare the fields, as in a.x " + symbol + " b.x");
  if (IsComparison(op))
    throw Gen.TypedError<TypeError>("'" + symbol + "' not supported between instances of " + operands + "; define " +
                                std::string(BinaryOpDunder(op)) + " in '" + owner + "'");
  if (!leftClass)
    throw Gen.TypedError<TypeError>("unsupported operand type(s) for " + symbol + ": " + operands +
                                "; only the left operand's operator method is called: write the instance first, "
                                "with " + std::string(dunder) + " defined in '" + owner + "'");
  throw Gen.TypedError<TypeError>("unsupported operand type(s) for " + symbol + ": " + operands + "; define " +
                              std::string(dunder) + " in '" + owner + "'");
}

ValPtr BinaryOperators::EmitDunderOnValue(BinaryExpr& e, const std::string& cls, const std::string& key) {
  const std::string symbol(BinaryOpSymbol(e.Op));
  // The class as the program names it, without its module prefix.
  std::string shown = cls;
  for (const auto& [bare, prefix] : Gen.State.ClassDeclPrefix)
    if (prefix + bare == cls) shown = bare;
  auto refuse = [&](const char* what) {
    return Gen.TypedError<TypeError>("operator '" + symbol + "' of class '" + shown + "' cannot take " + what +
                                 " as its left operand; build a named instance first, as in v = " + shown +
                                 "(...), and write v " + symbol + " ...");
  };
  // An element lives in the array's storage, not as an instance a method
  // can take as `self`.
  if (Is<IndexExpr>(e.Left)) throw refuse("an array element");
  // The operand is built into a hidden local, which then stands as `self`
  // like any named instance.
  // The assignment the operator stands in may await the method's
  // constructed result: neither operand is built into its target.
  std::optional<NamedInstance> instance;
  ValPtr b;
  {
    const ConstructTargetAside aside(Gen.Inline());
    const VariableExpr& target = Assignments(Gen).AssignToName(Gen.Names.NewOperandName(), *e.Left, e.Line);
    Gen.Inline().PendingConstructTarget.clear();
    instance = InstanceNamed(std::string(target.Name.Text()));
    if (!instance || instance->Class != cls) throw refuse("this value");
    b = ClassTaggedOperand(*e.Right);
  }
  return EmitDunderCall(instance->Name, instance->Class, key, {b}, nullptr);
}

bool OperatorFacts::IsNoneValued(const Expression& e) const {
  if (Is<NoneLiteral>(&e)) return true;
  // Every answer below is an entry of the table; print asks of every value.
  if (Gen.State.NoneValuedNames.empty()) return false;
  if (const auto* name = As<VariableExpr>(&e)) {
    const std::string scoped = Gen.ScopedName(name->Name);
    if (Gen.State.NoneValuedNames.contains(scoped)) return true;
    const AliasTables& aliases = Gen.Aliases();
    ir::Symbol current = aliases.Find(scoped);
    for (int step = 0; step < 20; ++step) {
      const ir::Symbol* next = aliases.AliasMap.find(current);
      if (next == nullptr) break;
      current = *next;
      if (Gen.State.NoneValuedNames.contains(current.View())) return true;
    }
    return Gen.State.NoneValuedNames.contains(name->Name);
  }
  if (const auto* member = As<MemberAccessExpr>(&e)) {
    const auto* object = As<VariableExpr>(member->Object);
    if (object == nullptr) return false;
    const std::string scoped = Gen.ScopedName(object->Name);
    // The scoped name is looked up once; the walk goes on by symbol.
    ir::Symbol current = Gen.Aliases().Find(scoped);
    bool moved = false;
    for (int step = 0; step < 20; ++step) {
      const ir::Symbol* next = Gen.Aliases().AliasMap.find(current);
      if (next == nullptr) break;
      current = *next;
      moved = true;
    }
    return Gen.State.NoneValuedNames.contains(Naming::FieldName(moved ? current.View() : scoped, member->Member));
  }
  return false;
}

void OperatorFacts::RefuseMaybeNone(const Expression& e, std::string_view what) const {
  if (Gen.State.MaybeNoneNames.empty()) return;
  const auto* name = As<VariableExpr>(&e);
  if (name == nullptr) return;
  const std::string scoped = Gen.ScopedName(name->Name);
  if (!Gen.State.MaybeNoneNames.contains(scoped) && !Gen.State.MaybeNoneNames.contains(name->Name)) return;
  throw Gen.UserError("'" + std::string(name->Name) + "' is " + std::string(what) + " here, but it holds None " +
                      "on some paths and a number on others, which only the run decides, and a number has no None; " +
                      "give it a number that stands for none, as in " + std::string(name->Name) +
                      " = -1 and later if " + std::string(name->Name) + " == -1");
}

ValPtr BinaryOperators::EmitDunderCall(const std::string& selfName, const std::string& className,
                                 const std::string& methodKey, const std::vector<ValPtr>& args,
                                 const OrderedMap<std::size_t, ListExpr*>* listArgs) {
  const FunctionInfo& info = Gen.State.Functions.at(methodKey);
  FunctionDef& fn = *info.Definition;
  // An operator method that applies its own operator would expand without end.
  if (InlineFacts(Gen).IsExpansionActive(methodKey)) throw RecursiveExpansionError(std::string(fn.Name.Text()), Gen.Pos.Line);
  InlineExpansion(Gen).CheckExpansionDepth(std::string(fn.Name.Text()));
  const ir::Symbol exitLabel = Gen.MakeLabel();
  const int depth = Gen.Inline().InlineDepth + 1;
  const std::string prefix = "inline" + common::ToDecimal(depth) + "." + methodKey + ".";

  const ir::Symbol self = Gen.Sym(selfName);
  Gen.Aliases().Bind(Gen.Sym(prefix + "self"), self);
  Gen.State.InstanceClass[prefix + "self"] = className;
  for (std::size_t i = 1, j = 0; i < fn.Params.size() && j < args.size(); ++i, ++j) {
    const std::string p = prefix + fn.Params[i].Name;
    const DataType type = ir::DataTypeExtensions::StringToDataType(fn.Params[i].Type);
    ListExpr* const* list = listArgs != nullptr ? listArgs->find(j) : nullptr;
    Gen.State.Constants.erase(p);
    Gen.Aliases().AliasMap.erase(Gen.Aliases().Find(p));
    if (list != nullptr) {
      Gen.State.ListLiteralParams[p] = *list;
      continue;
    }
    Gen.State.ListLiteralParams.erase(p);
    if (auto c = ir::ConstantValue(*args[j])) {
      Gen.State.Constants[p] = *c;
    } else if (const auto* var = ir::As<ir::Variable>(args[j])) {
      Assignments(Gen).RecordAlias(Gen.Sym(p), var->Name);
      Gen.State.VarTypes[p] = type;
    } else if (const std::string cls = Gen.GetValClass(args[j]); !cls.empty()) {
      // A one-field instance held as its value keeps the value's type and
      // stays an instance of its class inside the method.
      const DataType held = Gen.GetValType(args[j]);
      Gen.State.VarTypes[p] = held;
      Gen.Emit(ir::Make<ir::Copy>(args[j], ValPtr(ir::Make<ir::Variable>(Gen.Sym(p), held))));
      Gen.State.InstanceClass[p] = cls;
      if (const FieldLayout* layout = Gen.Program.ClassLayoutOf(cls); layout != nullptr && layout->size() == 1)
        Gen.State.SingleValueInstances.insert(p);
    } else {
      Gen.State.VarTypes[p] = type;
      Gen.Emit(ir::Make<ir::Copy>(args[j], ValPtr(ir::Make<ir::Variable>(Gen.Sym(p), type))));
    }
  }

  ValPtr result;
  const std::string returnText(fn.ReturnType.Text());
  if (returnText != "void" && returnText != "None")
    result = Gen.MakeTemp(ir::DataTypeExtensions::StringToDataType(returnText));

  InlineExpansionScope scope(Gen, {.Prefix = className + "_",
                                  .LocalPrefix = prefix,
                                  .FunctionName = methodKey,
                                  .OwnerClass = className,
                                  .ExitLabel = exitLabel,
                                  .Result = result,
                                  .GuardsRecursion = true});
  if (fn.Body != nullptr) Gen.VisitBlock(*fn.Body);
  Gen.Emit(ir::Make<ir::Label>(exitLabel));
  return result ? result : Gen.Const(0);
}

} // namespace tevko::irgen

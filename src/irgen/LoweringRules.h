// Rules of the generator that depend on no state: integer types and
// ranges, constant arithmetic and narrowing, and what an expression or a type
// text is by its form. Free functions, so the lowering steps and the tests
// share them without going through the generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/Val.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

// How deeply expressions may nest before lowering refuses them, rather than
// exhausting the stack.
inline constexpr int kMaxExpressionDepth = 1000;

// A float passed where an integer is expected: rounded to nearest, ties to
// even, saturated to 32 bits, NaN giving 0.
std::int32_t RoundFloatToInt32(double value);
// Truncated toward zero, saturated to 32 bits, NaN giving 0.
std::int32_t TruncateFloatToInt32(double value);
// The type of a constant operand: the smallest of UINT8, INT8, UINT16,
// INT16 that holds it, else INT32.
ir::DataType ConstantValType(std::int32_t value);
// Whether an f-string interpolation is a number by its form: a number or
// boolean literal, or operators over which no operand is a string.
bool IsNumberByForm(const frontend::Expression& e);
// The test IsBoolByForm asks of names, held by reference for one question:
// it is asked for most values lowered, and a std::function built per
// question cost more than the answer.
class BoolNameTest {
public:
  BoolNameTest() = default;
  BoolNameTest(std::nullptr_t) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, BoolNameTest> &&
             std::is_invocable_r_v<bool, const F&, const frontend::Expression&>)
  BoolNameTest(const F& test)
      : test_(&test), call_([](const void* t, const frontend::Expression& e) -> bool { return (*static_cast<const F*>(t))(e); }) {}
  explicit operator bool() const { return call_ != nullptr; }
  bool operator()(const frontend::Expression& e) const { return call_(test_, e); }

private:
  const void* test_ = nullptr;
  bool (*call_)(const void*, const frontend::Expression&) = nullptr;
};
// Whether an expression gives True or False by its form: a bool literal, a
// comparison, a `not`, `bool(...)`, an and/or or a conditional expression of
// those; `isBoolName` (may be empty) says which names, and which element
// reads (`flags[i]`), hold only bools, and inside an and/or or a conditional
// expression also which attributes and calls give only bools.
bool IsBoolByForm(const frontend::Expression& e, BoolNameTest isBoolName);
// The arguments of `max(a, b, ...)` or `min(...)` of two or more positional
// arguments, which gives one of them: null for any other expression.
const frontend::ExpressionList* MinMaxArguments(const frontend::Expression& e);
// Calls `operand` on each value a value read by form may give: through
// and/or, the two values of a conditional expression and the arguments of
// max() and min(), down to what is none of those; stops when it returns false.
template <class Fn>
bool EachFormOperand(const frontend::Expression& value, std::vector<const frontend::Expression*>& pending,
                     Fn&& operand) {
  pending.assign(1, &value);
  while (!pending.empty()) {
    const frontend::Expression* x = pending.back();
    pending.pop_back();
    if (const auto* choice = frontend::As<frontend::TernaryExpr>(x)) {
      pending.push_back(choice->TrueValue);
      pending.push_back(choice->FalseValue);
    } else if (const auto* both = frontend::As<frontend::BinaryExpr>(x);
               both != nullptr && (both->Op == frontend::BinaryOp::And || both->Op == frontend::BinaryOp::Or)) {
      pending.push_back(both->Left);
      pending.push_back(both->Right);
    } else if (const frontend::ExpressionList* args = MinMaxArguments(*x)) {
      pending.insert(pending.end(), args->begin(), args->end());
    } else if (!operand(*x)) {
      return false;
    }
  }
  return true;
}
// Whether an and/or or a conditional expression gives True or False on some
// paths and another value on others (`flag and n` gives False or n): Python
// prints each as it is, a number here cannot.
bool IsMixedBoolByForm(const frontend::Expression& e, BoolNameTest isBoolName);
bool IsArithmeticOperator(frontend::BinaryOp op);
bool HoldsCall(const frontend::Expression* e);
// Whether running the body may write anything but its own locals: a store
// to a member or element, a global statement, or a call of anything but a
// builtin that only reads.
bool BodyMayWriteOutside(const frontend::Statement* body);
ValueRange RangeOfType(ir::DataType t);
std::optional<ValueRange> BinaryResultRange(frontend::BinaryOp op, ValueRange a,
                                            ValueRange b);
ir::DataType BumpTier(ir::DataType t);
// The smallest signed type that holds the range; INT32 when none does.
ir::DataType SignedTypeHolding(ValueRange r);
// The type of -x or ~x: the operand's own type while the result fits it,
// else a signed type wide enough.
ir::DataType NegationResultType(ir::DataType operand, ValueRange range, bool complement);
// When one integer operand is unsigned and the other signed (a negative
// constant counts as signed), the signed type of an operator's result that
// no range decides.
std::optional<ir::DataType> MixedSignednessType(frontend::BinaryOp op, ir::DataType left, ValueRange leftRange,
                                                bool leftConstant, ir::DataType right, ValueRange rightRange,
                                                bool rightConstant);
// The values an operator whose result the operand types do not bound by
// arithmetic (bit operators, right shift, floor division, modulo) can give;
// none for the others.
std::optional<ValueRange> UnrangedResultRange(frontend::BinaryOp op, ValueRange a, ValueRange b);
// The type itself when it holds the range, else the smallest integer type
// at least as wide that does (signed for a negative bound).
ir::DataType WidenToHold(ir::DataType type, ValueRange needed);
// Result type of an integer operator before widening: the larger operand
// type; of two of one size the left one's, unless only the left is a
// constant.
ir::DataType IntegerResultType(ir::DataType left, ir::DataType right, bool leftConstant,
                               bool rightConstant);
// a ** n for n >= 0 in 32-bit wrap-around arithmetic, by repeated squaring.
std::int32_t WrappingPower(std::int32_t a, std::int32_t n);
std::optional<std::int64_t> TryLiteralInt(const frontend::Expression& e);
void CheckIntLiteralRange(const frontend::Expression* e, ir::DataType t,
                          std::int32_t line);
// "const", or "const[...]".
bool IsConstType(std::string_view type);
// The overload-suffix text of a type: "int8", "uint16", "int16", "uint32",
// "int32"; "uint8" for every other type.
std::string_view DataTypeToSuffixStr(ir::DataType type);
// The parameters' annotation texts (`self` left out, "uint8" where none is
// written) joined with "_"; "void" when nothing remains.
std::string BuildOverloadSuffix(const frontend::ParamList& params);
// The code point of a one-character text.
std::optional<std::int32_t> SingleCharacterCode(std::string_view text);
// The text hex(), bin() or str() gives for a value (negative values as
// 32-bit two's complement in hex and bin, a bool's (`flag`) as True or
// False in str); none for another name.
std::optional<std::string> BuiltinText(const std::string& name, std::int32_t value, bool flag = false);
// An operand's type for divmod's result: a constant by its range, a named
// value by its own type, anything else UINT8.
ir::DataType DivmodOperandType(const ir::ValPtr& v);
// A constant narrowed to an integer type, as a run-time Copy would.
std::int32_t NarrowConstant(std::int32_t value, ir::DataType type);
// Whether a break or continue in the statement belongs to the loop whose
// body it is (not to a nested loop, not inside a finally).
bool LoopBodyHasBreakOrContinue(const frontend::Statement* s);
bool TryEvalConstElement(const frontend::Expression& e, std::int32_t& value);
// "uint8[4]" and the like: a fixed array, which cannot be a parameter.
bool IsFixedArrayParamType(std::string_view type);

} // namespace tevko::irgen

// Operands that are no number: texts and lists under an arithmetic operator.
// A text has no run-time value to compute with, so '+' of two known texts and
// '*' of a known text by a constant count fold to a text; every other
// operator on a text is refused. A list has no value of its own either: any
// operator on one would compute with a variable nothing writes.
#include "irgen/Comparisons.h"
#include "irgen/Generator.h"
#include "irgen/OperandKinds.h"
#include "irgen/ForLoops.h"
#include "irgen/CompileTimeDicts.h"
#include "irgen/TypedLists.h"
#include "irgen/OutputStreams.h"
#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::ValPtr;

namespace {

// The longest text a repetition may fold to: it is kept whole in flash.
constexpr std::size_t kMaxRepeatedText = 4096;

} // namespace

bool IsArithmeticOperator(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::FloorDiv:
    case BinaryOp::Mod:
    case BinaryOp::Pow:
    case BinaryOp::BitAnd:
    case BinaryOp::BitOr:
    case BinaryOp::BitXor:
    case BinaryOp::LShift:
    case BinaryOp::RShift:
      return true;
    default:
      return false;
  }
}

bool OperandForms::IsTextOperand(const Expression& e) const {
  // A one-character literal stands for its character code elsewhere, but an
  // operator that computes with it would compute with the code.
  return Is<StringLiteral>(&e) || Gen.IsCompileTimeString(e);
}

bool OperandForms::IsListOperand(const Expression& e) const {
  if (Is<ListExpr>(&e) || Is<ListCompExpr>(&e)) return true;
  const auto* var = As<VariableExpr>(&e);
  if (var == nullptr) return false;
  if (CompileTimeBindings(Gen).ResolveListLiteralParam(var->Name.Text()) != nullptr ||
      !TypedListNames(Gen).ResolveListVarQualified(var->Name).empty())
    return true;
  const ir::Symbol array = LoopNames(Gen).ResolveFixedArrayName(var->Name);
  if (array.empty()) return false;
  // A local scalar of the same name hides a program-level array.
  return array != var->Name || Gen.FunctionName().empty() ||
         !Gen.State.VarTypes.contains(ScopedNameText(Gen.InlinePrefix(), Gen.FunctionName(), var->Name).View());
}

std::optional<std::string> OperandKinds::RepeatedText(const BinaryExpr& e) {
  if (e.Op != BinaryOp::Mul) return std::nullopt;
  const bool leftText = OperandForms(Gen).IsTextOperand(*e.Left);
  if (leftText == OperandForms(Gen).IsTextOperand(*e.Right)) return std::nullopt;
  const std::optional<std::string> text = OutputStreams(Gen).StaticStringOf(leftText ? *e.Left : *e.Right);
  const std::optional<std::int32_t> count = Gen.TryEvalConstant(leftText ? e.Right : e.Left);
  if (!text || !count) return std::nullopt;
  if (*count <= 0 || text->empty()) return std::string();
  if (static_cast<std::uint64_t>(text->size()) * static_cast<std::uint32_t>(*count) > kMaxRepeatedText)
    throw Gen.UserError("string repetition gives more than " + std::to_string(kMaxRepeatedText) +
                    " characters; write a loop that prints the text instead");
  std::string out;
  out.reserve(text->size() * static_cast<std::size_t>(*count));
  for (std::int32_t k = 0; k < *count; ++k) out += *text;
  return out;
}

bool OperandKinds::ConstantTruth(const Expression& e, std::int32_t c) const {
  // Texts' ids start at 256; most constants tested are below.
  if (c < 256) return c != 0;
  const std::string* text = Gen.State.StringTexts.find(c);
  return text == nullptr || !text->empty() || !OperandForms(Gen).IsTextOperand(e);
}

ValPtr OperandKinds::TryVisitNonNumberOperands(BinaryExpr& e) {
  const BinaryOp op = e.Op;
  const bool arithmetic = IsArithmeticOperator(op);
  if (!arithmetic && !IsComparison(op)) return nullptr;
  if (OperandForms(Gen).IsListOperand(*e.Left) || OperandForms(Gen).IsListOperand(*e.Right)) {
    if (arithmetic)
      throw Gen.UserError("lists cannot be added or printed at run time; declare an array of the size you need and "
                      "copy the elements into it, as in zs: uint8[3] = [xs[0], xs[1], ys[0]]");
    throw Gen.UserError("lists cannot be compared at run time; compare their elements, as in xs[0] == ys[0]");
  }
  if (!arithmetic || (!OperandForms(Gen).IsTextOperand(*e.Left) && !OperandForms(Gen).IsTextOperand(*e.Right)))
    return nullptr;

  // A text is one value: a one-byte text is its character code, as a
  // one-character literal is.
  auto textValue = [this](const std::string& text) -> ValPtr {
    if (text.size() == 1) return Gen.Const(static_cast<unsigned char>(text[0]));
    return Gen.Const(Gen.Program.InternString(text));
  };
  if (op == BinaryOp::Mul)
    if (std::optional<std::string> text = RepeatedText(e)) return textValue(*text);
  if (op == BinaryOp::Add) {
    // A side's text by its form, else by the string id it lowers to.
    auto textOf = [this](Expression& side) -> std::optional<std::string> {
      if (!OperandForms(Gen).IsTextOperand(side)) return std::nullopt;
      // Lowered first, as every operand is: its text takes its string id.
      const std::optional<std::int32_t> id = ir::ConstantValue(*Gen.VisitExpression(side));
      if (std::optional<std::string> text = OutputStreams(Gen).StaticStringOf(side)) return text;
      const std::string* text = id ? Gen.State.StringTexts.find(*id) : nullptr;
      return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
    };
    const std::optional<std::string> left = textOf(*e.Left);
    const std::optional<std::string> right = left ? textOf(*e.Right) : std::nullopt;
    if (left && right) return textValue(*left + *right);
    throw Gen.TypedError<common::TypeError>(
        "cannot concatenate a string with a non-string value; both operands of '+' must be "
        "compile-time string literals (runtime string building is not supported)");
  }
  throw Gen.TypedError<common::TypeError>("operator '" + std::string(BinaryOpSymbol(op)) +
                                      "' is not supported on string values");
}

} // namespace tevko::irgen

// Folding of the expressions that must be compile-time integers: constant
// initialisers, array element values and array sizes. Integer arithmetic is
// the IR's own (32-bit wrap, `//` floors, `%` takes the divisor's sign; `/`
// gives a float and never folds), so a constant has one value wherever it is
// folded.
#include <charconv>
#include <limits>

#include "common/Utils.h"
#include "ir/ConstantFolding.h"
#include "irgen/Generator.h"
#include "irgen/ScopedNameText.h"
#include "irgen/OperandKinds.h"
#include "irgen/OperatorMaps.h"
#include "irgen/WideConstants.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

bool IsFoldableOperator(BinaryOp op) {
  switch (op) {
    // `/` is no integer operator: its value is a float (7 / 2 is 3.5).
    case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul:
    case BinaryOp::FloorDiv: case BinaryOp::Mod: case BinaryOp::BitAnd: case BinaryOp::BitOr:
    case BinaryOp::BitXor: case BinaryOp::LShift: case BinaryOp::RShift:
      return true;
    default:
      return false;
  }
}

const ir::Symbol* CalleeName(const CallExpr& call) {
  const auto* callee = As<VariableExpr>(call.Callee);
  return callee != nullptr ? &callee->Name : nullptr;
}

} // namespace

int Generator::ErrorLine() const {
  return Pos.Line >= 1 ? Pos.Line : Fn.LastDebugLine >= 1 ? Fn.LastDebugLine : 1;
}

std::optional<std::int64_t> Generator::ConstantOfName(std::string_view name) const {
  // A uint32 constant at or above 2**31 is kept as its pattern; its type
  // says what it is.
  auto held = [&](std::string_view key, std::int32_t value) -> std::int64_t {
    const ir::DataType* type = value < 0 ? State.VarTypes.find(key) : nullptr;
    return ExactOf(value, type != nullptr && *type == ir::DataType::UINT32);
  };
  auto symbol = [](const SymbolInfo& s) { return ExactOf(s.Value, s.Type == ir::DataType::UINT32); };
  // The scoped names are joined on the stack: most names asked about are
  // no constant.
  {
    const ScopedNameText inlined(Fn.Inline.InlinePrefix, false, name);
    if (const std::int32_t* v = State.Constants.find(inlined.View())) return held(inlined.View(), *v);
  }
  {
    const ScopedNameText local(Fn.Name, true, name);
    if (const std::int32_t* v = State.Constants.find(local.View())) return held(local.View(), *v);
  }
  if (const std::int32_t* v = State.Constants.find(name)) return held(name, *v);
  if (const SymbolInfo* s = State.Symbols.find(ScopedNameText(Fn.Prefix, false, name).View()); s != nullptr && !s->IsAddress)
    return symbol(*s);
  for (const auto& [key, scope] : State.ModuleScopes)
    if (const SymbolInfo* s = State.Symbols.find(Naming::ModulePrefix(key).append(name)); s != nullptr && !s->IsAddress)
      return symbol(*s);
  return std::nullopt;
}

// Folding without exceptions: the scans ask of every initialiser whether it
// folds, and most do not. The one exception is an expression nested past the
// generator's limit, refused here as everywhere else before the walk can
// exhaust the stack. Values are exact: an operator on int32 values whose
// exact result has no 32-bit pattern keeps the IR's wrapped one, and one on a
// uint32 at or above 2**31 that leaves the 32-bit range does not fold.
std::optional<std::int64_t> Generator::FoldConstant(const Expression* e, ConstantFailure& failure) {
  if (e == nullptr) return std::nullopt;
  ExpressionDepthGuard depth(*this);
  switch (e->Kind) {
    case NodeKind::IntegerLiteral:
      // Literals are never negative: a negative pattern was written at or
      // above 2**31.
      return ExactOf(Cast<IntegerLiteral>(e)->Value, true);
    case NodeKind::StringLiteral:
      return Program.InternString(Cast<StringLiteral>(e)->Value);
    case NodeKind::CallExpr: {
      const auto& call = *Cast<CallExpr>(e);
      const ir::Symbol* name = CalleeName(call);
      if (name != nullptr && call.Args.size() == 1 && !Is<KeywordArgExpr>(call.Args[0]) &&
          ((*name == "ptr" && State.BuiltinNames.contains("ptr")) || *name == "PIORegister" ||
           (*name == "const" && State.BuiltinNames.contains("const"))))
        return FoldConstant(call.Args[0], failure);
      return std::nullopt;
    }
    case NodeKind::VariableExpr:
      return ConstantOfName(Cast<VariableExpr>(e)->Name.Text());
    case NodeKind::BinaryExpr: {
      const auto& binary = *Cast<BinaryExpr>(e);
      if (!IsFoldableOperator(binary.Op)) return std::nullopt;
      // A text is no number: its lowering folds or refuses the operator.
      if (IsArithmeticOperator(binary.Op) &&
          (OperandForms(*this).IsTextOperand(*binary.Left) || OperandForms(*this).IsTextOperand(*binary.Right)))
        return std::nullopt;
      const std::optional<std::int64_t> a = FoldConstant(binary.Left, failure);
      if (!a) return std::nullopt;
      const std::optional<std::int64_t> b = FoldConstant(binary.Right, failure);
      if (!b) return std::nullopt;
      const ir::BinaryOp op = MapBinaryOp(binary.Op);
      const bool division = op == ir::BinaryOp::Div || op == ir::BinaryOp::FloorDiv || op == ir::BinaryOp::Mod;
      if (division && *b == 0) {
        failure = ConstantFailure::ZeroDivisor;
        return std::nullopt;
      }
      const bool wide = *a >= kWideFloor || *b >= kWideFloor;
      const std::int32_t wrapped = *ir::EvaluateBinary(op, PatternOf(*a), PatternOf(*b));
      const std::optional<std::int64_t> exact = ExactBinary(binary.Op, *a, *b);
      // -2**31 // -1 is 2**31, a uint32's value.
      // A right shift by 32 places or more keeps Python's value (0 or -1), as
      // its lowering does.
      if (exact && FitsInWord(*exact) && (wide || PatternOf(*exact) == wrapped || binary.Op == BinaryOp::RShift))
        return *exact;
      // Only a left shift has no exact value: by a negative count (refused
      // where the shift is lowered) or by 32 places or more.
      failure = exact || *b >= 0 ? ConstantFailure::TooLarge : ConstantFailure::NotConstant;
      return std::nullopt;
    }
    case NodeKind::UnaryExpr: {
      const auto& unary = *Cast<UnaryExpr>(e);
      if (unary.Op != UnaryOp::Negate && unary.Op != UnaryOp::BitNot) return std::nullopt;
      const std::optional<std::int64_t> a = FoldConstant(unary.Operand, failure);
      if (!a) return std::nullopt;
      const std::int64_t exact = unary.Op == UnaryOp::Negate ? -*a : -*a - 1;
      if (FitsInWord(exact)) return exact;
      if (*a < kWideFloor)
        return ir::EvaluateUnary(unary.Op == UnaryOp::Negate ? ir::UnaryOp::Neg : ir::UnaryOp::BitNot, PatternOf(*a));
      failure = ConstantFailure::TooLarge;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::int32_t Generator::EvaluateConstantExpr(const Expression* e) {
  ConstantFailure failure = ConstantFailure::NotConstant;
  if (std::optional<std::int64_t> value = FoldConstant(e, failure)) return PatternOf(*value);
  switch (failure) {
    case ConstantFailure::ZeroDivisor:
      throw common::ValueError("integer division or modulo by zero", ErrorLine(), 1, 1);
    case ConstantFailure::TooLarge:
      throw common::ValueError(kTooLargeMessage, ErrorLine(), 1, 1);
    case ConstantFailure::NotConstant:
      break;
  }
  throw UserError("Not a constant expression");
}

std::optional<std::int32_t> Generator::TryEvalConstant(const Expression* e) {
  ConstantFailure failure = ConstantFailure::NotConstant;
  const std::optional<std::int64_t> value = FoldConstant(e, failure);
  if (!value) return std::nullopt;
  return PatternOf(*value);
}

std::optional<std::int64_t> Generator::TryEvalValue(const Expression* e) {
  ConstantFailure failure = ConstantFailure::NotConstant;
  return FoldConstant(e, failure);
}

bool Generator::TryEvalElemConst(const Expression* e, std::int32_t& value) {
  std::optional<std::int32_t> folded = TryEvalConstant(e);
  value = folded.value_or(0);
  return folded.has_value();
}

std::int32_t Generator::ResolveArraySizeAtom(std::string_view text) {
  const std::string atom(common::Utils::Trim(text));
  auto refuse = [&]() { return UserError("Array size '" + atom + "' is not a compile-time constant"); };
  if (!atom.empty() && atom.find_first_not_of("0123456789") == std::string::npos) {
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(atom.data(), atom.data() + atom.size(), value);
    if (ec != std::errc() || end != atom.data() + atom.size()) throw refuse();
    return value;
  }
  if (const std::int32_t* v = State.Constants.find(Fn.Inline.InlinePrefix + atom)) return *v;
  if (const std::int32_t* v = State.Constants.find(atom)) return *v;
  if (const SymbolInfo* s = State.Symbols.find(Fn.Prefix + atom); s != nullptr && !s->IsAddress) return s->Value;
  if (const SymbolInfo* s = State.Symbols.find(atom); s != nullptr && !s->IsAddress) return s->Value;
  throw refuse();
}

std::int32_t Generator::ResolveArraySizeExpr(std::string_view text) {
  const std::size_t star = text.find('*');
  if (star == std::string_view::npos) return ResolveArraySizeAtom(text);
  const std::int64_t product = static_cast<std::int64_t>(ResolveArraySizeAtom(text.substr(0, star))) *
                               ResolveArraySizeAtom(text.substr(star + 1));
  if (product < std::numeric_limits<std::int32_t>::min() || product > std::numeric_limits<std::int32_t>::max())
    throw UserError("Array size '" + std::string(common::Utils::Trim(text)) + "' is not a compile-time constant");
  return static_cast<std::int32_t>(product);
}

ir::DataType ProgramLowering::FlashPtrType() const {
  return State.Device.PointerWidth() == 4 ? ir::DataType::UINT32 : ir::DataType::UINT16;
}

} // namespace tevko::irgen

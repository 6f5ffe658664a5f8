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

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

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

std::optional<std::int32_t> Generator::ConstantOfName(std::string_view name) const {
  // The scoped names are joined on the stack: most names asked about are
  // no constant.
  if (const std::int32_t* v = State.Constants.find(ScopedNameText(Fn.Inline.InlinePrefix, false, name).View())) return *v;
  if (const std::int32_t* v = State.Constants.find(ScopedNameText(Fn.Name, true, name).View())) return *v;
  if (const std::int32_t* v = State.Constants.find(name)) return *v;
  if (const SymbolInfo* s = State.Symbols.find(ScopedNameText(Fn.Prefix, false, name).View()); s != nullptr && !s->IsAddress)
    return s->Value;
  for (const auto& [key, scope] : State.ModuleScopes)
    if (const SymbolInfo* s = State.Symbols.find(Naming::ModulePrefix(key).append(name)); s != nullptr && !s->IsAddress)
      return s->Value;
  return std::nullopt;
}

// Folding without exceptions: the scans ask of every initialiser whether it
// folds, and most do not. The one exception is an expression nested past the
// generator's limit, refused here as everywhere else before the walk can
// exhaust the stack.
std::optional<std::int32_t> Generator::FoldConstant(const Expression* e, ConstantFailure& failure) {
  if (e == nullptr) return std::nullopt;
  ExpressionDepthGuard depth(*this);
  switch (e->Kind) {
    case NodeKind::IntegerLiteral:
      return Cast<IntegerLiteral>(e)->Value;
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
      const std::optional<std::int32_t> a = FoldConstant(binary.Left, failure);
      if (!a) return std::nullopt;
      const std::optional<std::int32_t> b = FoldConstant(binary.Right, failure);
      if (!b) return std::nullopt;
      const ir::BinaryOp op = MapBinaryOp(binary.Op);
      const bool division = op == ir::BinaryOp::Div || op == ir::BinaryOp::FloorDiv || op == ir::BinaryOp::Mod;
      if (division && *b == 0) {
        failure = ConstantFailure::ZeroDivisor;
        return std::nullopt;
      }
      if (division && op != ir::BinaryOp::Mod && *a == kMin && *b == -1) {
        failure = ConstantFailure::Overflow;
        return std::nullopt;
      }
      return *ir::EvaluateBinary(op, *a, *b);
    }
    case NodeKind::UnaryExpr: {
      const auto& unary = *Cast<UnaryExpr>(e);
      if (unary.Op != UnaryOp::Negate && unary.Op != UnaryOp::BitNot) return std::nullopt;
      const std::optional<std::int32_t> a = FoldConstant(unary.Operand, failure);
      if (!a) return std::nullopt;
      return ir::EvaluateUnary(unary.Op == UnaryOp::Negate ? ir::UnaryOp::Neg : ir::UnaryOp::BitNot, *a);
    }
    default:
      return std::nullopt;
  }
}

std::int32_t Generator::EvaluateConstantExpr(const Expression* e) {
  ConstantFailure failure = ConstantFailure::NotConstant;
  if (std::optional<std::int32_t> value = FoldConstant(e, failure)) return *value;
  switch (failure) {
    case ConstantFailure::ZeroDivisor:
      throw common::ValueError("integer division or modulo by zero", ErrorLine(), 1, 1);
    case ConstantFailure::Overflow:
      throw common::ValueError("integer division result does not fit in 32 bits", ErrorLine(), 1, 1);
    case ConstantFailure::NotConstant:
      break;
  }
  throw UserError("Not a constant expression");
}

std::optional<std::int32_t> Generator::TryEvalConstant(const Expression* e) {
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

// Minimal stand-ins for lowerings that other branches build; deleted as soon
// as the real ones are merged.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

// Lowers only the expression kinds listed here: literals become constants, names resolve through
// their bindings, calls go to VisitCall, and + is folded or emitted. Any other kind, and a
// BinaryExpr whose operator is not Add, reaches the error at the end.
ir::ValPtr Generator::VisitExpression(Expression& expr) {
  switch (expr.Kind) {
    case NodeKind::IntegerLiteral:
      return ir::Make<ir::Constant>(Cast<IntegerLiteral>(&expr)->Value);
    case NodeKind::BooleanLiteral:
      // True lowers to the constant 1 and False to 0.
      return ir::Make<ir::Constant>(Cast<BooleanLiteral>(&expr)->Value ? 1 : 0);
    case NodeKind::FloatLiteral:
      return ir::Make<ir::FloatConstant>(Cast<FloatLiteral>(&expr)->Value);
    case NodeKind::NoneLiteral:
      return ir::Make<ir::NoneVal>();
    case NodeKind::StringLiteral: {
      const std::string& text = Cast<StringLiteral>(&expr)->Value;
      // A one-character string is the constant of its byte, so "A" gives 65; a longer or empty
      // string becomes its interned id.
      if (text.size() == 1) return ir::Make<ir::Constant>(static_cast<unsigned char>(text[0]));
      return ir::Make<ir::Constant>(InternString(text));
    }
    case NodeKind::VariableExpr:
      return ResolveBinding(Cast<VariableExpr>(&expr)->Name);
    case NodeKind::CallExpr:
      return VisitCall(*Cast<CallExpr>(&expr));
    case NodeKind::BinaryExpr: {
      auto* binary = Cast<BinaryExpr>(&expr);
      // Both operands are lowered before the operator is checked, so their instructions are
      // already emitted when a non-Add operator goes on to the error.
      ir::ValPtr left = VisitExpression(*binary->Left);
      ir::ValPtr right = VisitExpression(*binary->Right);
      if (binary->Op != BinaryOp::Add) break;
      std::optional<std::int32_t> a = ir::ConstantValue(*left);
      std::optional<std::int32_t> b = ir::ConstantValue(*right);
      // Two constants fold by unsigned addition, which wraps modulo 2^32: 0x7FFFFFFF + 1 gives
      // INT32_MIN and never overflows as signed.
      if (a && b) return ir::Make<ir::Constant>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*a) + static_cast<std::uint32_t>(*b)));
      // A sum that does not fold is written to a new UINT8 temporary.
      ir::ValPtr dst = MakeTemp(ir::DataType::UINT8);
      Emit(ir::Make<ir::Binary>(ir::BinaryOp::Add, left, right, dst));
      return dst;
    }
    default:
      break;
  }
  throw UserError("IR generation of '" + std::string(NodeClassName(expr.Kind)) +
                  "' expressions is not supported yet");
}

ir::DataType Generator::GetValType(const ir::ValPtr& value) {
  // A constant reports the type its value needs, through ConstantType; any other value reports its
  // own type.
  if (std::optional<std::int32_t> c = ir::ConstantValue(*value)) return ir::ConstantType(*c);
  return ir::TypeOf(*value);
}

ir::ValPtr Generator::TryEmitDictMethod(CallExpr&) { return nullptr; }

} // namespace tevko::irgen

// Chains of comparisons: see SharedChainOperand.h.
#include "irgen/SharedChainOperand.h"

#include "frontend/NodeChildren.h"
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

constexpr NodeKindSet kAllExpressions = NodeKindSet::Family(NodeFamily::Expression);

// The operand the two comparisons of `a < b and b < c` share, as the parser
// builds a chain (the last comparison of a longer left side counts); null
// for an `and` written out.
const Expression* SharedOperandOf(const BinaryExpr& conjunction) {
  if (conjunction.Op != BinaryOp::And) return nullptr;
  const auto* right = As<BinaryExpr>(conjunction.Right);
  const Expression* left = conjunction.Left;
  while (const auto* inner = As<BinaryExpr>(left)) {
    if (inner->Op != BinaryOp::And) break;
    left = inner->Right;
  }
  const auto* last = As<BinaryExpr>(left);
  if (right == nullptr || last == nullptr || right->Op == BinaryOp::And || right->Op == BinaryOp::Or) return nullptr;
  return last->Right == right->Left ? right->Left : nullptr;
}

bool MayHaveEffects(const Expression& e) {
  bool effects = false;
  ForEachNestedExpression(&e, kAllExpressions, [&](const Expression* x) {
    effects = effects || x->Kind == NodeKind::CallExpr || x->Kind == NodeKind::WalrusExpr;
  });
  return effects;
}

} // namespace

SharedChainOperand::SharedChainOperand(Generator& gen, const BinaryExpr& conjunction) : Gen(gen) {
  const Expression* shared = SharedOperandOf(conjunction);
  if (shared == nullptr || !MayHaveEffects(*shared)) return;
  // Past the first comparison the operand's first lowering runs on some
  // paths only, and its value would be read where it was never made.
  if (Is<BinaryExpr>(conjunction.Left) && Cast<BinaryExpr>(conjunction.Left)->Op == BinaryOp::And)
    throw Gen.UserError(
        "in a chain of three or more comparisons, a middle operand past the first that calls a function or assigns "
        "would run twice; give its value a name first, as in v = f(...), and compare the name");
  Gen.Fn.SharedOperands.push_back(SharedOperand{shared, nullptr});
  Held = true;
}

SharedChainOperand::~SharedChainOperand() {
  if (Held) Gen.Fn.SharedOperands.pop_back();
}

ir::ValPtr SharedChainOperand::Lowered(Generator& gen, Expression& e) {
  for (std::size_t i = 0; i < gen.Fn.SharedOperands.size(); ++i) {
    if (gen.Fn.SharedOperands[i].Node != &e) continue;
    if (gen.Fn.SharedOperands[i].Value) return gen.Fn.SharedOperands[i].Value;
    // The first use lowers the operand itself; the table may grow meanwhile.
    gen.Fn.SharedOperands[i].Node = nullptr;
    ir::ValPtr value = gen.VisitExpression(e);
    // A variable may be stored to before the second comparison reads it.
    if (ir::Is<ir::Variable>(value)) {
      ir::ValPtr held = gen.MakeTemp(gen.GetValType(value));
      gen.Emit(ir::Make<ir::Copy>(value, held));
      value = held;
    }
    gen.Fn.SharedOperands[i] = SharedOperand{&e, value};
    return value;
  }
  return nullptr;
}

} // namespace tevko::irgen

#include "irgen/SteppedNames.h"

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

constexpr NodeKindSet kOwnScopeBodies = NodeKindSet::Family(NodeFamily::Statement).Without({NodeKind::FunctionDef});

bool Grows(BinaryOp op) {
  return op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul || op == BinaryOp::LShift ||
         op == BinaryOp::Pow;
}

bool Grows(AugOp op) { return op == AugOp::Add || op == AugOp::Sub || op == AugOp::Mul || op == AugOp::LShift; }

} // namespace

// `x = 2 * x - 10` reads x below its outermost operator.
bool ReadsName(const Expression* e, ir::Symbol name) {
  static constexpr NodeKindSet kExpressions = NodeKindSet::Family(NodeFamily::Expression);
  bool found = false;
  ForEachNestedExpression(e, kExpressions, [&](const Expression* nested) {
    if (const auto* read = As<VariableExpr>(nested); read != nullptr && read->Name == name) found = true;
  });
  return found;
}

NameSet CollectSteppedNames(const Statement* root) {
  NameSet stepped;
  ForEachNestedStatement(root, kOwnScopeBodies, [&](const Statement* s) {
    if (const auto* aug = As<AugAssignStmt>(s)) {
      if (const auto* target = As<VariableExpr>(aug->Target); target != nullptr && Grows(aug->Op))
        stepped.insert(target->Name.Str());
      return;
    }
    const auto* assign = As<AssignStmt>(s);
    const auto* target = assign != nullptr ? As<VariableExpr>(assign->Target) : nullptr;
    const auto* b = target != nullptr ? As<BinaryExpr>(assign->Value) : nullptr;
    if (b != nullptr && Grows(b->Op) && ReadsName(b, target->Name))
      stepped.insert(target->Name.Str());
  });
  return stepped;
}

} // namespace tevko::irgen

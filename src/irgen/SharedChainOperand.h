// The middle operand of a chain of comparisons (a < f() < c) is one node
// that the two comparisons joined by `and` share; Python evaluates it once.
#pragma once

#include "frontend/Ast.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

// For its lifetime, the operand that the comparisons joined by `conjunction`
// share is lowered once, when it can have an effect (it holds a call or an
// assignment expression): its second lowering reads the value of its first.
// A pure operand is lowered twice, for the same value. One with effects
// past the first link of a longer chain (a < b < f() < d) is refused.
class SharedChainOperand {
public:
  SharedChainOperand(Generator& gen, const frontend::BinaryExpr& conjunction);
  ~SharedChainOperand();
  SharedChainOperand(const SharedChainOperand&) = delete;
  SharedChainOperand& operator=(const SharedChainOperand&) = delete;

  // The value kept for `e`, lowering it at its first use; null when `e` is
  // no shared operand in force.
  static ir::ValPtr Lowered(Generator& gen, frontend::Expression& e);

private:
  Generator& Gen;
  bool Held = false;
};

} // namespace tevko::irgen

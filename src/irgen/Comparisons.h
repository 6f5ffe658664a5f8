// The six comparison operators, decided at compile time the same way by the
// value lowering and by conditions.
#pragma once

#include "frontend/Operators.h"

namespace tevko::irgen {

inline bool IsComparison(frontend::BinaryOp op) {
  using frontend::BinaryOp;
  return op == BinaryOp::Equal || op == BinaryOp::NotEqual || op == BinaryOp::Less ||
         op == BinaryOp::Greater || op == BinaryOp::LessEq || op == BinaryOp::GreaterEq;
}

// Whether `x op y` holds; `op` is one of the six comparisons.
template <class T>
bool ComparisonHolds(frontend::BinaryOp op, T x, T y) {
  using frontend::BinaryOp;
  switch (op) {
    case BinaryOp::Equal: return x == y;
    case BinaryOp::NotEqual: return x != y;
    case BinaryOp::Less: return x < y;
    case BinaryOp::Greater: return x > y;
    case BinaryOp::LessEq: return x <= y;
    default: return x >= y;
  }
}

} // namespace tevko::irgen

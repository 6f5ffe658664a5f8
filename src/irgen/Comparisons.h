// The six comparison operators, decided at compile time the same way by the
// value lowering and by conditions.
#pragma once

#include "frontend/Operators.h"
#include "ir/Val.h"

namespace tevko::irgen {

class Generator;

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

// Ordering comparisons are signed in the IR, where a uint32 at or above
// 2**31 reads as negative. Whether `a op b` must compare in unsigned order:
// `op` orders, one side is a uint32 and the other unsigned too (an unsigned
// variable or a constant that is not negative).
bool NeedsUnsignedOrder(frontend::BinaryOp op, const ir::ValPtr& a, const ir::ValPtr& b);
bool NeedsUnsignedOrder(ir::BinaryOp op, const ir::ValPtr& a, const ir::ValPtr& b);
// `v` with its top bit flipped, so that the signed order of two such values
// is the unsigned order of the values.
ir::ValPtr UnsignedOrderKey(Generator& gen, const ir::ValPtr& v);
// Whether `a op b` compares a signed value with a uint32: their patterns
// overlap (-1 and 4294967295 are one pattern), so neither the signed nor the
// unsigned order of the patterns is the order of the values.
bool NeedsMixedOrder(frontend::BinaryOp op, const ir::ValPtr& a, const ir::ValPtr& b);
// Writes 1 or 0 to `dst` (a UINT8) as `a op b` holds for such a pair: a
// negative signed value is below every uint32, any other compares unsigned.
void EmitMixedComparison(Generator& gen, frontend::BinaryOp op, const ir::ValPtr& a, const ir::ValPtr& b,
                         const ir::ValPtr& dst);

} // namespace tevko::irgen

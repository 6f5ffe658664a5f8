// Augmented assignment (`x op= v` on names, subscripts, members and
// instances), `global` and `nonlocal`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class AugmentedAssignment {
 public:
  explicit AugmentedAssignment(Generator& gen) : Gen(gen) {}

  void VisitAugAssign(frontend::AugAssignStmt& s);
  void VisitGlobal(frontend::GlobalStmt& g);
  void VisitNonlocal(frontend::NonlocalStmt& nl);

 private:
  // `x //= d` and `x %= d` raise ZeroDivisionError as `x // d` does: a divisor
  // known only at run time is checked there; a constant zero is refused where
  // the statement is certain to run. A float target divides as floats do.
  void CheckAugDivisor(frontend::AugOp op, const ir::ValPtr& target, const ir::ValPtr& divisor);
  // `x <<= n` and `x >>= n`: a constant count outside 0..31 is refused; a
  // run-time one that may be negative raises ValueError. True when the
  // count may reach 32, so the update needs ShiftCounts::FixLargeCount.
  bool GuardAugShiftCount(frontend::AugOp op, const ir::ValPtr& count);
  // `current op v` into a new temporary of the current value's type (a byte
  // when it has none), the divisor checked first.
  ir::ValPtr EmitUpdate(frontend::AugOp op, const ir::ValPtr& current, const ir::ValPtr& v);
  // An instance target: its in-place dunder, or the plain-dunder rewrite;
  // false when the name holds no instance.
  bool EmitInstanceAugAssign(frontend::AugAssignStmt& s, frontend::VariableExpr& target);
  // `held`, when given, is the target's value read before `v` was lowered.
  void EmitNameAugAssign(frontend::AugAssignStmt& s, frontend::VariableExpr& target, const ir::ValPtr& v,
                         const ir::ValPtr& held = nullptr);
  // The update of the variable `d` (`held` as above).
  void EmitNameUpdate(frontend::AugOp op, const ir::ValPtr& d, const ir::ValPtr& v, const ir::ValPtr& held);
  // `reg.value op= v` and `p.value op= v`; a null `v` is lowered after the read.
  void EmitValueAugAssign(frontend::AugAssignStmt& s, frontend::MemberAccessExpr& target, const ir::ValPtr& v);

  Generator& Gen;
};

} // namespace tevko::irgen

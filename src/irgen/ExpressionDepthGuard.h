// The bound on expression nesting while lowering: deeper expressions are
// refused with a clear error instead of exhausting the stack.
#pragma once

#include "common/CompilerError.h"
#include "frontend/Ast.h"

namespace tevko::irgen {

class Generator;

// Counts one level of expression nesting for its lifetime; past
// kMaxExpressionDepth levels the expression is refused.
class ExpressionDepthGuard {
public:
  explicit ExpressionDepthGuard(Generator& gen);
  ~ExpressionDepthGuard() { --Depth; }
  // Refuses `e` alike when it alone nests past the limit, measured without recursion.
  static void Check(Generator& gen, const frontend::Expression& e);
  ExpressionDepthGuard(const ExpressionDepthGuard&) = delete;
  ExpressionDepthGuard& operator=(const ExpressionDepthGuard&) = delete;

private:
  static common::RecursionError TooDeep(const Generator& gen);

  int& Depth;
};

} // namespace tevko::irgen

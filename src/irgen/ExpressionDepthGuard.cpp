/*
 * Counts expression nesting in the generator's per-function depth and throws a RecursionError past
 * kMaxExpressionDepth, either one level per guard's lifetime or for a whole expression at once.
 */
#include "irgen/ExpressionDepthGuard.h"

#include "frontend/ExpressionNesting.h"
#include "irgen/Generator.h"

namespace tevko::irgen {

static_assert(kMaxExpressionDepth == frontend::kMaxExpressionNesting, "one limit for every pass");

common::RecursionError ExpressionDepthGuard::TooDeep(const Generator& gen) {
  return gen.TypedError<common::RecursionError>(frontend::ExpressionTooDeepMessage());
}

ExpressionDepthGuard::ExpressionDepthGuard(Generator& gen) : Depth(gen.Fn.ExpressionDepth) {
  if (++Depth > kMaxExpressionDepth) {
    // Undone before throwing: a constructor that throws never runs its destructor, so the count
    // would stay one too high.
    --Depth;
    throw TooDeep(gen);
  }
}

void ExpressionDepthGuard::Check(Generator& gen, const frontend::Expression& e) {
  // Only the levels still free count: with 3 already open, `e` may nest at most
  // kMaxExpressionDepth - 3 more.
  if (frontend::NestsDeeperThan(e, kMaxExpressionDepth - gen.Fn.ExpressionDepth)) throw TooDeep(gen);
}

} // namespace tevko::irgen

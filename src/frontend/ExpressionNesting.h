// How deeply an expression may nest. The passes that walk expressions by
// recursion refuse one nested deeper rather than exhaust the native stack,
// all with the same error; a pass that has no depth of its own to count
// measures the expression here, without recursion.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/CompilerError.h"
#include "common/NumberText.h"
#include "frontend/Ast.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend {

inline constexpr int kMaxExpressionNesting = 1000;

inline std::string ExpressionTooDeepMessage() {
  return "expression is nested too deeply (more than " + common::ToDecimal(kMaxExpressionNesting) +
         " levels); split it into smaller expressions";
}

// Whether `e` has more than `levels` levels, itself the first.
inline bool NestsDeeperThan(const Expression& e, int levels) {
  std::vector<std::pair<const Expression*, int>> pending{{&e, 1}};
  while (!pending.empty()) {
    // Plain variables: clang 14 cannot capture structured bindings.
    const Expression* node = pending.back().first;
    const int level = pending.back().second;
    pending.pop_back();
    if (level > levels) return true;
    ForEachChildExpression(node, [&](const Expression* child) { pending.emplace_back(child, level + 1); });
  }
  return false;
}

// Refuses, at the statement's line, a statement holding an expression
// nested past the limit.
inline void RefuseDeepExpressions(const Statement& s) {
  ForEachChildExpression(&s, [&](const Expression* e) {
    if (NestsDeeperThan(*e, kMaxExpressionNesting))
      throw common::RecursionError(ExpressionTooDeepMessage(), s.Line, 1, 1);
  });
}

} // namespace tevko::frontend

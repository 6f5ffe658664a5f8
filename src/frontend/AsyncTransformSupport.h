// What the files of the coroutine lowering share: its one kind of failure,
// the depth guard of its recursive walks, and builders of the small nodes it
// emits. Internal to the lowering.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "common/NumberText.h"
#include "frontend/Ast.h"
#include "ir/SymbolTable.h"

namespace tevko::frontend::async_support {

// Every recursive walk of the lowering refuses a body nested deeper than
// this rather than risking the native stack.
inline constexpr int kMaxDepth = 2000;

// Every refusal of the lowering is a SyntaxError without a position.
[[noreturn]] inline void Fail(const std::string& message) {
  throw common::SyntaxError(message, 0, 0, 1);
}

inline void CheckDepth(int depth) {
  if (depth > kMaxDepth) Fail("the body of an `async def` or generator is nested too deeply to lower.");
}

inline VariableExpr* Name(common::Arena& arena, ir::SymbolTable& symbols, std::string_view name) {
  return arena.Make<VariableExpr>(symbols.Intern(name));
}

inline IntegerLiteral* Int(common::Arena& arena, std::int32_t value) {
  return arena.Make<IntegerLiteral>(value);
}

inline AssignStmt* Assign(common::Arena& arena, Expression* target, Expression* value, int line = 0) {
  auto* a = arena.Make<AssignStmt>();
  a->Target = target;
  a->Value = value;
  a->Line = line;
  return a;
}

inline ReturnStmt* Return(common::Arena& arena, std::int32_t value) {
  auto* r = arena.Make<ReturnStmt>();
  r->Value = Int(arena, value);
  return r;
}

inline Block* MakeBlock(common::Arena& arena, StatementList statements) {
  auto* b = arena.Make<Block>();
  b->Statements = std::move(statements);
  return b;
}

} // namespace tevko::frontend::async_support

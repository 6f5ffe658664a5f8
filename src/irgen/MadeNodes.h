// Syntax-tree nodes the generator makes to lower one form through another
// (`x += v` as `x.__iadd__(v)`, `with ctx:` as `ctx.__enter__()`): made in
// the program's arena for generated nodes, carrying the line of the form.
#pragma once

#include <cstdint>

#include "common/Arena.h"
#include "frontend/Ast.h"

namespace tevko::irgen {

// `object.method()` with no arguments yet.
inline frontend::CallExpr* MakeMethodCall(common::Arena& arena, frontend::Expression* object, ir::Symbol method,
                                          std::int32_t line) {
  auto* callee = arena.Make<frontend::MemberAccessExpr>(object, method);
  callee->Line = line;
  auto* call = arena.Make<frontend::CallExpr>();
  call->Callee = callee;
  call->Line = line;
  return call;
}

// The same, on a name read made for the call.
inline frontend::CallExpr* MakeMethodCall(common::Arena& arena, ir::Symbol object, ir::Symbol method,
                                          std::int32_t line) {
  auto* name = arena.Make<frontend::VariableExpr>(object);
  name->Line = line;
  return MakeMethodCall(arena, name, method, line);
}

} // namespace tevko::irgen

// The statements that step a name: `x += e`, `x -= e`, `x *= e`, `x <<= e`,
// or `x = e` where e's outermost operator is one of + - * << ** and e reads
// x. Python's integers do not wrap, so a name typed by a narrow first value
// and then stepped must be wide enough for what the steps reach. A mask, a
// remainder or a right shift outermost (`x = (x + 1) % 256`) keeps the value
// where it was: no step.
#pragma once

#include "frontend/Ast.h"
#include "ir/Symbol.h"

namespace tevko::frontend {

// The name `s` steps, or null.
const VariableExpr* SteppedName(const Statement* s);

// Whether `e` reads the name `name` anywhere in it.
bool ReadsName(const Expression* e, ir::Symbol name);

} // namespace tevko::frontend

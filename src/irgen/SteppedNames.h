// The names a body steps: `x += e`, `x -= e`, `x *= e`, `x <<= e`, or
// `x = e` where e's outermost operator is one of + - * << ** and e reads x. Python's
// integers do not wrap, so a name typed by a narrow first value and then
// stepped must be wide enough for what the steps reach.
#pragma once

#include <string>

#include "frontend/Ast.h"
#include "ir/Symbol.h"
#include "irgen/NameHash.h"

namespace tevko::irgen {

// The stepped names of `root` and the bodies nested in it, nested function
// definitions excepted (a scope of their own).
NameSet CollectSteppedNames(const frontend::Statement* root);

// Whether `e` reads the name `name` anywhere in it.
bool ReadsName(const frontend::Expression* e, ir::Symbol name);

} // namespace tevko::irgen

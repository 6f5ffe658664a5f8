// The names a body steps (frontend/SteppedStatements.h says which statements
// step one).
#pragma once

#include <string>

#include "frontend/Ast.h"
#include "frontend/SteppedStatements.h"
#include "ir/Symbol.h"
#include "irgen/NameHash.h"

namespace tevko::irgen {

// The stepped names of `root` and the bodies nested in it, nested function
// definitions excepted (a scope of their own).
NameSet CollectSteppedNames(const frontend::Statement* root);

using frontend::ReadsName;

} // namespace tevko::irgen

// The fixed sequence of local passes run over one function body.
#pragma once

#include "ir/Function.h"
#include "opt/NameSet.h"

namespace tevko::opt {

// Ten rounds of the ten main steps; then loop unrolling and, when it
// unrolled anything, ten rounds of five clean-up steps; then jump fusion and
// a last dead-code sweep. The round counts are fixed (no test for a fixed
// point), so the work per function is bounded and the output repeatable.
// `globals` names every global variable and array; `isrShared` the globals
// shared with interrupt handlers. Rewrites f.Body in place.
void OptimizeFunction(ir::Function& f, const NameSet& globals, const NameSet& isrShared);

} // namespace tevko::opt

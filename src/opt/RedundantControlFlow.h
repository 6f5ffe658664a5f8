// The clean-up of jumps and labels that starts every round of the pipeline.
#pragma once

#include "ir/Function.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// Removes every Jump to the label that follows it (DebugLines between them
// do not count), then every Label that no jump, BranchOnError or
// SignalError names. Rewrites the body in place; true when it changed.
// With `scratch`, its tables are made there (after a reset).
bool RemoveRedundantControlFlow(ir::Function& f, ScratchArena* scratch = nullptr);

} // namespace tevko::opt

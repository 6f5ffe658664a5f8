// The clean-up of jumps and labels that starts every round of the pipeline.
#pragma once

#include "ir/Function.h"

namespace tevko::opt {

// Removes every Jump to the label that follows it (DebugLines between them
// do not count), then every Label that no jump, BranchOnError or
// SignalError names. Rewrites the body in place.
void RemoveRedundantControlFlow(ir::Function& f);

} // namespace tevko::opt

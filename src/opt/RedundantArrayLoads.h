// Redundant array loads: an element loaded again with nothing between that
// could change it (no store to the array, no write to the index, no label,
// jump, call or line marker) is copied from where the first load put it.
#pragma once

#include "ir/Function.h"
#include "opt/NameSet.h"

namespace tevko::opt {

// Loads of arrays in `isrShared` are never reused: an interrupt handler may
// write them between two loads. True when the body changed.
bool EliminateRedundantArrayLoads(ir::Function& f, const NameSet& isrShared);

} // namespace tevko::opt

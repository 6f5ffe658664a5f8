// Redundant array loads: an element loaded again with nothing between that
// could change it (no store to the array, no write to the index, no label,
// jump, call or line marker) is copied from where the first load put it.
#pragma once

#include "ir/Function.h"
#include "opt/SymbolSet.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// Loads of arrays in `isrShared` are never reused: an interrupt handler may
// write them between two loads. True when the body changed.
bool EliminateRedundantArrayLoads(ir::Function& f, const SymbolSet& isrShared);

// Whether the body holds two array loads or more: a load is only ever
// reused by a later one, so without them the pass changes nothing. No other
// pass of the pipeline's main rounds adds a load, so a body found without
// them stays so for those rounds.
bool HoldsTwoArrayLoads(const ir::Function& f);
// EliminateRedundantArrayLoads on a body that HoldsTwoArrayLoads.
bool ReuseArrayLoads(ir::Function& f, const SymbolSet& isrShared);
// The same, with the pass's table of names from `scratch`.
bool ReuseArrayLoads(ir::Function& f, const SymbolSet& isrShared, ScratchArena* scratch);

} // namespace tevko::opt

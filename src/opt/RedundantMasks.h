// Redundant masks: an AND with a constant that keeps every bit the other
// operand may have becomes a copy. Known bits are followed through one
// straight run; labels and calls end what is known.
#pragma once

#include "ir/Function.h"
#include "opt/SymbolSet.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// ISR-shared names never get known bits: a handler may change them at any
// point. True when the body changed.
bool EliminateRedundantMasks(ir::Function& f, const SymbolSet& globals, const SymbolSet& isrShared);
// The same, with the pass's table of names from `scratch`.
bool EliminateRedundantMasks(ir::Function& f, const SymbolSet& globals, const SymbolSet& isrShared,
                             ScratchArena* scratch);

} // namespace tevko::opt

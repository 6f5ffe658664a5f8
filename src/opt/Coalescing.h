// Coalescing: an instruction whose result goes into a temporary that only
// the next copy reads writes straight into that copy's destination.
#pragma once

#include "ir/Function.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// True when the body changed. A pair stays apart when the copy converts in
// a way the instruction's own result would not: widening a value that is
// not just 0 or 1, changing between integer and FLOAT, or converting a
// loaded or returned value. `scratch`, when given, holds the pass's tables.
// *intoVariablesOnly, when given, is set when every instruction merged is
// no Copy and now writes a variable (the copy's destination).
// *foldsAlike, when given, is set when folding folds every instruction
// merged exactly when it folded it before (FoldsAlikeInto). *noFloat, when
// given, is set when no copy merged away read a float.
bool CoalesceInstructions(ir::Function& f, ScratchArena* scratch = nullptr, bool* intoVariablesOnly = nullptr,
                          bool* foldsAlike = nullptr, bool* noFloat = nullptr);

} // namespace tevko::opt

// The rewriting passes that have their place in the pipeline but are not
// written yet. Each does nothing for now; when one is written it moves to its
// own file and leaves this list.
//
// A per-function pass returns whether it changed the body. The pipeline
// relies on that answer to stop repeating a round that changed nothing (see
// FunctionPipeline.h): a pass that changes the body must say so.
#pragma once

#include "ir/Function.h"
#include "ir/ProgramIR.h"
#include "opt/NameSet.h"

namespace tevko::opt {

// Whole-program passes.
// Replaces repeated inline expansions by calls of new functions appended to
// the program, and drops the "@inl:" expansion markers.
void OutlineInlineExpansions(ir::ProgramIR& program, const NameSet& globals);

} // namespace tevko::opt

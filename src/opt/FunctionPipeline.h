// The fixed sequence of local passes run over one function body.
#pragma once

#include <vector>

#include "ir/Function.h"
#include "opt/SymbolSet.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// Ten rounds of the ten main steps; then loop unrolling and, when it
// unrolled anything, ten rounds of five clean-up steps; then jump fusion and
// a last dead-code sweep. The round counts are fixed (there is no test for
// convergence beyond them), so the work per function is bounded and the
// output repeatable. `globals` names every global variable and array;
// `isrShared` the globals shared with interrupt handlers. Rewrites f.Body
// in place.
//
// Every pass is a function of the body alone (and of the two name sets), so
// once every step of a loop has run in a row leaving the body as it was
// (the row may span the end of a round), every later step of the same loop
// would too: they are skipped, which gives the same body as running them. Passes report whether they changed anything for this;
// so is a step's turn when the changes since it last found nothing to do
// are of a kind that cannot give it work (FunctionPipeline.cpp says why for
// each). The unroller says when the body it unrolled, settled before, is
// still one the sweep leaves as it is: the sweep then waits for such a
// change too. `stopAtFixedPoint` false runs every round and every such
// turn regardless (tests compare both).
//
// `scratch`, when given, holds the passes' short-lived tables; one arena
// serves every function of a program.
void OptimizeFunction(ir::Function& f, const SymbolSet& globals, const SymbolSet& isrShared,
                      ScratchArena* scratch = nullptr, bool stopAtFixedPoint = true);
// The same pipeline run on `generated`, a body another owner keeps, giving
// f.Body (whatever f.Body held is replaced). The first step makes f.Body as
// it reads `generated`, instead of a copy made before and read again.
void OptimizeFunction(ir::Function& f, const std::vector<ir::Instr>& generated, const SymbolSet& globals,
                      const SymbolSet& isrShared, ScratchArena* scratch = nullptr, bool stopAtFixedPoint = true);

} // namespace tevko::opt

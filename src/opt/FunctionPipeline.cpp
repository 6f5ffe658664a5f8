#include "opt/FunctionPipeline.h"

#include "opt/Coalescing.h"
#include "opt/ConstantFolder.h"
#include "opt/CopyPropagation.h"
#include "opt/DeadCode.h"
#include "opt/DeadStores.h"
#include "opt/JumpFusion.h"
#include "opt/LoopUnroller.h"
#include "opt/RedundantArrayLoads.h"
#include "opt/RedundantControlFlow.h"
#include "opt/RedundantMasks.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

namespace {

constexpr int kMainRounds = 10;
constexpr int kRoundsAfterUnrolling = 10;

} // namespace

void OptimizeFunction(ir::Function& f, const NameSet& globals, const NameSet& isrShared, ScratchArena* scratchArena,
                      bool stopAtFixedPoint) {
  ScratchArena own;
  ScratchArena& scratch = scratchArena != nullptr ? *scratchArena : own;
  // True once a whole round changed nothing: the body is then a fixed point
  // of every step of the round, the sweep included.
  bool settled = false;
  for (int round = 0; round < kMainRounds && !settled; ++round) {
    bool changed = RemoveRedundantControlFlow(f, &scratch);
    changed |= PropagateCopies(f, globals, isrShared);
    changed |= PropagateVarCopies(f, globals, &scratch);
    changed |= FoldConstants(f);
    changed |= EliminateRedundantMasks(f, globals, isrShared);
    changed |= EliminateRedundantArrayLoads(f, isrShared);
    changed |= EliminateLocalDeadStores(f, globals);
    changed |= EliminateDeadVariableStores(f, globals);
    changed |= CoalesceInstructions(f);
    changed |= SweepDeadCode(f, &scratch);
    settled = !changed && stopAtFixedPoint;
  }

  if (UnrollConstantLoops(f)) {
    settled = false;
    for (int round = 0; round < kRoundsAfterUnrolling && !settled; ++round) {
      bool changed = PropagateCopies(f, globals, isrShared);
      changed |= FoldConstants(f);
      changed |= EliminateDeadVariableStores(f, globals);
      changed |= CoalesceInstructions(f);
      changed |= SweepDeadCode(f, &scratch);
      settled = !changed && stopAtFixedPoint;
    }
  }

  const bool boolJumps = CollapseBoolJumps(f);
  const bool bitChecks = CollapseBitChecks(f);
  // On a settled body that jump fusion left alone the last sweep would
  // change nothing.
  if (!settled || boolJumps || bitChecks) SweepDeadCode(f, &scratch);
}

} // namespace tevko::opt

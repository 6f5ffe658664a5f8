#include "opt/FunctionPipeline.h"

#include "opt/DeadCode.h"
#include "opt/PendingPasses.h"
#include "opt/RedundantControlFlow.h"

namespace tevko::opt {

namespace {

constexpr int kMainRounds = 10;
constexpr int kRoundsAfterUnrolling = 10;

} // namespace

void OptimizeFunction(ir::Function& f, const NameSet& globals, const NameSet& isrShared) {
  for (int round = 0; round < kMainRounds; ++round) {
    RemoveRedundantControlFlow(f);
    PropagateCopies(f, globals, isrShared);
    PropagateVarCopies(f, globals);
    FoldConstants(f);
    EliminateRedundantMasks(f, globals);
    EliminateRedundantArrayLoads(f, isrShared);
    EliminateLocalDeadStores(f, globals);
    EliminateDeadVariableStores(f, globals);
    CoalesceInstructions(f);
    SweepDeadCode(f);
  }

  if (UnrollConstantLoops(f)) {
    for (int round = 0; round < kRoundsAfterUnrolling; ++round) {
      PropagateCopies(f, globals, isrShared);
      FoldConstants(f);
      EliminateDeadVariableStores(f, globals);
      CoalesceInstructions(f);
      SweepDeadCode(f);
    }
  }

  CollapseBoolJumps(f);
  CollapseBitChecks(f);
  SweepDeadCode(f);
}

} // namespace tevko::opt

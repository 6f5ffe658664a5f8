#include "opt/FunctionPipeline.h"

#include <cstddef>
#include <functional>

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

// Runs `steps` in order for at most `rounds` rounds; true when the body
// settled. A step that changed nothing left the body as it found it, so
// once every step has run in a row without a change (across the end of a
// round too), the rest of the round would only repeat them on the same body
// and give the same answers: it is skipped, with the body it would leave.
template <std::size_t N>
bool RunRounds(int rounds, const std::function<bool()> (&steps)[N], bool stopAtFixedPoint) {
  std::size_t quiet = 0; // steps in a row that changed nothing
  for (int round = 0; round < rounds; ++round) {
    for (const std::function<bool()>& step : steps) {
      quiet = step() ? 0 : quiet + 1;
      if (stopAtFixedPoint && quiet == N) return true;
    }
  }
  return false;
}

} // namespace

void OptimizeFunction(ir::Function& f, const NameSet& globals, const NameSet& isrShared, ScratchArena* scratchArena,
                      bool stopAtFixedPoint) {
  ScratchArena own;
  ScratchArena& scratch = scratchArena != nullptr ? *scratchArena : own;
  using Step = std::function<bool()>;
  const Step main[] = {
      [&] { return RemoveRedundantControlFlow(f, &scratch); },
      [&] { return PropagateCopies(f, globals, isrShared); },
      [&] { return PropagateVarCopies(f, globals, &scratch); },
      [&] { return FoldConstants(f); },
      [&] { return EliminateRedundantMasks(f, globals, isrShared); },
      [&] { return EliminateRedundantArrayLoads(f, isrShared); },
      [&] { return EliminateLocalDeadStores(f, globals); },
      [&] { return EliminateDeadVariableStores(f, globals); },
      [&] { return CoalesceInstructions(f); },
      [&] { return SweepDeadCode(f, &scratch); },
  };
  // True once the body is a fixed point of every step of the loop, the
  // sweep included.
  bool settled = RunRounds(kMainRounds, main, stopAtFixedPoint);

  if (UnrollConstantLoops(f)) {
    const Step cleanUp[] = {
        [&] { return PropagateCopies(f, globals, isrShared); },
        [&] { return FoldConstants(f); },
        [&] { return EliminateDeadVariableStores(f, globals); },
        [&] { return CoalesceInstructions(f); },
        [&] { return SweepDeadCode(f, &scratch); },
    };
    settled = RunRounds(kRoundsAfterUnrolling, cleanUp, stopAtFixedPoint);
  }

  const bool boolJumps = CollapseBoolJumps(f);
  const bool bitChecks = CollapseBitChecks(f);
  // On a settled body that jump fusion left alone the last sweep would
  // change nothing.
  if (!settled || boolJumps || bitChecks) SweepDeadCode(f, &scratch);
}

} // namespace tevko::opt

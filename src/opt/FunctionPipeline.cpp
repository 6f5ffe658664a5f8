#include "opt/FunctionPipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// What every step works on. The steps are plain functions of it: a table
// of them costs no allocation per function optimised.
struct Pipeline {
  ir::Function& F;
  const NameSet& Globals;
  const NameSet& IsrShared;
  ScratchArena& Scratch;
  // What no step of the main rounds adds back once it is gone: a label,
  // and a second array load. Without them the steps that need them are
  // quiet, so their look for them is not repeated every round.
  bool Labels = true;
  bool Loads = true;
  // Whether removing redundant jumps and labels could find work: false
  // once it ran quiet, until a step changes the body in a way that could
  // put a jump right before its label or leave a label unnamed. Most steps
  // cannot: they replace operands, turn one computation into another in
  // its place, or drop computations that never directly follow a jump (a
  // dead store's overwriting store follows it in the same run; a coalesced
  // copy follows the computation it merges into; the computations a sweep
  // drops from reachable blocks are not in the unreachable one after a
  // jump). Folding (which makes jumps), dropping variable stores and
  // dropping unreachable code can.
  bool JumpsMayGo = true;
  // How many times a step has changed the body so far, and that count when
  // a sweep left a body a second sweep would leave as it is: while the
  // count stays there, the sweep's turn is quiet without building its tables.
  std::uint64_t Changes = 0;
  std::uint64_t SettledSweep = kNever;
  static constexpr std::uint64_t kNever = static_cast<std::uint64_t>(-1);
};
using Step = bool (*)(Pipeline&);

// Runs `steps` in order for at most `rounds` rounds; true when the body
// settled. A step that changed nothing left the body as it found it, so
// once every step has run in a row without a change (across the end of a
// round too), the rest of the round would only repeat them on the same body
// and give the same answers: it is skipped, with the body it would leave.
template <std::size_t N>
bool RunRounds(int rounds, const Step (&steps)[N], Pipeline& p, bool stopAtFixedPoint) {
  std::size_t quiet = 0; // steps in a row that changed nothing
  for (int round = 0; round < rounds; ++round) {
    for (const Step step : steps) {
      if (step(p)) {
        quiet = 0;
        ++p.Changes;
      } else {
        ++quiet;
      }
      if (stopAtFixedPoint && quiet == N) return true;
    }
  }
  return false;
}

bool Sweep(Pipeline& c) {
  if (c.SettledSweep == c.Changes) return false;
  bool settled = false;
  bool allReachable = false;
  const bool changed = SweepDeadCode(c.F, &c.Scratch, &settled, &allReachable);
  if (changed && !allReachable) c.JumpsMayGo = true;
  // A change is counted once this returns.
  c.SettledSweep = settled ? c.Changes + (changed ? 1 : 0) : Pipeline::kNever;
  return changed;
}

} // namespace

void OptimizeFunction(ir::Function& f, const NameSet& globals, const NameSet& isrShared, ScratchArena* scratchArena,
                      bool stopAtFixedPoint) {
  ScratchArena own;
  Pipeline p{f, globals, isrShared, scratchArena != nullptr ? *scratchArena : own};
  static constexpr Step kMain[] = {
      [](Pipeline& c) {
        if (!c.JumpsMayGo) return false;
        c.Labels = c.Labels && HoldsLabel(c.F);
        c.JumpsMayGo = c.Labels && RemoveRedundantJumpsAndLabels(c.F, &c.Scratch);
        return c.JumpsMayGo;
      },
      [](Pipeline& c) { return PropagateCopies(c.F, c.Globals, c.IsrShared); },
      [](Pipeline& c) {
        const std::size_t before = c.F.Body.size();
        const bool changed = PropagateVarCopies(c.F, c.Globals, &c.Scratch);
        // Shorter only when unreachable code went.
        if (c.F.Body.size() != before) c.JumpsMayGo = true;
        return changed;
      },
      [](Pipeline& c) {
        const bool changed = FoldConstants(c.F);
        if (changed) c.JumpsMayGo = true;
        return changed;
      },
      [](Pipeline& c) { return EliminateRedundantMasks(c.F, c.Globals, c.IsrShared); },
      [](Pipeline& c) {
        c.Loads = c.Loads && HoldsTwoArrayLoads(c.F);
        return c.Loads && ReuseArrayLoads(c.F, c.IsrShared);
      },
      [](Pipeline& c) { return EliminateLocalDeadStores(c.F, c.Globals); },
      [](Pipeline& c) {
        const bool changed = EliminateDeadVariableStores(c.F, c.Globals, &c.Scratch);
        if (changed) c.JumpsMayGo = true;
        return changed;
      },
      [](Pipeline& c) { return CoalesceInstructions(c.F, &c.Scratch); },
      Sweep,
  };
  // True once the body is a fixed point of every step of the loop, the
  // sweep included.
  bool settled = RunRounds(kMainRounds, kMain, p, stopAtFixedPoint);

  if (UnrollConstantLoops(f)) {
    ++p.Changes;
    static constexpr Step kCleanUp[] = {
        [](Pipeline& c) { return PropagateCopies(c.F, c.Globals, c.IsrShared); },
        [](Pipeline& c) { return FoldConstants(c.F); },
        [](Pipeline& c) { return EliminateDeadVariableStores(c.F, c.Globals, &c.Scratch); },
        [](Pipeline& c) { return CoalesceInstructions(c.F, &c.Scratch); },
        Sweep,
    };
    settled = RunRounds(kRoundsAfterUnrolling, kCleanUp, p, stopAtFixedPoint);
  }

  std::vector<std::uint32_t> zeroed;
  const bool boolJumps = CollapseBoolJumps(f, &zeroed);
  const bool bitChecks = CollapseBitChecks(f, &zeroed);
  if (!settled) {
    SweepDeadCode(f, &p.Scratch);
    return;
  }
  // On a settled body the last sweep would remove exactly the copies of 0
  // fusion left: their temporaries are no longer read, and nothing else
  // changed liveness (each fused jump reads the operands its definition
  // read, with only labels no jump names in between) or reachability
  // (each jump keeps its kind of exit and its target). So they go without
  // building the graph again.
  if (!boolJumps && !bitChecks) return;
  std::sort(zeroed.begin(), zeroed.end());
  std::vector<ir::InstrPtr>& body = f.Body;
  std::size_t out = 0;
  std::size_t next = 0; // into zeroed
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (next < zeroed.size() && zeroed[next] == k) {
      ++next;
      continue;
    }
    if (out != k) body[out] = std::move(body[k]);
    ++out;
  }
  body.resize(out);
}

} // namespace tevko::opt

// The IR optimiser's entry: the whole-program checks and passes around the
// per-function pipeline (FunctionPipeline.h). Keeps no state between calls.
#pragma once

#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/ProgramIR.h"
#include "opt/NameSet.h"

namespace tevko::opt {

class Optimizer {
public:
  Optimizer() = delete;

  // The optimised program. The argument is never changed: the result has
  // its own lists and functions and shares the unchanged instruction
  // records. Refuses recursion (RecursionError) before anything else; its
  // NeedsGc is false (the GC analysis sets it later).
  static ir::ProgramIR Optimize(const ir::ProgramIR& program);
  // The same result, taking over the program's lists instead of copying
  // them: for a caller that no longer needs the unoptimised program. The
  // functions the result leaves out (unreachable from main and the
  // handlers) are moved into the argument's Functions, so that the caller
  // chooses when to free them: at the end of a large run, freeing them one
  // record at a time costs more than the kernel reclaiming them whole.
  static ir::ProgramIR Optimize(ir::ProgramIR&& program);

  // What the optimiser checks and records even when it does not run: refuses
  // recursion, and sets IsrSharedGlobals, in place.
  static void CheckWithoutOptimizing(ir::ProgramIR& program);

  // Raises RecursionError at the first cycle of direct calls.
  static void DetectRecursion(const ir::ProgramIR& program);
  // A copy with its own parameter list and body list, sharing the records.
  static ir::Function CloneFunction(const ir::Function& function);
  static NameSet ComputeIsrSharedGlobals(const ir::ProgramIR& program);
  static NameSet ComputeReachableFunctions(const ir::ProgramIR& program);

  // The ISR-shared names that are still global variables of the program, in
  // ordinal order: what IsrSharedGlobals records.
  static std::vector<std::string> IsrSharedList(const ir::ProgramIR& program, const NameSet& shared);

private:
  // What one walk of the calls of the unoptimised program tells: the
  // ISR-shared names the passes keep away from (arrays included), and, by
  // position, the functions that hold inline-expansion markers (empty when
  // none does). Refuses recursion first. Made up front only when some
  // global may be shared with an interrupt handler.
  struct Survey {
    NameSet IsrShared;
    std::vector<bool> HoldsMarkers;
    // False when only the interrupt-handler part was needed up front: the
    // rest is then made while the functions are optimised.
    bool Done = false;
  };
  static Survey SurveyProgram(const ir::ProgramIR& program);
  // The passes over a program the optimiser already owns.
  // The functions it drops go to `dropped` when given (else they are freed).
  static ir::ProgramIR OptimizeOwn(ir::ProgramIR result, Survey survey, std::vector<ir::Function>* dropped);
};

} // namespace tevko::opt

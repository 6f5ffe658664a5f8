// The IR optimiser's entry: the whole-program checks and passes around the
// per-function pipeline (FunctionPipeline.h). Keeps no state between calls.
#pragma once

#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/ProgramIR.h"
#include "opt/SymbolSet.h"

namespace tevko::opt {

class Optimizer {
public:
  Optimizer() = delete;

  // The optimised program. The argument is never changed: the result has
  // its own lists and functions and shares the unchanged instruction
  // records. Refuses recursion (RecursionError) before anything else; its
  // NeedsGc is false (the GC analysis sets it later).
  // The argument is taken by reference on purpose, not handed over: while
  // it lives, the generated records a pass replaces are not freed mid-run,
  // so the passes' new records are cut from fresh blocks in address order
  // instead of reusing freed ones scattered over the heap (on large bodies
  // that took the optimiser twice as long for the same work).
  static ir::ProgramIR Optimize(const ir::ProgramIR& program);
  // The same for a program handed over (the compiler's own path): each
  // generated body is let go as soon as its function is optimised, so the
  // generated program and the optimised one are never both whole in memory
  // (on programs whose loops unroll they were a third of the peak). The
  // records let go are reused by the next functions' passes: those records
  // were just read, so reusing them costs no more than fresh memory would.
  // Its functions and tables become the result's, not copied: what is left
  // of `program` afterwards is empty.
  static ir::ProgramIR Optimize(ir::ProgramIR&& program);

  // What the optimiser checks and records even when it does not run: refuses
  // recursion, and sets IsrSharedGlobals, in place.
  static void CheckWithoutOptimizing(ir::ProgramIR& program);

  // Raises RecursionError at the first cycle of direct calls.
  static void DetectRecursion(const ir::ProgramIR& program);
  // A copy with its own parameter list and body list, sharing the records.
  static ir::Function CloneFunction(const ir::Function& function);
  static SymbolSet ComputeIsrSharedGlobals(const ir::ProgramIR& program);
  static std::vector<std::string> ComputeReachableFunctions(const ir::ProgramIR& program);

  // The ISR-shared names that are still global variables of the program, in
  // ordinal order: what IsrSharedGlobals records.
  static std::vector<std::string> IsrSharedList(const ir::ProgramIR& program, const SymbolSet& shared);

private:
  // What one walk of the calls of the unoptimised program tells: the
  // ISR-shared names the passes keep away from (arrays included), and, by
  // position, the functions that hold inline-expansion markers (empty when
  // none does). Refuses recursion first. Made up front only when some
  // global may be shared with an interrupt handler.
  struct Survey {
    SymbolSet IsrShared;
    std::vector<bool> HoldsMarkers;
    // False when only the interrupt-handler part was needed up front: the
    // rest is then made while the functions are optimised.
    bool Done = false;
  };
  static Survey SurveyProgram(const ir::ProgramIR& program);
  // The passes over `result`, a program the optimiser owns. With `generated`,
  // its functions have no body yet: each is made from the same function's
  // there. Without, they hold the generated bodies, rewritten in place.
  static ir::ProgramIR OptimizeOwn(ir::ProgramIR result, const ir::ProgramIR* generated, Survey survey);
  static ir::ProgramIR OptimizeProgram(const ir::ProgramIR& program, ir::ProgramIR* owned);
};

} // namespace tevko::opt

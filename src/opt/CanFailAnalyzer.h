// The error-propagation analysis: marks the functions from which an error
// can leave (Function::CanFail), refuses interrupt handlers and C exports
// that could pass an error to a caller they do not have, and makes every
// call of a failing function that no try covers pass the error on.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/ProgramIR.h"

#include "opt/ScratchArena.h"

namespace tevko::opt {

class CanFailAnalyzer {
public:
  CanFailAnalyzer() = delete;

  // Sets Function::CanFail on every function, in place: an extern function
  // never fails; any other fails when an uncaught error can be raised in it
  // (HasUnhandledSignalError) or when it makes an uncovered call of a
  // failing function. Raises ArchitectureError for a failing interrupt
  // handler or C export (the export message when it is both).
  static void Analyze(ir::ProgramIR& program);

  // After Analyze: inserts a BranchOnError after every uncovered call of a
  // failing function of the program. It leads to the function's own
  // "__exn_prop_<name>" block (appended at the end, only when some branch
  // leads there) or, in main, interrupt handlers, C exports and functions
  // that cannot fail, to "__tevko_unhandled_exn". Extern functions are left
  // alone. A second run finds every call covered and changes nothing.
  static void InsertUncaughtPropagation(ir::ProgramIR& program);

  // True when a SignalError without a catch label is reachable from the
  // entry of f's control-flow graph (catch labels are reached through the
  // SignalErrors and BranchOnErrors that name them). `scratch`, when given,
  // holds the graph (it is reset first).
  static bool HasUnhandledSignalError(const ir::Function& f, ScratchArena* scratch = nullptr);

  // A call is covered when the next instruction after it that is not a
  // DebugLine is a BranchOnError.
  static bool IsCovered(const std::vector<ir::Instr>& body, std::size_t callIndex);
};

} // namespace tevko::opt

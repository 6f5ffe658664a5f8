// The differential check: one program compiled twice, without and with the
// optimiser (both through the can-fail analysis, both checked by the IR
// checker), both run in the test interpreter. The two runs must end with the
// same outcome, leave the same trace (calls of routines without a body,
// register reads and writes, inline assembly, in order), print the same
// text, and agree on the final value of every global the optimised program
// still declares. Neither run may fault or reach the step limit, and the
// optimiser may not refuse what compiles unoptimised. Every difference is
// reported as a GoogleTest failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ir/ProgramIR.h"
#include "support/ir/IrInterpreter.h"
#include "support/pipeline/CompileToIr.h"

namespace tevko::testing {

struct DifferentialRun {
  ir::ProgramIR unoptimised;
  RunResult unoptimisedRun;
  // Absent when the optimiser refused a program that compiles unoptimised,
  // which is reported as a failure (with the refusal below): the optimiser
  // never refuses such a program.
  std::optional<ir::ProgramIR> optimised;
  std::optional<RunResult> optimisedRun;
  std::string optimiserRefusal;
};

// options.Stage is ignored. Throws the CompilerError of a program that does
// not compile unoptimised.
DifferentialRun RunDifferential(std::string_view source, CompileOptions options = {},
                                const InterpreterOptions& run = {});

// The comparison alone: the differences between two runs, one line each,
// over the globals `optimised` declares.
std::vector<std::string> CompareRuns(const RunResult& unoptimised, const RunResult& optimised,
                                     const ir::ProgramIR& optimisedProgram);

} // namespace tevko::testing

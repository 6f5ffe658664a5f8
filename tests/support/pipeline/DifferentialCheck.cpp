/*
 * Runs a program through the compile helper twice, unoptimised then optimised, and executes both
 * builds in the IR interpreter with the same options. Every way the two runs disagree becomes a
 * test failure. CompareRuns builds one text line per difference, in the order outcome, trace,
 * printed output, then globals, and RunDifferential reports each line. Joined formats trace lines,
 * and ExpectCleanEnd flags a run that faults or hits the step limit.
 */
#include "support/pipeline/DifferentialCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/CompilerError.h"

namespace tevko::testing {

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Each line starts on a new line indented four spaces. With no lines the result is " (none)", so
  // an empty trace reads "optimised (none)".
  for (const std::string& line : lines) text += "\n    " + line;
  return text.empty() ? " (none)" : text;
}

void ExpectCleanEnd(const RunResult& run, const char* which) {
  if (run.outcome.Kind == OutcomeKind::Fault || run.outcome.Kind == OutcomeKind::StepLimit)
    ADD_FAILURE() << "the " << which << " run ends in " << run.outcome.ToText();
}

} // namespace

std::vector<std::string> CompareRuns(const RunResult& unoptimised, const RunResult& optimised,
                                     const ir::ProgramIR& optimisedProgram) {
  std::vector<std::string> differences;
  if (!(unoptimised.outcome == optimised.outcome))
    differences.push_back("outcome: unoptimised " + unoptimised.outcome.ToText() + ", optimised " +
                          optimised.outcome.ToText());
  if (unoptimised.trace != optimised.trace)
    differences.push_back("trace: unoptimised" + Joined(unoptimised.TraceText()) + "\n  optimised" +
                          Joined(optimised.TraceText()));
  if (unoptimised.output != optimised.output)
    differences.push_back("output: unoptimised \"" + unoptimised.output + "\", optimised \"" +
                          optimised.output + "\"");
  for (const ir::VariablePtr& global : optimisedProgram.Globals) {
    // A heap reference is an address: the builds may allocate differently.
    if (!global || global->Type == ir::DataType::GC_REF) continue;
    // Values are looked up by name in each run, and null entries were skipped above. A global set
    // in one run and unset in the other counts as a difference. Globals the optimised program no
    // longer declares are never compared.
    const auto a = unoptimised.Variable(std::string(global->Name.Text()));
    const auto b = optimised.Variable(std::string(global->Name.Text()));
    if (a.has_value() != b.has_value() || (a && !(*a == *b)))
      differences.push_back("global " + global->Name + ": unoptimised " + (a ? a->ToText() : "unset") +
                            ", optimised " + (b ? b->ToText() : "unset"));
  }
  return differences;
}

DifferentialRun RunDifferential(std::string_view source, CompileOptions options,
                                const InterpreterOptions& run) {
  DifferentialRun result;
  // The caller's options stay untouched: CompileOptions arrived by value, and the interpreter
  // options are copied so the compile can fill their string texts.
  InterpreterOptions withTexts = run;
  options.StringTexts = &withTexts.StringTexts;
  options.Stage = IrStage::Unoptimised;
  // A CompilerError here propagates to the caller. The texts are filled in before the run that
  // reads them.
  result.unoptimised = CompileToIr(source, options);
  result.unoptimisedRun = RunIr(result.unoptimised, withTexts);
  ExpectCleanEnd(result.unoptimisedRun, "unoptimised");

  options.Stage = IrStage::Optimised;
  try {
    // This compile writes into the same text map as the first one.
    result.optimised = CompileToIr(source, options);
  } catch (const common::CompilerError& error) {
    result.optimiserRefusal = error.ErrorType() + ": " + error.Message();
    ADD_FAILURE() << "the optimiser refuses a program that compiles unoptimised: " << result.optimiserRefusal
                  << " (line " << error.Line() << ")";
    // Returns without running, leaving optimised and optimisedRun empty.
    return result;
  }
  result.optimisedRun = RunIr(*result.optimised, withTexts);
  ExpectCleanEnd(*result.optimisedRun, "optimised");
  for (const std::string& difference :
       CompareRuns(result.unoptimisedRun, *result.optimisedRun, *result.optimised))
    ADD_FAILURE() << "optimised and unoptimised runs differ in " << difference;
  return result;
}

} // namespace tevko::testing

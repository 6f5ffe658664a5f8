// The in-process compile helper and the differential check.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "common/CompilerError.h"
#include "ir/DataType.h"
#include "ir/Instruction.h"
#include "support/ir/IrInterpreter.h"
#include "support/pipeline/CompileToIr.h"
#include "support/pipeline/DifferentialCheck.h"

using namespace tevko::testing;
using tevko::common::CompilerError;
using tevko::ir::ProgramIR;

namespace {

using Strings = std::vector<std::string>;

// Collects the names in the order the program lists them, which the first test compares.
Strings FunctionNames(const ProgramIR& program) {
  Strings names;
  for (const auto& f : program.Functions) names.push_back(f.Name.Str());
  return names;
}

TEST(CompileToIrTest, CompilesTheProgramAndItsModulesThroughThePipeline) {
  CompileOptions options;
  options.Modules = {{"drivers.led", "def on():\n    pass\n"}};
  // One options object is reused, and only the stage changes on each pass.
  for (IrStage stage : {IrStage::Generated, IrStage::Unoptimised, IrStage::Optimised}) {
    options.Stage = stage;
    ProgramIR program = CompileToIr("import drivers.led\n\ndef main():\n    pass\n", options);
    // Optimised, the module's function goes: nothing calls it.
    EXPECT_EQ(FunctionNames(program),
              (stage == IrStage::Optimised ? Strings{"main"} : Strings{"drivers_led_on", "main"}));
    // The last function is main. Its body holds two entries, the first being the debug line of the
    // pass statement, tagged with the file name written into the scratch folder.
    const auto& body = program.Functions.back().Body;
    ASSERT_EQ(body.size(), 2u);
    const auto* line = tevko::ir::As<tevko::ir::DebugLine>(body[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->SourceFile, "main.py");
    EXPECT_EQ(line->Text, "    pass");
    // Every stage still runs to a normal return.
    EXPECT_EQ(RunIr(program).outcome.ToText(), "returned");
  }
}

TEST(CompileToIrTest, TheTargetDecidesThePointerSize) {
  CompileOptions options;
  options.Target = "testriscv";
  CompileToIr("def main():\n    pass\n", options);
  // The pointer size is process-wide state set by each compile, so each check reads it right after
  // its own compile: 4 for testriscv and 2 for testavr.
  EXPECT_EQ(tevko::ir::DataTypeExtensions::PointerSize(), 4);
  options.Target = "testavr";
  CompileToIr("def main():\n    pass\n", options);
  EXPECT_EQ(tevko::ir::DataTypeExtensions::PointerSize(), 2);
}

TEST(CompileToIrTest, RefusalsReachTheTest) {
  try {
    CompileToIr("def main(:\n    pass\n");
    ADD_FAILURE() << "no error";
  } catch (const CompilerError& error) {
    EXPECT_EQ(error.ErrorType(), "SyntaxError");
    EXPECT_EQ(error.Line(), 1);
  }
  CompileOptions options;
  options.Target = "nosuchchip";
  // A chip name with no module makes a phase fail without a CompilerError, so a runtime_error
  // arrives. Anything written to stderr meanwhile is captured and dropped.
  testing::internal::CaptureStderr();
  EXPECT_THROW(CompileToIr("def main():\n    pass\n", options), std::runtime_error);
  testing::internal::GetCapturedStderr();
}

TEST(CompileToIrTest, TheDifferentialCheckRunsBothBuilds) {
  // unused is never called. The check passes only if both builds return, with no refusal and no
  // difference.
  DifferentialRun run = RunDifferential("def main():\n    pass\n\ndef unused() -> uint8:\n    return 7\n");
  EXPECT_EQ(run.unoptimisedRun.outcome.ToText(), "returned");
  ASSERT_TRUE(run.optimisedRun.has_value());
  EXPECT_EQ(run.optimisedRun->outcome.ToText(), "returned");
  EXPECT_TRUE(run.optimiserRefusal.empty());
}

TEST(CompileToIrTest, CompareRunsNamesEveryDifference) {
  ProgramIR optimised;
  // count is the only global the comparison looks at.
  optimised.Globals.push_back(tevko::ir::Make<tevko::ir::Variable>(tevko::testing::Sym("count"), tevko::ir::DataType::UINT8));
  RunResult a, b;
  a.variables["count"] = IrValue::Int(3);
  b.variables["count"] = IrValue::Int(3);
  a.variables["gone"] = IrValue::Int(1); // not declared by the optimised program: not compared
  // Equal runs give no differences, and gone is ignored.
  EXPECT_EQ(CompareRuns(a, b, optimised), Strings{});

  // The runs now differ once in each kind, and the expected lines follow the fixed order outcome,
  // trace, output, global. The default outcome prints as returned.
  b.outcome = Outcome::Unhandled(6);
  TraceEntry call;
  call.name = "foo";
  call.args = {IrValue::Int(1)};
  a.trace.push_back(call);
  b.output = "x";
  b.variables["count"] = IrValue::Int(4);
  EXPECT_EQ(CompareRuns(a, b, optimised), (Strings{"outcome: unoptimised returned, optimised unhandled 6",
                                                   "trace: unoptimised\n    foo(1)\n  optimised (none)",
                                                   "output: unoptimised \"\", optimised \"x\"",
                                                   "global count: unoptimised 3, optimised 4"}));
}

} // namespace

// Every program of the differential table (tests/irgen/programs) is compiled
// without and with the optimiser, both runs must agree (the differential
// check), and the unoptimised run must end, call and print as CPython does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "irgen/DifferentialProgram.h"
#include "support/ir/IrInterpreter.h"
#include "support/pipeline/DifferentialCheck.h"

using namespace tevko::testing;

// Failure messages name the program rather than dump its bytes.
void PrintTo(const DifferentialProgram& p, std::ostream* os) { *os << p.name; }

namespace {

const DifferentialProgram kPrograms[] = {
#include "irgen/DifferentialPrograms.inc"
};

const std::filesystem::path kProgramFolder =
    std::filesystem::path(TEVKO_TEST_FIXTURES) / ".." / "irgen" / "programs";

class DifferentialTest : public testing::TestWithParam<DifferentialProgram> {};

TEST_P(DifferentialTest, BothBuildsComputeWhatCPythonComputes) {
  const DifferentialProgram& p = GetParam();
  CompileOptions compile;
  compile.Arch = p.arch;
  compile.Target = p.target;
  if (p.library) compile.Includes.push_back(TEVKO_TEST_FIXTURES);
  InterpreterOptions run;
  run.Interrupts = p.interrupts;
  for (const auto& [address, byte] : p.registers) run.Registers[address] = byte;

  DifferentialRun result = RunDifferential(p.source, compile, run);
  const RunResult& r = result.unoptimisedRun;
  // With the can-fail analysis every failing call is followed by a branch,
  // so no error returned by a call goes unnoticed.
  EXPECT_NE(r.outcome.Kind, OutcomeKind::ErrorLost) << r.outcome.ToText();
  if (result.optimisedRun) {
    EXPECT_NE(result.optimisedRun->outcome.Kind, OutcomeKind::ErrorLost) << result.optimisedRun->outcome.ToText();
  }
  EXPECT_EQ(r.outcome.ToText(), p.outcome);
  EXPECT_EQ(r.CallLog(), p.calls);
  EXPECT_EQ(r.output, p.output);
}

std::string TestName(const testing::TestParamInfo<DifferentialProgram>& info) {
  std::string name = info.param.name;
  name = name.substr(0, name.rfind('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, DifferentialTest, testing::ValuesIn(kPrograms), TestName);

const DifferentialProgram& ProgramNamed(std::string_view name) {
  for (const DifferentialProgram& p : kPrograms)
    if (p.name == name) return p;
  throw std::runtime_error("no program " + std::string(name) + " in the table");
}

// The branches the can-fail analysis inserts are what carries an error up
// through functions without a try: the generator's own output loses it at
// the first call that returns with one (the table's own test shows the
// analysed runs ending as CPython does).
TEST(DifferentialCanFailTest, WithoutTheAnalysisAnErrorIsLostAtTheFirstFailingCall) {
  const struct {
    const char* program;
    const char* generated;
  } cases[] = {
      {"errors_through_calls.py", "error lost after call of inner"},
      {"unhandled_below_main.py", "error lost after call of deep"},
      {"unmatched_handler.py", "error lost after call of g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const DifferentialProgram& p = ProgramNamed(c.program);
    EXPECT_EQ(RunIr(CompileToIr(p.source)).outcome.ToText(), c.generated);
  }
}

// The embedded table is what the script made from the program files as they
// are now: a program edited or added without rerunning the script shows here.
TEST(DifferentialTableTest, TheTableIsUpToDateWithTheProgramFiles) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kProgramFolder))
    if (entry.path().extension() == ".py") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> names;
  for (const DifferentialProgram& p : kPrograms) names.push_back(p.name);
  EXPECT_EQ(names, files) << "run python3 tests/irgen/cpython_expected.py";
  for (const DifferentialProgram& p : kPrograms) {
    std::ifstream in(kProgramFolder / p.name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, p.source) << p.name << " changed: run python3 tests/irgen/cpython_expected.py";
  }
}

} // namespace

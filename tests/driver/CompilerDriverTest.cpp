/*
 * Tests CompilerDriver, which runs a list of phases in order for one set of options and returns 0
 * or 1. FakePhase takes its guard and its work as functions and counts how often it runs, while
 * LeakyPhase implements ICompilerPhase directly and throws. Drive captures both output streams
 * around one Run and then resets the Logger switches, since a run can leave them set. The tests
 * fix the plain-mode lines printed for each phase, the summary and success lines, and how each
 * kind of failure ends the build: a user error, an internal error, a failed guard or an exception
 * that escapes a phase.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "common/CompilerError.h"
#include "common/Logger.h"
#include "driver/CompilerDriver.h"
#include "driver/CompilerPhaseBase.h"

using tevko::frontend::CompilationContext;
using tevko::common::CompilerOptions;
using namespace tevko::driver;

namespace {

// A phase whose guard and work are given as functions; records that it ran.
class FakePhase : public CompilerPhaseBase {
public:
  FakePhase(std::string name, std::function<void(CompilationContext&)> run,
            std::function<bool(CompilationContext&)> guard = nullptr, int* runs = nullptr)
      : name_(std::move(name)), run_(std::move(run)), guard_(std::move(guard)), runs_(runs) {}
  std::string_view Name() const override { return name_; }
  // With no guard function the phase always passes its guard.
  bool Guard(CompilationContext& context) override { return guard_ ? guard_(context) : true; }
  void Run(CompilationContext& context) override {
    // The run is counted before the work, so a run that throws still counts.
    if (runs_) ++*runs_;
    if (run_) run_(context);
  }

private:
  std::string name_;
  std::function<void(CompilationContext&)> run_;
  std::function<bool(CompilationContext&)> guard_;
  int* runs_;
};

// An ICompilerPhase that does not derive from the base and lets errors out.
class LeakyPhase : public ICompilerPhase {
public:
  std::string_view Name() const override { return "Leaky"; }
  // This phase overrides Execute itself instead of deriving from the base, so its exception
  // reaches the driver directly.
  void Execute(CompilationContext&) override { throw std::runtime_error("escaped"); }
};

struct RunOutput {
  int status;
  std::string out;
  std::string err;
};

// The phases are moved into the driver, which owns them for the run.
RunOutput Drive(std::vector<std::unique_ptr<ICompilerPhase>> phases, CompilerOptions options) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = CompilerDriver(std::move(phases)).Run(options);
  RunOutput r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  tevko::common::Logger::PlainOutput = false;
  tevko::common::Logger::VerboseEnabled = false;
  return r;
}

CompilerOptions Options(std::string path = "m.py") {
  CompilerOptions options;
  options.FilePath = path;
  options.OutputPath = "m.asm";
  return options;
}

// A fold expression wraps each raw pointer in a unique_ptr, so the list owns the phases the tests
// create with new.
template <class... P>
std::vector<std::unique_ptr<ICompilerPhase>> List(P... phases) {
  std::vector<std::unique_ptr<ICompilerPhase>> list;
  (list.push_back(std::unique_ptr<ICompilerPhase>(phases)), ...);
  return list;
}

// Keeps every line but cuts each PHASE_END line at its last space: '[PHASE_END] One 3' becomes
// '[PHASE_END] One'.
std::string PlainPhaseLines(const std::string& out) {
  // Drop the timings, which vary.
  std::string result;
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    std::string line = out.substr(pos, end - pos);
    if (line.rfind("[PHASE_END] ", 0) == 0) line = line.substr(0, line.rfind(' '));
    result += line + "\n";
    pos = end + 1;
  }
  return result;
}

TEST(CompilerDriver, SuccessfulRunInPlainMode) {
  auto setChip = [](CompilationContext& c) {
    c.Device.Chip = "demo";
    c.Device.Frequency = 8000000;
  };
  RunOutput r = Drive(List(new FakePhase("One", setChip), new FakePhase("Two", nullptr)), Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(PlainPhaseLines(r.out),
            "[PHASE_START] One\n[PHASE_END] One\n[PHASE_START] Two\n[PHASE_END] Two\n"
            "[BUILD_INFO] chip=demo freq=8000000\n[BUILD_OK] m.asm\n");
  EXPECT_EQ(r.err, "");
  // The raw output still has the timing after the phase name.
  EXPECT_NE(r.out.find("[PHASE_END] One "), std::string::npos);
}

TEST(CompilerDriver, PhaseTimesAreTruncatedToWholeMilliseconds) {
  using namespace std::chrono;
  // Truncation, not rounding: 900 µs is 0 ms and 1999 µs is 1 ms.
  EXPECT_EQ(CompilerDriver::WholeMilliseconds(microseconds(900)), 0);
  EXPECT_EQ(CompilerDriver::WholeMilliseconds(microseconds(1999)), 1);
  EXPECT_EQ(CompilerDriver::WholeMilliseconds(milliseconds(2500)), 2500);
}

TEST(CompilerDriver, IrBuildsAnnounceNoSuccessLineOfTheirOwn) {
  CompilerOptions options = Options();
  // With an IR output path the BUILD_OK line is left out, but the target summary still prints; no
  // phase set a chip, so it shows unknown and 0.
  options.EmitIrPath = "out.mir";
  RunOutput r = Drive(List(new FakePhase("Only", nullptr)), options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("[BUILD_OK]"), std::string::npos);
  EXPECT_NE(r.out.find("[BUILD_INFO] chip=unknown freq=0"), std::string::npos);
}

TEST(CompilerDriver, UserErrorStopsTheRunWithADiagnostic) {
  int laterRuns = 0;
  auto fail = [](CompilationContext& c) {
    // The phase registers the entry text before throwing, so the driver can print the excerpt; the
    // caret sits after the four-character gutter plus four spaces, under column 5.
    c.Modules.SetEntry("dir/m.py", "x = 1\ny = (\n");
    throw tevko::common::SyntaxError("unclosed", 2, 5, 1);
  };
  RunOutput r = Drive(List(new FakePhase("Parse", fail),
                           new FakePhase("Later", nullptr, nullptr, &laterRuns)),
                      Options("dir/m.py"));
  EXPECT_EQ(r.status, 1);
  // A user error stops the run, so the later phase never runs and only BUILD_FAIL follows the
  // failing phase's start.
  EXPECT_EQ(laterRuns, 0);
  EXPECT_EQ(r.out, "[PHASE_START] Parse\n[BUILD_FAIL] Parse\n");
  EXPECT_EQ(r.err, "dir/m.py:2:5: error: SyntaxError: unclosed\n"
                   "1 | x = 1\n"
                   "2 | y = (\n"
                   "        ^\n");
}

TEST(CompilerDriver, OtherFailuresAreInternalErrors) {
  RunOutput r = Drive(List(new FakePhase("P", [](CompilationContext&) {
                        throw std::logic_error("broken invariant");
                      })),
                      Options());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "m.py:1:1: error: InternalCompilerError: broken invariant\n");
}

TEST(CompilerDriver, FailedGuardPrintsNothingOfItsOwn) {
  int runs = 0;
  // The guard returns false, so Run is skipped and the build fails; standard error stays empty
  // because the driver adds no message of its own.
  auto guard = [](CompilationContext& c) {
    c.HasErrors = true;
    return false;
  };
  RunOutput r = Drive(List(new FakePhase("Guarded", nullptr, guard, &runs)), Options());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "[PHASE_START] Guarded\n[BUILD_FAIL] Guarded\n");
}

TEST(CompilerDriver, ExceptionEscapingAPhaseIsFatal) {
  RunOutput r = Drive(List(new LeakyPhase()), Options());
  EXPECT_EQ(r.status, 1);
  // An exception that leaves Execute is reported as a fatal error naming the phase.
  EXPECT_EQ(r.err, "[Fatal] Error: Unhandled exception in phase 'Leaky': escaped\n");
  EXPECT_EQ(r.out, "[PHASE_START] Leaky\n[BUILD_FAIL] Leaky\n");
}

TEST(CompilerDriver, VerboseSwitchComesFromTheOptions) {
  CompilerOptions options = Options();
  // Setting Verbose in the options is enough for Logger::Verbose inside a phase to print.
  options.Verbose = true;
  RunOutput r = Drive(List(new FakePhase("V", [](CompilationContext&) {
                        tevko::common::Logger::Verbose("tevkoc", "hello");
                      })),
                      options);
  EXPECT_NE(r.out.find("[VERBOSE] [tevkoc] hello\n"), std::string::npos);
}

} // namespace

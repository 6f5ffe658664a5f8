/*
 * Tests the Logger's console output: each test sets the two global switches through Stdout, runs
 * Logger calls and compares everything printed as one string. Plain mode prints tagged,
 * machine-readable lines, while styled mode prints human-readable lines. Verbose lines need the
 * verbose switch in either mode, and warnings and errors go to standard error instead. The
 * switches are static and shared, so Stdout puts both back to false after each capture and the
 * next test starts from the defaults.
 */
#include <gtest/gtest.h>

#include "common/Logger.h"

using tevko::common::Logger;

namespace {

// Runs f with standard output captured (so it is not a terminal and styled
// lines come out without escapes) and returns what it printed.
template <class F>
std::string Stdout(bool plain, bool verbose, F f) {
  Logger::PlainOutput = plain;
  Logger::VerboseEnabled = verbose;
  testing::internal::CaptureStdout();
  f();
  std::string out = testing::internal::GetCapturedStdout();
  Logger::PlainOutput = false;
  Logger::VerboseEnabled = false;
  return out;
}

TEST(Logger, PlainLines) {
  EXPECT_EQ(Stdout(true, true,
                   [] {
                     // PrintBanner prints nothing in plain mode, and PhaseEnd prints the raw
                     // millisecond count with no unit.
                     Logger::PrintBanner("1.0");
                     Logger::PhaseStart("Initialization");
                     Logger::PhaseEnd("Initialization", 0);
                     // An empty chip name is printed as unknown, and the frequency is printed in
                     // raw hertz, so 16000001 keeps its last digit.
                     Logger::PrintTargetSummary("", 4000000);
                     Logger::PrintTargetSummary("atmega328p", 16000001);
                     Logger::BuildSuccess("out/a.asm");
                     Logger::BuildFailed("IR Emit");
                     Logger::Verbose("tevkoc", "loaded [x]");
                   }),
            "[PHASE_START] Initialization\n"
            "[PHASE_END] Initialization 0\n"
            "[BUILD_INFO] chip=unknown freq=4000000\n"
            "[BUILD_INFO] chip=atmega328p freq=16000001\n"
            "[BUILD_OK] out/a.asm\n"
            "[BUILD_FAIL] IR Emit\n"
            "[VERBOSE] [tevkoc] loaded [x]\n");
}

TEST(Logger, StyledLinesShowBracketsLiterally) {
  EXPECT_EQ(Stdout(false, true,
                   [] {
                     // In styled mode PhaseStart and BuildFailed print nothing, which is why their
                     // arguments are marked ignored.
                     Logger::PhaseStart("ignored");
                     Logger::PhaseEnd("Phase [1]", 12);
                     // The styled target line goes through FormatFrequency, so 4000000 Hz reads as
                     // 4 MHz, and BuildSuccess starts with a blank line.
                     Logger::PrintTargetSummary("", 4000000);
                     Logger::BuildSuccess("out/[a].asm");
                     Logger::BuildFailed("ignored");
                     Logger::Verbose("PreScan", "chip [x]");
                   }),
            "  \u2713 Phase [1] 12ms\n"
            "  Target: unknown @ 4 MHz\n"
            "\n"
            "Build successful \u2192 out/[a].asm\n"
            "[PreScan] chip [x]\n");
}

TEST(Logger, VerboseNeedsTheSwitchInBothModes) {
  // With the switch off, Verbose prints nothing in either mode.
  EXPECT_EQ(Stdout(true, false, [] { Logger::Verbose("tevkoc", "m"); }), "");
  EXPECT_EQ(Stdout(false, false, [] { Logger::Verbose("tevkoc", "m"); }), "");
}

TEST(Logger, FrequencyText) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {16000000, "16 MHz"}, {7999999, "7 MHz"}, {1000000, "1 MHz"}, {999999, "999 kHz"},
      {32768, "32 kHz"},   {1000, "1 kHz"},    {999, "999 Hz"},    {0, "0 Hz"}};
  // Values are truncated, not rounded: 7999999 is 7 MHz and 999999 is 999 kHz, because a unit is
  // used only once the value reaches one whole unit.
  for (const auto& [hz, text] : cases) EXPECT_EQ(Logger::FormatFrequency(hz), text) << hz;
}

TEST(Logger, WarningsAndErrorsGoToStandardError) {
  testing::internal::CaptureStderr();
  // Warning prints 'Warning' as the tag and then the source in brackets, while Error prints its
  // first argument as the tag followed by 'Error:'.
  Logger::Warning("Bootstrap", "no chip");
  Logger::Error("Fatal", "boom");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Warning] [Bootstrap] no chip\n[Fatal] Error: boom\n");
}

} // namespace

// Progress, results, verbose messages and warnings. Progress goes to standard
// output as styled markup on a terminal, or as one tagged plain line per event
// when standard output is redirected; warnings and errors go to standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tevko::common {

struct Logger {
  // The two process-wide switches, set by the driver before the first phase.
  static inline bool VerboseEnabled = false;
  static inline bool PlainOutput = false;

  static void PrintBanner(std::string_view version);
  static void PhaseStart(std::string_view name);
  static void PhaseEnd(std::string_view name, std::int64_t milliseconds);
  static void PrintTargetSummary(std::string_view chip, std::uint64_t frequency);
  static void BuildSuccess(std::string_view path);
  static void BuildFailed(std::string_view phaseName);
  static void Verbose(std::string_view component, std::string_view message);
  static void Warning(std::string_view component, std::string_view message);
  static void Error(std::string_view component, std::string_view message);

  // "16 MHz", "32 kHz", "999 Hz": whole units, remainder dropped.
  static std::string FormatFrequency(std::uint64_t frequency);
};

} // namespace tevko::common

/*
 * Formats progress, results and warnings, choosing for each event between a styled terminal form
 * and a tagged plain line by the PlainOutput switch. Styled text is built as markup and rendered
 * by ConsoleMarkup, with colour decided for standard output at each call, and outside text is
 * escaped first. Every message goes through WriteLine, which appends a newline and flushes.
 * Warnings and errors skip the markup and go to standard error in both forms.
 */
#include "common/Logger.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "common/ConsoleMarkup.h"
#include "common/NumberText.h"

namespace tevko::common {

namespace {

// Each line is flushed at once so that progress and diagnostics interleave in
// the order they happened when both streams go to the same place.
void WriteLine(std::FILE* stream, std::string_view text) {
  // Built as one string so that the text and its newline leave in a single write.
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void WriteMarkup(std::string_view markup) {
  WriteLine(stdout, ConsoleMarkup::Render(markup, ConsoleMarkup::ColourFor(STDOUT_FILENO)));
}

// Applied to every piece of outside text placed into a markup string.
std::string Esc(std::string_view text) { return ConsoleMarkup::Escape(text); }

} // namespace

std::string Logger::FormatFrequency(std::uint64_t frequency) {
  // Divides down and drops the remainder: 16000000 gives "16 MHz" and 1500 gives "1 kHz".
  if (frequency >= 1000000) return ToDecimal(frequency / 1000000) + " MHz";
  if (frequency >= 1000) return ToDecimal(frequency / 1000) + " kHz";
  return ToDecimal(frequency) + " Hz";
}

void Logger::PrintBanner(std::string_view version) {
  if (PlainOutput) return;
  std::string title = "[bold cyan]tevkoc[/] [dim]v" + Esc(version) + "[/]";
  WriteLine(stdout, ConsoleMarkup::Rule(title, ConsoleMarkup::TerminalWidth(STDOUT_FILENO),
                                        ConsoleMarkup::ColourFor(STDOUT_FILENO)));
}

void Logger::PhaseStart(std::string_view name) {
  // Plain output only; the terminal form shows a phase just once, when it ends.
  if (PlainOutput) WriteLine(stdout, "[PHASE_START] " + std::string(name));
}

void Logger::PhaseEnd(std::string_view name, std::int64_t milliseconds) {
  std::string ms = ToDecimal(milliseconds);
  if (PlainOutput) {
    WriteLine(stdout, "[PHASE_END] " + std::string(name) + " " + ms);
    return;
  }
  WriteMarkup("  [green]\u2713[/] [bold]" + Esc(name) + "[/] [dim]" + ms + "ms[/]");
}

void Logger::PrintTargetSummary(std::string_view chip, std::uint64_t frequency) {
  // An empty chip name is reported as "unknown" in both forms.
  std::string chipText = chip.empty() ? std::string("unknown") : std::string(chip);
  if (PlainOutput) {
    WriteLine(stdout, "[BUILD_INFO] chip=" + chipText + " freq=" + ToDecimal(frequency));
    return;
  }
  WriteMarkup("  [dim]Target:[/] [bold]" + Esc(chipText) + "[/] [dim]@[/] " +
              Esc(FormatFrequency(frequency)));
}

void Logger::BuildSuccess(std::string_view path) {
  if (PlainOutput) {
    WriteLine(stdout, "[BUILD_OK] " + std::string(path));
    return;
  }
  WriteLine(stdout, "");
  WriteMarkup("[bold green]Build successful[/] \u2192 [blue]" + Esc(path) + "[/]");
}

void Logger::BuildFailed(std::string_view phaseName) {
  if (PlainOutput) WriteLine(stdout, "[BUILD_FAIL] " + std::string(phaseName));
}

void Logger::Verbose(std::string_view component, std::string_view message) {
  // Dropped in both forms unless verbose mode is on.
  if (!VerboseEnabled) return;
  if (PlainOutput) {
    WriteLine(stdout, "[VERBOSE] [" + std::string(component) + "] " + std::string(message));
    return;
  }
  WriteMarkup("[dim][[" + Esc(component) + "]] " + Esc(message) + "[/]");
}

void Logger::Warning(std::string_view component, std::string_view message) {
  // Built by appending: GCC 12 misreports "literal" + std::string&& as an
  // overlapping copy (-Wrestrict) in optimised builds.
  std::string line = isatty(STDERR_FILENO) ? "\x1b[33m\u26a0\x1b[0m  [" : "[Warning] [";
  line.append(component).append("] ").append(message);
  WriteLine(stderr, line);
}

void Logger::Error(std::string_view component, std::string_view message) {
  std::string line = "[";
  line.append(component).append("] Error: ").append(message);
  WriteLine(stderr, line);
}

} // namespace tevko::common

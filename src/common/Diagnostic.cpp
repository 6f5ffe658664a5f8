#include "common/Diagnostic.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "common/MessageText.h"
#include "common/NumberText.h"

namespace tevko::common {

namespace {

constexpr std::string_view kHeaderOn = "\x1b[1;31m";
constexpr std::string_view kDimOn = "\x1b[2m";
constexpr std::string_view kCaretOn = "\x1b[31m";
constexpr std::string_view kOff = "\x1b[0m";

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void NeighbourLine(std::string& out, std::string_view source, long long number,
                   std::size_t width, bool colour) {
  if (number < 1 || number > 0x7fffffff) return;
  std::string_view text = Diagnostic::GetLine(source, static_cast<int>(number));
  if (text.empty()) return;
  if (colour) out += kDimOn;
  out += PadLeft(ToDecimal(number), width);
  out += " | ";
  out += MessageText::ExcerptLine(text);
  if (colour) out += kOff;
  out += '\n';
}

void Write(std::FILE* stream, const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

} // namespace

std::string_view Diagnostic::SeverityFor(std::string_view errorType) {
  if (errorType == "Warning") return "warning";
  if (errorType == "Info" || errorType == "Note") return "info";
  return "error";
}

std::string_view Diagnostic::GetLine(std::string_view source, int lineNumber) {
  if (lineNumber < 1) return {};
  std::size_t start = 0;
  for (int line = 1; line < lineNumber; ++line) {
    std::size_t newline = source.find('\n', start);
    if (newline == std::string_view::npos) return {};
    start = newline + 1;
  }
  std::size_t end = source.find('\n', start);
  if (end == std::string_view::npos) end = source.size();
  return source.substr(start, end - start);
}

std::string Diagnostic::Format(const CompilerError& error, std::string_view source,
                               std::string_view filePath, bool colour) {
  // An error about another module shows that module's path and lines.
  if (error.HasFile()) {
    filePath = error.FilePath();
    source = error.FileText();
  }
  int column = error.Column() < 1 ? 1 : error.Column();
  int line = error.Line();

  std::string out;
  if (colour) out += kHeaderOn;
  out += MessageText::Safe(filePath);
  out += ':';
  out += ToDecimal(line);
  out += ':';
  out += ToDecimal(column);
  out += ": ";
  out += SeverityFor(error.ErrorType());
  out += ": ";
  out += error.ErrorType();
  out += ": ";
  out += MessageText::Safe(error.what());
  if (colour) out += kOff;
  out += '\n';

  std::string_view text = GetLine(source, line);
  if (text.empty()) return out;

  std::string number = ToDecimal(line);
  std::size_t width = number.size();
  NeighbourLine(out, source, static_cast<long long>(line) - 1, width, colour);
  out += number;
  out += " | ";
  out += MessageText::ExcerptLine(text);
  out += '\n';

  // Positions come from the lexer and stay within the line; the caps only
  // keep a faulty position from producing gigabytes of blanks.
  constexpr int kMaxMark = 1 << 16;
  out += std::string(width + static_cast<std::size_t>(std::min(column, kMaxMark)) + 2, ' ');
  if (colour) out += kCaretOn;
  out += '^';
  int length = std::min(error.Length(), kMaxMark);
  for (int i = 1; i < length; ++i) out += '~';
  if (colour) out += kOff;
  out += '\n';

  NeighbourLine(out, source, static_cast<long long>(line) + 1, width, colour);
  return out;
}

void Diagnostic::Report(const CompilerError& error, std::string_view source,
                        std::string_view filePath) {
  Write(stderr, Format(error, source, filePath, isatty(STDERR_FILENO) != 0));
}

void Diagnostic::ReportInternal(std::string_view message, std::string_view filePath) {
  std::string line = MessageText::Safe(filePath);
  line += ":1:1: error: InternalCompilerError: ";
  line += MessageText::Safe(message);
  line += '\n';
  Write(stderr, line);
}

void Diagnostic::ReportFatal(std::string_view message) {
  std::string line = "Fatal Error: ";
  line += MessageText::Safe(message);
  line += '\n';
  Write(stderr, line);
}

void Diagnostic::ReportError(std::string_view message) {
  std::string line = "error: ";
  line += MessageText::Safe(message);
  line += '\n';
  Write(stderr, line);
}

} // namespace tevko::common

#include "common/Diagnostic.h"

#include <algorithm>
#include <cstdio>
#include <limits>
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

// The columns of a line an excerpt shows: a line of at most kExcerptColumns
// columns whole, a longer one only that many around the caret, so a
// diagnostic on a line of megabytes stays a few lines of text.
constexpr int kExcerptColumns = 120;
constexpr std::string_view kCut = "...";

struct ExcerptWindow {
  int First = 1;                             // first column shown
  int Count = std::numeric_limits<int>::max();  // columns shown from there
};

int ColumnsOf(std::string_view line) {
  int columns = 0;
  for (std::size_t at = 0; at < line.size() && columns <= kExcerptColumns;) {
    int width = 0;
    at += MessageText::CharacterAt(line, at, width);
    columns += width;
  }
  return columns;
}

ExcerptWindow WindowAround(std::string_view line, int column) {
  if (ColumnsOf(line) <= kExcerptColumns) return {};
  // Only now is the whole line counted: a short line never is.
  int total = 0;
  for (std::size_t at = 0; at < line.size();) {
    int width = 0;
    at += MessageText::CharacterAt(line, at, width);
    total += width;
  }
  const int caret = std::clamp(column, 1, total + 1);
  int first = std::max(1, caret - kExcerptColumns / 2);
  if (first > total - kExcerptColumns + 1) first = total - kExcerptColumns + 1;
  return {first, kExcerptColumns};
}

// The part of `line` inside the window, with "..." where text is cut off;
// any line of the excerpt is cut to the same columns so they stay aligned.
std::string Shown(std::string_view line, ExcerptWindow window) {
  if (window.Count == std::numeric_limits<int>::max()) return MessageText::ExcerptLine(line);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const long long last = static_cast<long long>(window.First) + window.Count;
  std::size_t begin = line.size();
  std::size_t end = line.size();
  long long column = 1;
  for (std::size_t at = 0; at < line.size();) {
    if (column >= window.First && begin == line.size()) begin = at;
    if (column >= last) {
      end = at;
      break;
    }
    int width = 0;
    at += MessageText::CharacterAt(line, at, width);
    column += width;
  }
  std::string out;
  if (begin > 0) out += kCut;
  out += MessageText::ExcerptLine(line.substr(begin, end - begin));
  if (end < line.size()) out += kCut;
  return out;
}

void NeighbourLine(std::string& out, std::string_view source, long long number,
                   std::size_t width, bool colour, ExcerptWindow window) {
  if (number < 1 || number > 0x7fffffff) return;
  std::string_view text = Diagnostic::GetLine(source, static_cast<int>(number));
  if (text.empty()) return;
  if (colour) out += kDimOn;
  out += PadLeft(ToDecimal(number), width);
  out += " | ";
  out += Shown(text, window);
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
  const ExcerptWindow window = WindowAround(text, column);
  NeighbourLine(out, source, static_cast<long long>(line) - 1, width, colour, window);
  out += number;
  out += " | ";
  out += Shown(text, window);
  out += '\n';

  // Positions come from the lexer and stay within the line; the caps only
  // keep a faulty position from producing gigabytes of blanks.
  constexpr int kMaxMark = 1 << 16;
  int markColumn = std::min(column, kMaxMark);
  int length = std::min(error.Length(), kMaxMark);
  if (window.Count != std::numeric_limits<int>::max()) {
    // Within the window, after its "..." when the line is cut on the left;
    // the mark ends where the shown text does.
    const int caret = std::min(column, window.First + window.Count) - window.First + 1;
    markColumn = caret + (window.First > 1 ? static_cast<int>(kCut.size()) : 0);
    length = std::min(length, window.Count - caret + 1);
  }
  out += std::string(width + static_cast<std::size_t>(markColumn) + 2, ' ');
  if (colour) out += kCaretOn;
  out += '^';
  for (int i = 1; i < length; ++i) out += '~';
  if (colour) out += kOff;
  out += '\n';

  NeighbourLine(out, source, static_cast<long long>(line) + 1, width, colour, window);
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

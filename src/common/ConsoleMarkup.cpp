/*
 * Renders bracket markup into terminal text. A single scan copies plain characters, turns doubled
 * brackets into single ones, and translates each tag into SGR codes. Those codes are kept on a
 * stack so a closing tag can reset and re-apply the outer styles. VisibleWidth and Rule measure
 * and lay out the rendered text; ColourFor and TerminalWidth query the terminal.
 */
#include "common/ConsoleMarkup.h"

#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace tevko::common {

namespace {

// SGR parameter for one style word, or empty for a word we do not know.
std::string_view SgrFor(std::string_view word) {
  if (word == "bold") return "1";
  if (word == "dim") return "2";
  if (word == "italic") return "3";
  if (word == "underline") return "4";
  if (word == "red") return "31";
  if (word == "green") return "32";
  if (word == "yellow") return "33";
  if (word == "blue") return "34";
  if (word == "magenta") return "35";
  if (word == "cyan") return "36";
  if (word == "white") return "37";
  return {};
}

// Joins the known words of a tag with ";": "bold red" gives "1;31", "bold bogus" gives "1", and a
// tag of only unknown words gives an empty string.
std::string SgrForTag(std::string_view tag) {
  std::string codes;
  std::size_t pos = 0;
  while (pos < tag.size()) {
    while (pos < tag.size() && tag[pos] == ' ') ++pos;
    std::size_t end = tag.find(' ', pos);
    if (end == std::string_view::npos) end = tag.size();
    std::string_view sgr = SgrFor(tag.substr(pos, end - pos));
    if (!sgr.empty()) {
      if (!codes.empty()) codes += ';';
      codes += sgr;
    }
    pos = end;
  }
  return codes;
}

// Re-emits the whole stack after a reset, so closing an inner style leaves
// the outer ones in force.
void ApplyStack(std::string& out, const std::vector<std::string>& stack) {
  // Reset first, then re-apply each open style in order; entries from tags with no known word are
  // skipped.
  out += "\x1b[0m";
  for (const std::string& codes : stack)
    if (!codes.empty()) out += "\x1b[" + codes + "m";
}

} // namespace

std::string ConsoleMarkup::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // "a[b]" becomes "a[[b]]", which Render turns back into "a[b]".
    if (c == '[' || c == ']') out += c;
  }
  return out;
}

std::string ConsoleMarkup::Render(std::string_view markup, bool colour) {
  std::string out;
  std::vector<std::string> stack;
  bool styled = false;
  std::size_t i = 0;
  while (i < markup.size()) {
    char c = markup[i];
    // Doubled brackets are checked before tags, so "[[bold]]" prints "[bold]" literally.
    if (c == '[' && i + 1 < markup.size() && markup[i + 1] == '[') {
      out += '[';
      i += 2;
      continue;
    }
    if (c == ']' && i + 1 < markup.size() && markup[i + 1] == ']') {
      out += ']';
      i += 2;
      continue;
    }
    if (c == '[') {
      std::size_t close = markup.find(']', i + 1);
      // An unclosed "[" ends the scan: the rest of the markup is copied verbatim.
      if (close == std::string_view::npos) {
        out += markup.substr(i);
        break;
      }
      std::string_view tag = markup.substr(i + 1, close - i - 1);
      if (tag == "/") {
        // A "[/]" with nothing open is ignored rather than popping an empty stack.
        if (!stack.empty()) stack.pop_back();
        // No escape codes at all are written until some style has actually been applied, so markup
        // with only unknown words renders as plain text.
        if (colour && styled) ApplyStack(out, stack);
      } else {
        std::string codes = SgrForTag(tag);
        if (colour && !codes.empty()) {
          out += "\x1b[" + codes + "m";
          styled = true;
        }
        // Pushed even when empty, so each opening tag pairs with exactly one "[/]".
        stack.push_back(std::move(codes));
      }
      i = close + 1;
      continue;
    }
    out += c;
    ++i;
  }
  // A final reset only when styles were emitted and some tag was left open.
  if (colour && styled && !stack.empty()) out += "\x1b[0m";
  return out;
}

std::size_t ConsoleMarkup::VisibleWidth(std::string_view rendered) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rendered[i]);
    // After ESC and "[", parameter bytes are skipped up to the final byte in 0x40..0x7e; the
    // loop's ++i then steps past that final byte.
    if (c == 0x1b) {
      // Skip a CSI sequence up to its final byte.
      ++i;
      if (i < rendered.size() && rendered[i] == '[') {
        ++i;
        while (i < rendered.size() && !(rendered[i] >= 0x40 && rendered[i] <= 0x7e)) ++i;
      }
      continue;
    }
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so the three-byte line
    // character counts as one column.
    if ((c & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string ConsoleMarkup::Rule(std::string_view titleMarkup, std::size_t width, bool colour) {
  static constexpr std::string_view kLine = "\xe2\x94\x80"; // U+2500
  std::string title = Render(titleMarkup, colour);
  std::size_t titleWidth = VisibleWidth(title);
  std::string out;
  // Two line characters, the title between blanks, then the line to the edge.
  std::size_t used = 2 + 1 + titleWidth + 1;
  // For width 80 and a title "Errors", used is 10 and the loop adds 70 line characters, 80 in all.
  // With no title, the whole width is line. A title too wide gets two line characters and a blank
  // before it and nothing after, so the result is wider than width.
  if (titleWidth == 0 || used > width) {
    for (std::size_t i = 0; i < width; ++i) out += kLine;
    if (titleWidth != 0) out = std::string(kLine) + std::string(kLine) + " " + title;
    return out;
  }
  out += kLine;
  out += kLine;
  out += ' ';
  out += title;
  out += ' ';
  for (std::size_t i = used; i < width; ++i) out += kLine;
  return out;
}

bool ConsoleMarkup::ColourFor(int fd) {
  if (!isatty(fd)) return false;
  const char* term = std::getenv("TERM");
  // Only TERM=dumb turns colour off; a terminal with TERM unset still gets colour.
  return !(term && std::string_view(term) == "dumb");
}

std::size_t ConsoleMarkup::TerminalWidth(int fd) {
  winsize size{};
  // A failed ioctl or a reported width of zero columns both fall back to 80.
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

} // namespace tevko::common

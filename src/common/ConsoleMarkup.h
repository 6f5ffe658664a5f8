// A small renderer for the logger's console markup: "[bold cyan]text[/]"
// opens and closes styles, "[[" and "]]" print single brackets. Styles become
// ANSI escape sequences when colour is on and vanish otherwise.
#pragma once

#include <string>
#include <string_view>

namespace tevko::common {

struct ConsoleMarkup {
  // Doubles every bracket so that the text prints literally inside markup.
  static std::string Escape(std::string_view text);

  // Renders markup to terminal text. Unknown style words are ignored; a "["
  // without a closing "]" prints as itself.
  static std::string Render(std::string_view markup, bool colour);

  // Number of characters (code points) the rendered text shows, ignoring
  // escape sequences.
  static std::size_t VisibleWidth(std::string_view rendered);

  // A horizontal rule of the given width with the title markup left-aligned:
  // "── title ─────…".
  static std::string Rule(std::string_view titleMarkup, std::size_t width, bool colour);

  // Whether a stream (by file descriptor) should get colour: a terminal that
  // is not declared dumb.
  static bool ColourFor(int fd);

  // Width of the terminal on fd, or 80 when it is not a terminal.
  static std::size_t TerminalWidth(int fd);
};

} // namespace tevko::common

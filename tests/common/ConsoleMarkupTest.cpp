/*
 * Tests the bracket markup renderer. Escaped text must render back to itself, styles vanish
 * without colour, and with colour they become ANSI escapes that nest. Rule pads a titled line to a
 * visible width, and TerminalWidth falls back when no terminal is given.
 */
#include <gtest/gtest.h>

#include "common/ConsoleMarkup.h"

using tevko::common::ConsoleMarkup;

namespace {

TEST(ConsoleMarkup, EscapedTextPrintsLiterally) {
  for (const char* text : {"a[b]c", "[[", "]]", "[/]", "[bold]x", "plain", ""}) {
    std::string escaped = ConsoleMarkup::Escape(text);
    EXPECT_EQ(ConsoleMarkup::Render(escaped, false), text);
    EXPECT_EQ(ConsoleMarkup::Render(escaped, true), text) << "no style may open from escaped text";
  }
}

TEST(ConsoleMarkup, StylesWithoutColourVanish) {
  EXPECT_EQ(ConsoleMarkup::Render("[bold cyan]tevkoc[/] [dim]v1[/]", false), "tevkoc v1");
  // [[ and ]] render as literal brackets, and an unmatched [ stays as written.
  EXPECT_EQ(ConsoleMarkup::Render("[dim][[x]] y[/]", false), "[x] y");
  EXPECT_EQ(ConsoleMarkup::Render("open [ end", false), "open [ end");
}

TEST(ConsoleMarkup, StylesBecomeEscapesAndNest) {
  EXPECT_EQ(ConsoleMarkup::Render("[bold green]ok[/]", true), "\x1b[1;32mok\x1b[0m");
  // Closing the inner style restores the outer one.
  EXPECT_EQ(ConsoleMarkup::Render("[bold]a[blue]b[/]c[/]", true),
            "\x1b[1ma\x1b[34mb\x1b[0m\x1b[1mc\x1b[0m");
  // An unclosed style is reset at the end of the line.
  EXPECT_EQ(ConsoleMarkup::Render("[dim]x", true), "\x1b[2mx\x1b[0m");
}

TEST(ConsoleMarkup, RuleSpansTheWidthWithTheTitleLeft) {
  std::string rule = ConsoleMarkup::Rule("[bold]T[[1]][/]", 12, false);
  // Width 12 is made of two dashes, a space, T[1] (four visible columns), a space, then four
  // dashes.
  EXPECT_EQ(rule, "── T[1] ────");
  EXPECT_EQ(ConsoleMarkup::VisibleWidth(rule), 12u);
  EXPECT_EQ(ConsoleMarkup::VisibleWidth(ConsoleMarkup::Rule("[bold]title[/]", 40, true)), 40u);
  EXPECT_EQ(ConsoleMarkup::Rule("", 3, false), "───");
}

TEST(ConsoleMarkup, WidthFallsBackWhenNotATerminal) {
  EXPECT_EQ(ConsoleMarkup::TerminalWidth(-1), 80u);
}

} // namespace

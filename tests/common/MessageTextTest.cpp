/*
 * Tests MessageText's three ways of making text fit to show in a diagnostic. Character and Echo
 * show control and format characters as U+ codes. Safe does the same for headers but keeps line
 * breaks and tabs and never cuts the text. ExcerptLine keeps one column per character by printing
 * a visible symbol in place of each control character.
 */
#include "common/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace tevko::common {
namespace {

using namespace std::string_literals;

TEST(MessageTextTest, CharactersThatAreNotPrintableShowAsTheirCodes) {
  EXPECT_EQ(MessageText::Character(U'$'), "'$'");
  // A printable non-ASCII letter is quoted as its UTF-8 bytes, while C0, DEL, C1, direction and
  // separator characters become codes.
  EXPECT_EQ(MessageText::Character(U'\u00E9'), "'\xC3\xA9'");
  EXPECT_EQ(MessageText::Character(0), "U+0000");
  EXPECT_EQ(MessageText::Character(0x1B), "U+001B");
  EXPECT_EQ(MessageText::Character(0x7F), "U+007F");
  EXPECT_EQ(MessageText::Character(0x85), "U+0085");
  EXPECT_EQ(MessageText::Character(0x202E), "U+202E");
  EXPECT_EQ(MessageText::Character(0x2028), "U+2028");
}

TEST(MessageTextTest, EchoedTextIsSafeAndAtMostEightyCharacters) {
  EXPECT_EQ(MessageText::Echo("plain"), "plain");
  // Echo turns a tab into a code too, unlike Safe, and ESC becomes U+001B, which leaves '[2J' as
  // plain letters.
  EXPECT_EQ(MessageText::Echo("a\0b\x1b[2J\tc"s), "aU+0000bU+001B[2JU+0009c");
  EXPECT_EQ(MessageText::Echo(std::string(80, 'x')), std::string(80, 'x'));
  EXPECT_EQ(MessageText::Echo(std::string(81, 'x')), std::string(80, 'x') + "...");
  // Characters, not bytes: 81 two-byte letters are cut after the 80th.
  std::string letters;
  for (int i = 0; i < 81; ++i) letters += "\xC3\xA9";
  EXPECT_EQ(MessageText::Echo(letters), letters.substr(0, 160) + "...");
  EXPECT_EQ(MessageText::Echo("bad\xFF"), "bad\xEF\xBF\xBD") << "a malformed byte reads as U+FFFD";
}

TEST(MessageTextTest, HeadersKeepLineBreaksAndTabsOnly) {
  EXPECT_EQ(MessageText::Safe("two\nlines\tand\0nul\x07"s), "two\nlines\tandU+0000nulU+0007");
  EXPECT_EQ(MessageText::Safe(std::string(200, 'y')), std::string(200, 'y')) << "never cut";
}

TEST(MessageTextTest, ExcerptLinesKeepTheirWidth) {
  // A carriage return at the end of the line is dropped, but one in the middle of the line is
  // shown as a symbol.
  EXPECT_EQ(MessageText::ExcerptLine("x = 1\r"), "x = 1");
  EXPECT_EQ(MessageText::ExcerptLine("\tx\0y\x1b\x7F"s),
            "\tx\xE2\x90\x80y\xE2\x90\x9B\xE2\x90\xA1");  // the U+2400 pictures
  // A C1 control has no symbol of its own, so U+0085 becomes U+FFFD, which still takes one column.
  EXPECT_EQ(MessageText::ExcerptLine("a\xC2\x85" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(MessageText::ExcerptLine("a\rb"), "a\xE2\x90\x8D" "b");
}

} // namespace
} // namespace tevko::common

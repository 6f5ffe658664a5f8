#include <gtest/gtest.h>

#include "common/CompilerError.h"
#include "common/Diagnostic.h"

using tevko::common::CompilerError;
using tevko::common::Diagnostic;

namespace {

std::string Plain(const CompilerError& e, std::string_view source, std::string_view path = "m.py") {
  return Diagnostic::Format(e, source, path, false);
}

// "line1\nline2\n...": every line holds its own number.
std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line" + std::to_string(i) + "\n";
  return text;
}

TEST(Diagnostic, SeverityWords) {
  EXPECT_EQ(Diagnostic::SeverityFor("Warning"), "warning");
  EXPECT_EQ(Diagnostic::SeverityFor("Info"), "info");
  EXPECT_EQ(Diagnostic::SeverityFor("Note"), "info");
  for (const char* word : {"warning", "SyntaxError", "ImportError", "CompileError", ""})
    EXPECT_EQ(Diagnostic::SeverityFor(word), "error") << word;
}

TEST(Diagnostic, GetLineCountsOnlyNewlines) {
  const std::string source = "a\r\nb\n\nc\rd";
  const std::pair<int, std::string> cases[] = {
      {0, ""}, {-1, ""}, {1, "a\r"}, {2, "b"}, {3, ""}, {4, "c\rd"}, {5, ""}};
  for (const auto& [n, expected] : cases) EXPECT_EQ(Diagnostic::GetLine(source, n), expected) << n;
  EXPECT_EQ(Diagnostic::GetLine("x\n", 2), "");
  EXPECT_EQ(Diagnostic::GetLine("", 1), "");
}

TEST(Diagnostic, ExcerptWithNeighboursAndCaret) {
  tevko::common::SyntaxError e("bad thing", 12, 5, 3);
  EXPECT_EQ(Plain(e, Numbered(20)),
            "m.py:12:5: error: SyntaxError: bad thing\n"
            "11 | line11\n"
            "12 | line12\n"
            "         ^~~\n"
            "13 | line13\n");
}

TEST(Diagnostic, NumbersAlignToTheErrorLine) {
  tevko::common::ValueError ten("v", 10, 1, 1);
  EXPECT_EQ(Plain(ten, Numbered(11)),
            "m.py:10:1: error: ValueError: v\n"
            " 9 | line9\n"
            "10 | line10\n"
            "     ^\n"
            "11 | line11\n");
  tevko::common::ValueError ninetyNine("v", 99, 2, 2);
  EXPECT_EQ(Plain(ninetyNine, Numbered(100)),
            "m.py:99:2: error: ValueError: v\n"
            "98 | line98\n"
            "99 | line99\n"
            "      ^~\n"
            "100 | line100\n");
}

TEST(Diagnostic, EdgesAndEmptyNeighboursAreSkipped) {
  tevko::common::NameError first("n", 1, 1, 1);
  EXPECT_EQ(Plain(first, "only\n"), "m.py:1:1: error: NameError: n\n1 | only\n    ^\n");
  tevko::common::NameError middle("n", 2, 1, 1);
  EXPECT_EQ(Plain(middle, "\nmid\n\n"), "m.py:2:1: error: NameError: n\n2 | mid\n    ^\n");
}

TEST(Diagnostic, NoExcerptWithoutALine) {
  CompilerError e("ImportError", "no module", 0, 0, 1);
  EXPECT_EQ(Plain(e, "x = 1\n"), "m.py:0:1: error: ImportError: no module\n");
  CompilerError beyond("SemanticError", "s", 9, 1, 1);
  EXPECT_EQ(Plain(beyond, "x = 1\n"), "m.py:9:1: error: SemanticError: s\n");
  CompilerError emptyLine("SemanticError", "s", 2, 1, 1);
  EXPECT_EQ(Plain(emptyLine, "x\n\ny\n"), "m.py:2:1: error: SemanticError: s\n");
}

TEST(Diagnostic, ColumnAndLengthBelowRangeGiveASingleCaret) {
  const std::string expected = "m.py:1:1: error: E: m\n1 | abc\n    ^\n";
  for (int column : {0, 1, -5})
    for (int length : {0, 1, -3}) {
      CompilerError e("E", "m", 1, column, length);
      EXPECT_EQ(Plain(e, "abc"), expected) << column << " " << length;
    }
}

TEST(Diagnostic, ColourOnlyWhenAsked) {
  CompilerError e("LexicalError", "m", 2, 2, 2);
  std::string coloured = Diagnostic::Format(e, "a\nbcd\ne\n", "f.py", true);
  EXPECT_EQ(coloured,
            "\x1b[1;31mf.py:2:2: error: LexicalError: m\x1b[0m\n"
            "\x1b[2m1 | a\x1b[0m\n"
            "2 | bcd\n"
            "     \x1b[31m^~\x1b[0m\n"
            "\x1b[2m3 | e\x1b[0m\n");
  EXPECT_EQ(Diagnostic::Format(e, "a\nbcd\ne\n", "f.py", false).find('\x1b'), std::string::npos);
}

// An error about an imported module names that module and shows its lines,
// never the entry file's line of the same number.
TEST(Diagnostic, ErrorCarryingItsFileShowsThatFile) {
  CompilerError e("ImportError", "bad import", 2, 1, 6);
  e.InFile("lib/util.py", "x = 1\nimport nothing\n");
  EXPECT_EQ(Plain(e, "entry line one\nentry line two\n", "main.py"),
            "lib/util.py:2:1: error: ImportError: bad import\n"
            "1 | x = 1\n"
            "2 | import nothing\n"
            "    ^~~~~~\n");
  // The innermost file wins when an outer handler attaches another.
  e.InFile("other.py", "zzz\nzzz\n");
  EXPECT_EQ(e.FilePath(), "lib/util.py");

  CompilerError noLine("ImportError", "gone", 5, 1, 1);
  noLine.InFile("lib/short.py", "one line\n");
  EXPECT_EQ(Plain(noLine, Numbered(9), "main.py"), "lib/short.py:5:1: error: ImportError: gone\n");
}

// A long line shows 120 columns around the caret, "..." where it is cut; the
// neighbouring lines are cut to the same columns so the excerpt stays aligned.
TEST(Diagnostic, LongLinesAreCutAroundTheCaret) {
  // Columns 1..500, each character the last digit of its column.
  std::string line;
  for (int c = 1; c <= 500; ++c) line += static_cast<char>('0' + c % 10);
  const auto columns = [&](int first, int count) { return line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(count)); };
  struct Case {
    int column;
    int length;
    std::string shown;
    std::string mark;
  };
  const Case cases[] = {
      // Middle: 60 columns before the caret, "..." on both sides.
      {250, 3, "..." + columns(190, 120) + "...", std::string(3 + 61, ' ') + "^~~"},
      // Start: nothing cut on the left.
      {1, 1, columns(1, 120) + "...", std::string(1, ' ') + "^"},
      {30, 1, columns(1, 120) + "...", std::string(30, ' ') + "^"},
      // End, and one past it: nothing cut on the right.
      {500, 1, "..." + columns(381, 120), std::string(3 + 120, ' ') + "^"},
      {501, 1, "..." + columns(381, 120), std::string(3 + 121, ' ') + "^"},
      // A position beyond the line marks its end; a mark ends with the window.
      {9999, 1, "..." + columns(381, 120), std::string(3 + 121, ' ') + "^"},
      {400, 500, "..." + columns(340, 120) + "...", std::string(3 + 61, ' ') + "^" + std::string(59, '~')},
  };
  for (const Case& c : cases) {
    CompilerError e("E", "m", 1, c.column, c.length);
    EXPECT_EQ(Plain(e, line), "m.py:1:" + std::to_string(c.column) + ": error: E: m\n1 | " + c.shown + "\n   " + c.mark + "\n")
        << c.column;
  }

  // 120 columns are shown whole, 121 are cut.
  CompilerError e("E", "m", 1, 5, 1);
  EXPECT_EQ(Plain(e, line.substr(0, 120)), "m.py:1:5: error: E: m\n1 | " + columns(1, 120) + "\n        ^\n");
  EXPECT_EQ(Plain(e, line.substr(0, 121)), "m.py:1:5: error: E: m\n1 | " + columns(1, 120) + "...\n        ^\n");

  // Neighbours: a long one cut like the error line, a short one reduced to "...".
  CompilerError second("E", "m", 2, 250, 1);
  EXPECT_EQ(Plain(second, line + "\n" + line + "\nshort\n"),
            "m.py:2:250: error: E: m\n"
            "1 | ..." + columns(190, 120) + "...\n"
            "2 | ..." + columns(190, 120) + "...\n"
            "   " + std::string(3 + 61, ' ') + "^\n"
            "3 | ...\n");
}

// The cut falls between characters, and a column is a UTF-16 code unit: a
// character beyond the Basic Multilingual Plane takes two.
TEST(Diagnostic, LongLinesAreCutBetweenCharacters) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "\xC3\xA9";  // U+00E9, one column each
  CompilerError e("E", "m", 1, 150, 1);
  std::string expected = "...";
  for (int i = 0; i < 120; ++i) expected += "\xC3\xA9";
  expected += "...";
  EXPECT_EQ(Plain(e, line), "m.py:1:150: error: E: m\n1 | " + expected + "\n   " + std::string(3 + 61, ' ') + "^\n");

  std::string astral;
  for (int i = 0; i < 100; ++i) astral += "\xF0\x9F\x98\x80";  // U+1F600, two columns each
  CompilerError start("E", "m", 1, 1, 1);
  expected.clear();
  for (int i = 0; i < 60; ++i) expected += "\xF0\x9F\x98\x80";
  EXPECT_EQ(Plain(start, astral), "m.py:1:1: error: E: m\n1 | " + expected + "...\n    ^\n");
}

TEST(Diagnostic, InternalErrorLine) {
  testing::internal::CaptureStderr();
  Diagnostic::ReportInternal("oops [x]", "dir/m.py");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "dir/m.py:1:1: error: InternalCompilerError: oops [x]\n");
}

} // namespace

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

TEST(Diagnostic, InternalErrorLine) {
  testing::internal::CaptureStderr();
  Diagnostic::ReportInternal("oops [x]", "dir/m.py");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "dir/m.py:1:1: error: InternalCompilerError: oops [x]\n");
}

} // namespace

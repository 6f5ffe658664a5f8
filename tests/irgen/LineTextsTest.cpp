#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/LineTable.h"
#include "irgen/LineTexts.h"

using tevko::common::LineTable;
using tevko::irgen::LineTexts;

namespace {

// Every marker shows exactly its own line, whatever was met before: lines
// of one text share one copy, and thousands of different lines (which must
// meet in the table of recent texts) never show one another's text. Asked
// again in a second pass, in another order and from a second file whose
// lines repeat the first's, every text is still right.
TEST(LineTextsTest, EveryLineShowsItsOwnTextAndEqualLinesShareOne) {
  std::string source;
  std::vector<std::string> expected;
  for (int i = 0; i < 6000; ++i) {
    std::string line = i % 3 == 0 ? "        return total" : "    x" + std::to_string(i) + " = " + std::to_string(i % 7);
    if (i % 500 == 1) line.clear();
    expected.push_back(line);
    source += line;
    source += i % 2 == 0 ? "\n" : "\r\n";
  }
  const LineTable lines(source);
  const std::string other = "        return total\nelse:\n";
  const LineTable otherLines(other);
  ASSERT_EQ(lines.size(), expected.size());

  LineTexts texts;
  std::vector<tevko::ir::SharedText> first;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    first.push_back(texts.Line(lines, i));
    EXPECT_EQ(first.back().View(), expected[i]) << i;
  }
  EXPECT_EQ(first[0].data(), first[3].data());
  EXPECT_EQ(first[3].data(), first[5997].data());

  EXPECT_EQ(texts.Line(otherLines, 0).View(), "        return total");
  EXPECT_EQ(texts.Line(otherLines, 1).View(), "else:");
  for (std::size_t i = lines.size(); i-- > 0;) {
    EXPECT_EQ(texts.Line(lines, i).View(), expected[i]) << i;
    EXPECT_EQ(first[i].View(), expected[i]) << i;
  }
}

} // namespace

#include "common/LineTable.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/Utils.h"

namespace tevko::common {
namespace {

TEST(LineTableTest, LinesEndAtEveryLineBreakKindAndPointIntoTheText) {
  const char* cases[] = {
      "",           "\n",         "a",         "a\n",       "a\r\nb\rc\nd", "a\n\nb\n\n",
      "a\r\r\n",    "\r\n\r\n",   "\r",        "\r\r",      "x\ry\r",       "no break at the end",
      "\n\nY\r",    "a\r\n\nb",   "\r\n",      "tail\r\nz",
  };
  for (const char* c : cases) {
    const std::string text = c;
    const LineTable table(text);
    // The same lines the compiler's other line splitter finds.
    EXPECT_EQ(table.Views(), Utils::SplitLineViews(text)) << text;
    ASSERT_EQ(table.size(), Utils::SplitLineViews(text).size()) << text;
    EXPECT_EQ(table.empty(), table.size() == 0);
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_GE(table[i].data(), text.data()) << text;
      EXPECT_LE(table[i].data() + table[i].size(), text.data() + text.size()) << text;
    }
  }
}

TEST(LineTableTest, LongTextsSplitLikeShortOnes) {
  // Texts long enough to be scanned in blocks: breaks on and across block
  // edges, runs of breaks, a carriage return only far into the text, and
  // more line feeds than one block-wide count holds before it is summed.
  std::vector<std::string> texts;
  for (std::size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u, 100u}) {
    for (std::size_t step : {1u, 2u, 3u, 7u, 16u, 17u}) {
      std::string text(length, 'x');
      for (std::size_t i = step - 1; i < length; i += step) text[i] = '\n';
      texts.push_back(text);
      text.back() = 'y';
      texts.push_back(text);
      text[length - 2] = '\r';
      texts.push_back(text);
    }
  }
  texts.push_back(std::string(5000, '\n'));
  texts.push_back(std::string(4097, '\n') + "z");
  std::string mixed;
  for (int i = 0; i < 600; ++i) mixed += i % 50 == 49 ? "line\r\n" : "a line\n";
  texts.push_back(mixed);
  for (const std::string& text : texts) {
    const LineTable table(text);
    EXPECT_EQ(table.Views(), Utils::SplitLineViews(text)) << text;
  }
}

TEST(LineTableTest, AnEmptyTableHasNoLines) {
  const LineTable table;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(table.Views().empty());
}

} // namespace
} // namespace tevko::common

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

TEST(LineTableTest, AnEmptyTableHasNoLines) {
  const LineTable table;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(table.Views().empty());
}

} // namespace
} // namespace tevko::common

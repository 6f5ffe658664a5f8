/*
 * Checks how AsmGlobalRefs decides that inline assembly text refers to a global, and which {name}
 * placeholders it collects. A placeholder matches a global that equals it or ends with an
 * underscore followed by it. A name written out in the text matches too, with a global's dots
 * spelled as underscores.
 */
#include "ir/AsmGlobalRefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevko::ir {
namespace {

TEST(AsmGlobalRefsTest, PlaceholdersAndWrittenNames) {
  struct Case { const char* code; const char* global; bool refers; };
  const Case cases[] = {
      {"lds r24, {count}", "count", true},
      {"lds r24, {count}", "uart_count", true},
      {"lds r24, {count}", "counter", false},
      {"lds r24, {count}", "uartcount", false},
      {"lds r24, counter", "counter", true},      // written out in the text
      {"lds r24, uart_buf", "uart.buf", true},    // "." spelled as "_"
      {"lds r24, {9x}", "m_9x", false},           // not a placeholder
      {"lds r24, { count }", "count", true},      // the bare name still occurs in the text
      {"lds r24, {a.b}", "m_b", false},
      {"", "x", false},
      {"{_tmp1}", "m__tmp1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(AsmGlobalRefs(c.code).RefersTo(c.global), c.refers) << c.code << " / " << c.global;
}

TEST(AsmGlobalRefsTest, CollectsEveryPlaceholder) {
  // A trailing unclosed brace yields nothing, and doubled braces still give the inner name once.
  EXPECT_EQ(AsmGlobalRefs("{a} {b_1}{c} {") .Placeholders(), (std::vector<std::string>{"a", "b_1", "c"}));
  EXPECT_EQ(AsmGlobalRefs("{{x}}").Placeholders(), (std::vector<std::string>{"x"}));
}

} // namespace
} // namespace tevko::ir

#include "irgen/CopiedText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tevko::irgen {
namespace {

// A numbered name's copy is written from its stem and number, apart from the
// table's own spelling: the two must agree at every digit count, up to the
// largest number a numbered name holds.
TEST(CopiedTextTest, NumberedNamesReadAsTheirText) {
  ir::SymbolTable table;
  const std::uint32_t temporaries = table.Stem("tmp_");
  const std::uint32_t labels = table.Stem("L");
  for (const std::uint32_t number : {0u, 9u, 10u, 255u, 256u, 99999u, 100000u, (1u << 27) - 1}) {
    const std::string expected = std::to_string(number);
    EXPECT_EQ(CopiedText(table.Numbered(temporaries, number)), "tmp_" + expected);
    EXPECT_EQ(CopiedText(table.Numbered(labels, number)), "L" + expected);
    EXPECT_EQ(NameView(table.Numbered(temporaries, number)).View(), "tmp_" + expected);
    // Asked afterwards, the table spells the same text.
    EXPECT_EQ(CopiedText(table.Numbered(temporaries, number)), table.Numbered(temporaries, number).Text());
  }
}

TEST(CopiedTextTest, NamesWithTextAndTheEmptyHandleReadAsTheirText) {
  ir::SymbolTable table;
  EXPECT_EQ(CopiedText(table.Intern("main.counter")), "main.counter");
  // A name that only looks numbered has text of its own.
  EXPECT_EQ(CopiedText(table.Intern("tmp_12")), "tmp_12");
  EXPECT_EQ(CopiedText(ir::Symbol()), "");
  const ir::Symbol kept = table.Intern("main.counter");
  EXPECT_EQ(NameView(kept).View().data(), kept.Text().data()); // a view of the table's text, not a copy
  EXPECT_EQ(NameView(ir::Symbol()).View(), "");
}

} // namespace
} // namespace tevko::irgen

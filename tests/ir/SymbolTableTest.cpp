#include "ir/SymbolTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace tevko::ir {
namespace {

TEST(SymbolTableTest, OneEntryPerTextWithDenseIdsInOrderOfFirstUse) {
  SymbolTable table;
  const Symbol a = table.Intern("tmp_0");
  const Symbol b = table.Intern("L_0");
  const Symbol again = table.Intern(std::string("tmp_0"));
  const Symbol c = table.Intern("");

  EXPECT_EQ(a.Id(), 0u);
  EXPECT_EQ(b.Id(), 1u);
  EXPECT_EQ(c.Id(), 2u);
  EXPECT_EQ(again.Id(), a.Id());
  EXPECT_EQ(again.Text().data(), a.Text().data()); // the same entry, not an equal copy
  EXPECT_EQ(table.Size(), 3u);

  EXPECT_TRUE(a == again);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == "tmp_0" && a == std::string("tmp_0") && a == std::string_view("tmp_0"));
  EXPECT_FALSE(a == "tmp_");

  EXPECT_EQ(table.Find("L_0").Id(), 1u);
  EXPECT_FALSE(table.Find("L_1").IsSet());
  EXPECT_EQ(table.Size(), 3u); // Find does not intern
}

// A symbol reads as a view of text the table keeps; a string is only ever
// made on purpose, so none is made behind a reference or a view to dangle.
static_assert(std::is_convertible_v<tevko::ir::Symbol, std::string_view>);
static_assert(!std::is_convertible_v<tevko::ir::Symbol, std::string>);
static_assert(!std::is_convertible_v<tevko::ir::Symbol, const std::string&>);

TEST(SymbolTableTest, HashesAndPrintsAsTheText) {
  SymbolTable one;
  SymbolTable two;
  two.Intern("padding");
  for (const char* text : {"", "x", "main.counter", "tmp_12345"}) {
    const Symbol s = one.Intern(text);
    // The hash depends on the text alone, not on the table or the id.
    EXPECT_EQ(s.Hash(), two.Intern(text).Hash()) << text;
    EXPECT_EQ(std::hash<Symbol>{}(s), s.Hash()) << text;
    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), text);
  }
  EXPECT_NE(one.Intern("tmp_1").Hash(), one.Intern("tmp_2").Hash());
}

TEST(SymbolTableTest, SymbolsOfDifferentTablesCompareByText) {
  SymbolTable one;
  SymbolTable two;
  two.Intern("padding"); // so the same text gets different ids
  const Symbol x1 = one.Intern("x");
  const Symbol x2 = two.Intern("x");
  const Symbol y2 = two.Intern("y");
  EXPECT_NE(x1.Id(), x2.Id());
  EXPECT_TRUE(x1 == x2);
  EXPECT_FALSE(x1 == y2);
  std::unordered_set<Symbol> set{x1};
  EXPECT_EQ(set.count(x2), 1u);
  EXPECT_EQ(set.count(y2), 0u);

  // The empty handle reads as the empty text, in any table.
  const Symbol none;
  EXPECT_FALSE(none.IsSet());
  EXPECT_EQ(none.Text(), "");
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none == one.Intern(""));
  EXPECT_FALSE(none == x1);
  EXPECT_EQ(none.Hash(), one.Intern("").Hash());
}

// Texts are compared a word at a time where they are short: texts of every
// length that differ in one byte, wherever it is, are different names.
TEST(SymbolTableTest, TextsDifferingInAnyOneByteAreDifferentNames) {
  SymbolTable table;
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 24; ++length) {
    const std::string base(length, 'n');
    texts.push_back(base);
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = base;
      other[at] = 'N';
      texts.push_back(other);
    }
  }
  for (const std::string& text : texts) table.Intern(text);
  ASSERT_EQ(table.Size(), texts.size());
  for (std::uint32_t id = 0; id < texts.size(); ++id) {
    EXPECT_EQ(table.Intern(texts[id]).Id(), id) << texts[id];
    EXPECT_EQ(table.Find(texts[id]).Id(), id) << texts[id];
    EXPECT_EQ(table.Find(texts[id]).Text(), texts[id]);
  }
  EXPECT_EQ(table.Size(), texts.size());
}

TEST(SymbolTableTest, EntriesStayPutWhileTheTableGrows) {
  auto table = std::make_shared<SymbolTable>();
  SymbolTable other;
  const Symbol first = table->Intern("first");
  const char* text = first.Text().data();
  std::vector<Symbol> many;
  for (int i = 0; i < 100000; ++i) many.push_back(table->Intern("name_" + std::to_string(i)));
  EXPECT_EQ(first.Text().data(), text);
  EXPECT_EQ(first.Text(), "first");
  EXPECT_EQ(table->Intern("first").Id(), 0u);
  // Entries are spread over many chunks, each of which knows its table.
  for (int i = 0; i < 5000; ++i) other.Intern("other_" + std::to_string(i));
  for (std::uint32_t i = 0; i < many.size(); i += 9973) {
    EXPECT_EQ(many[i].Table(), table.get());
    EXPECT_EQ(other.Find("other_" + std::to_string(i % 5000)).Table(), &other);
    EXPECT_FALSE(many[i] == other.Intern("other_0"));
    EXPECT_EQ(many[i].Id(), i + 1);
    EXPECT_EQ(many[i].Text(), "name_" + std::to_string(i));
    EXPECT_TRUE(table->Find(many[i].Text()) == many[i]);
  }
}

// A name made by number is the entry its text interns to, whichever way
// comes first, and whether the family was asked for before or after.
// Entries hold their text inline, packed one after another: names of every
// length, from empty to longer than a chunk, between short ones, keep their
// text, their table and their ids, and are found again by text.
TEST(SymbolTableTest, NamesOfAnyLengthKeepTheirTextInline) {
  SymbolTable table;
  const std::vector<std::size_t> lengths = {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 200, 4096, 40000, 70000, 5, 32760};
  std::vector<std::string> texts;
  std::vector<Symbol> symbols;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::string text(lengths[i], static_cast<char>('a' + i % 26));
    if (!text.empty()) text.back() = static_cast<char>('A' + i % 26);
    texts.push_back(text);
    symbols.push_back(table.Intern(text));
    symbols.push_back(table.Intern("x" + std::to_string(i)));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Symbol s = symbols[2 * i];
    EXPECT_EQ(s.Text(), texts[i]) << "length " << lengths[i];
    EXPECT_EQ(s.Id(), 2 * i);
    EXPECT_EQ(s.Table(), &table);
    EXPECT_EQ(s.Text().data()[s.Text().size()], '\0');
    EXPECT_TRUE(table.Find(texts[i]) == s);
    EXPECT_TRUE(table.Intern(texts[i]) == s);
    EXPECT_EQ(symbols[2 * i + 1].Text(), "x" + std::to_string(i));
  }
  EXPECT_EQ(table.Size(), 2 * lengths.size());
}

TEST(SymbolTableTest, NumberedNamesAreTheEntriesOfTheirTexts) {
  SymbolTable table;
  const Symbol early = table.Intern("tmp_7");  // before the family exists
  const std::uint32_t tmp = table.Stem("tmp_");
  const std::uint32_t label = table.Stem("L_");
  EXPECT_EQ(table.Stem("tmp_"), tmp);
  EXPECT_NE(tmp, label);

  EXPECT_TRUE(table.Numbered(tmp, 7) == early);
  const Symbol byNumber = table.Numbered(tmp, 8);
  EXPECT_EQ(byNumber.Text(), "tmp_8");
  EXPECT_EQ(byNumber.Id(), early.Id() + 1);
  EXPECT_EQ(byNumber.Table(), &table);
  EXPECT_EQ(byNumber.Hash(), SymbolTable().Intern("tmp_8").Hash());
  EXPECT_TRUE(table.Intern("tmp_8") == byNumber);
  EXPECT_TRUE(table.Find("tmp_8") == byNumber);
  EXPECT_TRUE(table.Numbered(tmp, 8) == byNumber);
  const Symbol byText = table.Intern("L_3");
  EXPECT_TRUE(table.Numbered(label, 3) == byText);
  EXPECT_FALSE(table.Numbered(label, 8) == byNumber);
  EXPECT_FALSE(table.Find("L_9").IsSet());

  // Texts that only look like numbered names are names of their own; a
  // number too long for the family is an ordinary name either way.
  const std::uint32_t size = table.Size();
  for (const char* text : {"tmp_08", "tmp_00", "tmp_", "tmp_8x", "tmp_-8", "Tmp_8", "tmp_8_u1"}) {
    EXPECT_FALSE(table.Find(text).IsSet()) << text;
    EXPECT_EQ(table.Intern(text).Text(), text);
    EXPECT_FALSE(table.Intern(text) == byNumber) << text;
    EXPECT_TRUE(table.Find(text) == table.Intern(text)) << text;
  }
  EXPECT_EQ(table.Size(), size + 7);
  EXPECT_TRUE(table.Numbered(tmp, 1234567890) == table.Intern("tmp_1234567890"));
  const Symbol big = table.Intern("L_4000000000");
  EXPECT_TRUE(table.Numbered(label, 4000000000u) == big);
  EXPECT_TRUE(table.Numbered(tmp, 0) == table.Intern("tmp_0"));
  // Nine digits, past what the family places by number: found by text,
  // whichever way it was made first.
  const Symbol wide = table.Numbered(tmp, 200000000);
  EXPECT_EQ(wide.Text(), "tmp_200000000");
  EXPECT_TRUE(table.Numbered(tmp, 200000000) == wide);
  EXPECT_TRUE(table.Intern("tmp_200000000") == wide);
  const Symbol wideText = table.Intern("L_300000001");
  EXPECT_TRUE(table.Numbered(label, 300000001) == wideText);
}

TEST(SymbolTableTest, NumberedNamesInterleaveWithTextsAndJumps) {
  SymbolTable table;
  const std::uint32_t tmp = table.Stem("tmp_");
  std::vector<Symbol> made;
  // Numbers out of order and with gaps, texts interned in between.
  for (std::uint32_t i = 0; i < 20000; ++i) {
    const std::uint32_t number = i % 3 == 0 ? i * 7 : i;
    made.push_back(i % 5 == 0 ? table.Intern("tmp_" + std::to_string(number)) : table.Numbered(tmp, number));
    table.Intern("name_" + std::to_string(i));
  }
  for (std::uint32_t i = 0; i < made.size(); ++i) {
    const std::uint32_t number = i % 3 == 0 ? i * 7 : i;
    const std::string text = "tmp_" + std::to_string(number);
    EXPECT_EQ(made[i].Text(), text);
    EXPECT_TRUE(table.Find(text) == made[i]) << text;
    EXPECT_TRUE(table.Intern(text) == made[i]) << text;
    EXPECT_TRUE(table.Numbered(tmp, number) == made[i]) << text;
  }
}

// Each name made from the last one's digits: every carry, and the number
// gaining a digit, spell what the number does.
TEST(SymbolTableTest, NumberedNamesInOrderSpellTheirNumbers) {
  SymbolTable table;
  const std::uint32_t label = table.Stem("L_");
  for (std::uint32_t number = 0; number <= 12000; ++number)
    ASSERT_EQ(table.Numbered(label, number).Text(), "L_" + std::to_string(number));
  // Across a gap, and on from a name first interned as text.
  EXPECT_EQ(table.Numbered(label, 99999).Text(), "L_99999");
  EXPECT_EQ(table.Numbered(label, 100000).Text(), "L_100000");
  table.Intern("L_1999999");
  EXPECT_EQ(table.Numbered(label, 1999999).Text(), "L_1999999");
  EXPECT_EQ(table.Numbered(label, 2000000).Text(), "L_2000000");
  EXPECT_TRUE(table.Find("L_2000000") == table.Numbered(label, 2000000));
}

// A name made by number keeps no text of its own: the table spells it when
// it is first asked for, and from then on hands out the same characters, as
// an entry would. Numbers at the edges of the spelt blocks, more families
// than an entry can tell apart, and names first interned as text, all read
// as their text, equal their text's symbol, and say their parts truly.
TEST(SymbolTableTest, NumberedNamesSpellTheirTextOnceAndKeepIt) {
  SymbolTable table;
  SymbolTable other;
  const Symbol early = table.Intern("tmp_5");
  std::vector<std::uint32_t> stems = {table.Stem("tmp_")};
  std::vector<std::string> stemTexts = {"tmp_"};
  for (int k = 0; k < 20; ++k) {
    stemTexts.push_back("s" + std::to_string(k) + "_");
    stems.push_back(table.Stem(stemTexts.back()));
  }
  // (Numbers are kept in a vector by number, so no test makes huge ones.)
  const std::uint32_t numbers[] = {0, 1, 5, 255, 256, 257, 4093, 4094, 4095, 8188, 99999};
  for (std::size_t f = 0; f < stems.size(); ++f) {
    for (const std::uint32_t number : numbers) {
      const std::string text = stemTexts[f] + std::to_string(number);
      const Symbol s = table.Numbered(stems[f], number);
      EXPECT_FALSE(s.empty()) << text;
      const std::string_view first = s.Text();
      EXPECT_EQ(first, text);
      EXPECT_EQ(s.Text().data(), first.data()) << text;  // spelt once, kept
      EXPECT_EQ(first.data()[first.size()], '\0') << text;
      EXPECT_TRUE(table.Intern(text) == s) << text;
      EXPECT_TRUE(table.Find(text) == s) << text;
      EXPECT_TRUE(other.Intern(text) == s) << text;
      EXPECT_EQ(s.Hash(), other.Intern(text).Hash()) << text;
      std::string_view stem;
      std::uint32_t n = 0;
      if (SymbolTable::NumberedParts(s, stem, n)) {
        EXPECT_EQ(std::string(stem) + std::to_string(n), text);
      }
    }
  }
  std::string_view stem;
  std::uint32_t n = 0;
  EXPECT_TRUE(SymbolTable::NumberedParts(table.Numbered(stems[0], 6), stem, n));
  EXPECT_EQ(stem, "tmp_");
  EXPECT_EQ(n, 6u);
  EXPECT_TRUE(table.Numbered(stems[0], 5) == early);
  EXPECT_FALSE(SymbolTable::NumberedParts(early, stem, n));
  EXPECT_FALSE(SymbolTable::NumberedParts(Symbol(), stem, n));
}

// Texts of a family's form and texts that only look like it, against
// stems of one length ("L_", "x_"), a stem that begins another ("L", "L_")
// and the empty stem: whether the text or the number comes first, a text of
// the form and its number are one symbol, and every other text is a name of
// its own that no number gives.
TEST(SymbolTableTest, TextsOfAFamilysFormAreItsNumberedNames) {
  struct Case {
    const char* Text;
    const char* Stem;       // the family whose form it has, or null
    std::uint32_t Number;
  };
  const Case cases[] = {
      {"L_12", "L_", 12},   {"x_12", "x_", 12},   {"L12", "L", 12},     {"12", "", 12},
      {"tmp_0", "tmp_", 0}, {"L_99999", "L_", 99999},
      {"L_012", nullptr, 0}, {"L_00", nullptr, 0}, {"L_1234567890", nullptr, 0}, {"y_12", nullptr, 0},
      {"L_1x2", nullptr, 0}, {"L__12", nullptr, 0}, {"_12", nullptr, 0},   {"tmp12", nullptr, 0},
      {"tmp_", nullptr, 0},  {"L_", nullptr, 0},    {"012", nullptr, 0},   {"L_12 ", nullptr, 0},
  };
  // Texts interned before the families exist, among many other names, are
  // found by the families as they are made.
  {
    SymbolTable table;
    for (int i = 0; i < 300; ++i) table.Intern("name" + std::string(i % 2 == 0 ? "_" : "") + std::to_string(i) + "x");
    std::vector<Symbol> early;
    for (const Case& c : cases) early.push_back(table.Intern(c.Text));
    for (int i = 0; i < 300; ++i) table.Intern("after_" + std::to_string(i));
    // A family of its own for each last digit, with one name before it.
    for (char digit = '0'; digit <= '9'; ++digit) {
      const std::string stem = std::string("s") + static_cast<char>('a' + (digit - '0')) + "_";
      const Symbol only = table.Intern(stem + "1" + digit);
      EXPECT_TRUE(table.Numbered(table.Stem(stem), static_cast<std::uint32_t>(10 + digit - '0')) == only) << stem;
    }
    const char* stems[] = {"tmp_", "L_", "x_", "L", ""};
    std::vector<std::uint32_t> families;
    for (const char* stem : stems) families.push_back(table.Stem(stem));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (cases[i].Stem == nullptr) continue;
      SCOPED_TRACE(std::string(cases[i].Text) + " (text before the family)");
      const std::size_t family = static_cast<std::size_t>(
          std::find_if(std::begin(stems), std::end(stems), [&](const char* s) { return std::string_view(s) == cases[i].Stem; }) -
          std::begin(stems));
      const std::uint32_t size = table.Size();
      EXPECT_TRUE(table.Numbered(families[family], cases[i].Number) == early[i]);
      EXPECT_EQ(table.Size(), size);
    }
  }
  for (const bool textFirst : {true, false}) {
    SymbolTable table;
    const char* stems[] = {"tmp_", "L_", "x_", "L", ""};
    std::vector<std::uint32_t> families;
    for (const char* stem : stems) families.push_back(table.Stem(stem));
    const auto family = [&](std::string_view stem) {
      for (std::size_t i = 0; i < std::size(stems); ++i)
        if (stem == stems[i]) return families[i];
      return ~0u;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Text) + (textFirst ? " (text first)" : " (number first)"));
      if (c.Stem == nullptr) {
        const Symbol s = table.Intern(c.Text);
        EXPECT_EQ(s.Text(), c.Text);
        std::string_view stem;
        std::uint32_t number = 0;
        EXPECT_FALSE(SymbolTable::NumberedParts(s, stem, number));
        EXPECT_TRUE(table.Find(c.Text) == s);
        continue;
      }
      EXPECT_FALSE(table.Find(c.Text).IsSet());
      const std::uint32_t size = table.Size();
      const Symbol first = textFirst ? table.Intern(c.Text) : table.Numbered(family(c.Stem), c.Number);
      const Symbol second = textFirst ? table.Numbered(family(c.Stem), c.Number) : table.Intern(c.Text);
      EXPECT_TRUE(first == second);
      EXPECT_EQ(first.Id(), second.Id());
      EXPECT_EQ(table.Size(), size + 1);
      EXPECT_EQ(second.Text(), c.Text);
      EXPECT_TRUE(table.Find(c.Text) == first);
    }
    // The look-alikes took no number's place.
    EXPECT_EQ(table.Numbered(family("L_"), 1234567890).Text(), "L_1234567890");
    EXPECT_TRUE(table.Numbered(family("L_"), 1234567890) == table.Find("L_1234567890"));
    EXPECT_FALSE(table.Numbered(family("L_"), 12) == table.Find("L_012"));
  }
}

TEST(SymbolTableTest, StemsWhoseNamesWouldMeetAreRefused) {
  SymbolTable table;
  table.Stem("L_");
  EXPECT_THROW(table.Stem("L_1"), std::invalid_argument);
  EXPECT_THROW(table.Stem("L_0"), std::invalid_argument);
  EXPECT_NO_THROW(table.Stem("L"));  // "L" and a number is never "L_" and one
  EXPECT_NO_THROW(table.Stem("L_x"));
  EXPECT_THROW(table.Stem(std::string(40, 's')), std::invalid_argument);
  // A stem ending in a digit would meet one made later ("x1" and "x" both
  // claim "x12"), so it is refused on its own.
  SymbolTable fresh;
  EXPECT_THROW(fresh.Stem("x1"), std::invalid_argument);
  EXPECT_NO_THROW(fresh.Stem("x"));
}

} // namespace
} // namespace tevko::ir

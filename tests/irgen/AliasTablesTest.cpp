#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ir/NameHash.h"
#include "ir/SymbolTable.h"
#include "irgen/AliasTables.h"

using tevko::ir::HashedName;
using tevko::ir::Symbol;
using tevko::ir::SymbolTable;
using tevko::irgen::AliasTables;

namespace {

// The table is asked by symbol: the name's own, or one of another table (a
// tree parsed apart); a name composed for one lookup comes in through Find,
// as text or hashed text. The target comes back as the compilation's own
// symbol. A name never interned asks nothing in, and an empty table answers
// Find without looking the text up.
TEST(AliasTablesTest, ANameFindsItsAliasByItsSymbol) {
  SymbolTable table;
  AliasTables aliases;
  aliases.UseTable(table);
  EXPECT_FALSE(aliases.Find("f.a").IsSet());
  const Symbol own = table.Intern("f.a");
  EXPECT_FALSE(aliases.Find("f.a").IsSet());
  EXPECT_EQ(aliases.Known("f.a"), own);
  aliases.Bind(own, table.Intern("f.b"));
  SymbolTable other;
  for (const Symbol* target : {aliases.AliasMap.find(aliases.Find("f.a")), aliases.AliasMap.find(aliases.Find(HashedName("f.a"))),
                               aliases.AliasMap.find(own), aliases.AliasMap.find(other.Intern("f.a"))}) {
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, "f.b");
    EXPECT_EQ(target->Table(), &table);
  }
  EXPECT_EQ(aliases.Known(other.Intern("f.b")), table.Find("f.b"));
  EXPECT_FALSE(aliases.Known(Symbol()).IsSet());
  const std::uint32_t size = table.Size();
  EXPECT_FALSE(aliases.Known("f.never").IsSet());
  EXPECT_FALSE(aliases.AliasMap.contains(aliases.Find("f.never")));
  EXPECT_FALSE(aliases.AliasMap.erase(aliases.Find(HashedName("f.never"))));
  EXPECT_EQ(table.Size(), size);
  // A target given as another table's symbol is entered as this one's.
  aliases.Bind(table.Intern("f.c"), other.Intern("f.d"));
  EXPECT_EQ(aliases.AliasMap.find(table.Find("f.c"))->Table(), &table);
}

// Emptied for the next function, the tables forget every alias, pin and
// reverse entry, and keep the symbols they are keyed by: also when one had
// grown past what is kept and is made afresh.
TEST(AliasTablesTest, ClearedTablesForgetEverythingAndTakeNewAliases) {
  for (const int count : {3, 3000}) {
    SCOPED_TRACE(count);
    SymbolTable table;
    AliasTables aliases;
    aliases.UseTable(table);
    for (int i = 0; i < count; ++i) {
      const std::string from = "f.a" + std::to_string(i);
      aliases.Bind(table.Intern(from), table.Intern("f.t"));
      aliases.PinnedAliases.insert(from);
      aliases.AliasSources.emplace(table.Intern("f.t"), table.Intern(from));
      aliases.AliasesSinceLabel.push_back(table.Intern(from));
    }
    aliases.Clear();
    EXPECT_TRUE(aliases.AliasMap.empty());
    EXPECT_TRUE(aliases.PinnedAliases.empty());
    EXPECT_TRUE(aliases.AliasSources.empty());
    EXPECT_TRUE(aliases.AliasesSinceLabel.empty());
    EXPECT_FALSE(aliases.AliasMap.contains(aliases.Find("f.a0")));
    aliases.Bind(table.Intern("f.a0"), table.Intern("f.u"));
    aliases.PinnedAliases.insert(std::string_view("f.a1"));
    EXPECT_EQ(*aliases.AliasMap.find(table.Find("f.a0")), "f.u");
    EXPECT_TRUE(aliases.PinnedAliases.contains(std::string_view("f.a1")));
    EXPECT_FALSE(aliases.PinnedAliases.contains(std::string_view("f.a0")));
  }
}

// Temporaries are told apart without spelling the text of those made by
// number, and only names of the temporaries' form count.
TEST(AliasTablesTest, TemporariesAreToldApartByTheirForm) {
  SymbolTable table;
  const std::uint32_t tmp = table.Stem("tmp_");
  const std::uint32_t label = table.Stem("L_");
  const struct {
    Symbol Name;
    bool Temporary;
  } cases[] = {
      {table.Numbered(tmp, 7), true},      {table.Intern("tmp_12"), true},   {table.Intern("tmp_x"), true},
      {table.Numbered(label, 7), false},   {table.Intern("f.tmp_1"), false}, {table.Intern("tmp"), false},
      {table.Intern("tm_1"), false},       {Symbol(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(AliasTables::IsTemporary(c.Name), c.Temporary) << c.Name.Text();
}

} // namespace

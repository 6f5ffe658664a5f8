#include "opt/SymbolSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ir/SymbolTable.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {
namespace {

// One arena serves function after function: what one pass left in a table
// must be gone for the next, including names interned after the table was
// sized, and the empty name.
TEST(SymbolSlotsTest, ALeasedTableComesBackEmptyWhileTheSymbolTableGrows) {
  ir::SymbolTable symbols;
  ScratchArena arena;
  std::vector<ir::Symbol> names;
  for (int round = 0; round < 4; ++round) {
    // Each round interns more names than the table was last sized for.
    for (int k = 0; k < 50 * (round + 1); ++k) names.push_back(symbols.Intern(std::string(1, 'r').append(std::to_string(names.size()))));
    const SymbolIndexLease index(&arena);
    for (const ir::Symbol& name : names) EXPECT_FALSE(index->Contains(name)) << name << " in round " << round;
    EXPECT_FALSE(index->Contains(ir::Symbol())) << "the empty name in round " << round;
    EXPECT_TRUE(index->Empty());
    for (std::size_t k = 0; k < names.size(); k += 3) index->Assign(names[k], static_cast<std::uint32_t>(k));
    index->Assign(ir::Symbol(), 7);
    for (std::size_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(index->Find(names[k]), k % 3 == 0 ? k : SymbolIndex::kAbsent) << names[k];
    EXPECT_EQ(index->Find(ir::Symbol()), 7u);
  }
  // A name interned after the last lease was filled is absent, not out of range.
  const SymbolIndexLease index(&arena);
  EXPECT_EQ(index->Find(symbols.Intern("late")), SymbolIndex::kAbsent);
}

TEST(SymbolSlotsTest, KeepsFirstValuesAndTheOrderNamesCameIn) {
  ir::SymbolTable symbols;
  const ir::Symbol a = symbols.Intern("a"), b = symbols.Intern("b"), c = symbols.Intern("c");
  SymbolIndex index;
  EXPECT_EQ(index.Insert(c, 0), std::make_pair(0u, true));
  EXPECT_EQ(index.Insert(a, 1), std::make_pair(1u, true));
  EXPECT_EQ(index.Insert(c, 5), std::make_pair(0u, false)) << "a second insert keeps the first value";
  index.Assign(b, 2);
  index.Assign(a, 3);
  EXPECT_EQ(index.Find(a), 3u) << "assign overwrites";
  EXPECT_EQ(index.Touched(), (std::vector<std::uint32_t>{c.Id(), a.Id(), b.Id()})) << "first-given order, not id order";
  EXPECT_EQ(index.Take(a), 3u);
  EXPECT_EQ(index.Take(a), SymbolIndex::kAbsent) << "taken once";
  index.Clear();
  EXPECT_TRUE(index.Empty());
  for (const ir::Symbol& name : {a, b, c}) EXPECT_EQ(index.Find(name), SymbolIndex::kAbsent) << name;
}

} // namespace
} // namespace tevko::opt

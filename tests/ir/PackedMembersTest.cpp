/*
 * Checks that members held in packed form inside instruction records read back exactly as they
 * were made. The members covered are symbol names from many regions of two symbol tables, optional
 * catch labels that distinguish absent from empty, and array sizes across the SmallInt ranges.
 * Each is checked through the typed accessors, JumpLabelOf, ForEachMember, equality and
 * std::hash<Instr>.
 */
#include "ir/PackedName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ir/Instruction.h"
#include "ir/SmallInt.h"
#include "ir/SymbolTable.h"

namespace tevko::ir {
namespace {

TEST(PackedMembersTest, NamesFromManyRegionsAndTablesReadBackThroughInstructions) {
  // Enough names, some long, to spread over many regions of two tables, so
  // that a name packed after others were numbered still finds its own entry.
  SymbolTable first;
  // Interning alternates unevenly between the tables: indices divisible by 3 go to second, all
  // others to first.
  SymbolTable second;
  std::vector<Symbol> names;
  for (int i = 0; i < 20000; ++i) {
    SymbolTable& table = i % 3 == 0 ? second : first;
    // Every 97th name is padded; for example, i=97 gives "L_97" followed by 40000 'x', while i=98
    // gives just "L_98".
    const std::string text = "L_" + std::to_string(i) + (i % 97 == 0 ? std::string(40000, 'x') : std::string());
    names.push_back(table.Intern(text));
  }
  std::vector<Instr> body;
  for (const Symbol& name : names) body.push_back(Make<Jump>(name));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto* jump = As<Jump>(body[i]);
    ASSERT_NE(jump, nullptr);
    // Both the symbol handle and its text must match the one interned for that index.
    EXPECT_EQ(jump->Target.Get(), names[i]) << i;
    EXPECT_EQ(jump->Target.Text(), names[i].Text()) << i;
    // For a Jump, JumpLabelOf yields its target.
    EXPECT_EQ(JumpLabelOf(*jump), std::optional<Symbol>(names[i])) << i;
  }
  // A default Symbol is the empty handle; two Labels holding it compare equal.
  EXPECT_EQ(Make<Label>(Symbol()), Make<Label>(Symbol())) << "the empty handle packs and reads back";
  EXPECT_FALSE(As<Label>(Make<Label>(Symbol()))->Name.Get().IsSet());
  // Names of different tables with one text are equal, as symbols are.
  EXPECT_EQ(Make<Jump>(first.Intern("shared")), Make<Jump>(second.Intern("shared")));
  EXPECT_NE(Make<Jump>(first.Intern("one")), Make<Jump>(first.Intern("other")));
}

TEST(PackedMembersTest, AnAbsentCatchLabelIsNotTheEmptyName) {
  SymbolTable table;
  const Symbol label = table.Intern("L_catch");
  // The three catch-label states are no label, a label holding the empty Symbol, and a real label.
  // The packed form must keep all three apart.
  const Instr absent = Make<SignalError>(ValPtr(Make<Constant>(3)), std::optional<Symbol>());
  const Instr empty = Make<SignalError>(ValPtr(Make<Constant>(3)), std::optional<Symbol>(Symbol()));
  const Instr named = Make<SignalError>(ValPtr(Make<Constant>(3)), std::optional<Symbol>(label));
  EXPECT_FALSE(As<SignalError>(absent)->CatchLabel.has_value());
  // With no catch label, SignalError reports no jump target.
  EXPECT_FALSE(JumpLabelOf(*absent).has_value());
  ASSERT_TRUE(As<SignalError>(empty)->CatchLabel.has_value());
  EXPECT_FALSE((*As<SignalError>(empty)->CatchLabel).IsSet());
  EXPECT_EQ(JumpLabelOf(*named), std::optional<Symbol>(label));
  // An absent label and an empty one must not compare equal.
  EXPECT_NE(absent, empty);
  EXPECT_NE(empty, named);
  EXPECT_EQ(named, Make<SignalError>(ValPtr(Make<Constant>(3)), std::optional<Symbol>(label)));
}

TEST(PackedMembersTest, ArraySizesOfEveryRangeSurviveInArrayAccesses) {
  // Sizes held in place, at the edge of the small range, past it (kept in
  // the table of large values, each once) and negative.
  SymbolTable table;
  const Symbol array = table.Intern("buffer");
  // The values 65535 and 65536 sit on either side of 16 bits, and 1 << 20 is 1048576. The negative
  // and int32 extreme values must survive as well.
  const std::vector<std::int32_t> sizes = {0,      1,      2,        32767, 32768,
                                           65535,  65536,  1 << 20, -1,    std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max()};
  for (std::int32_t size : sizes) {
    const Instr load = Make<ArrayLoad>(array, ValPtr(Make<Constant>(0)), ValPtr(nullptr), DataType::UINT8, size);
    const Instr store = Make<ArrayStore>(array, ValPtr(Make<Constant>(1)), ValPtr(Make<Constant>(2)), DataType::INT16, size);
    EXPECT_EQ(As<ArrayLoad>(load)->Count.Get(), size);
    EXPECT_EQ(As<ArrayStore>(store)->Count.Get(), size);
    EXPECT_EQ(As<ArrayLoad>(load)->ElemType, DataType::UINT8);
    EXPECT_EQ(As<ArrayStore>(store)->ElemType, DataType::INT16);
    std::int32_t visited = 0;
    // The if constexpr keeps only int32 members. Seeing Count there shows that ForEachMember hands
    // the visitor the unpacked value, not the SmallInt.
    ForEachMember(*load, [&](std::string_view name, const auto& value) {
      if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int32_t>)
        if (name == "Count") visited = value;
    });
    EXPECT_EQ(visited, size);
    // Equal records must also hash equally, including when the size is held in the table of large
    // values.
    EXPECT_EQ(load, Make<ArrayLoad>(array, ValPtr(Make<Constant>(0)), ValPtr(nullptr), DataType::UINT8, size));
    EXPECT_EQ(std::hash<Instr>{}(load),
              std::hash<Instr>{}(Make<ArrayLoad>(array, ValPtr(Make<Constant>(0)), ValPtr(nullptr), DataType::UINT8, size)));
  }
  // Every pair of distinct sizes must give distinct SmallInts: 11 sizes make 55 pairs.
  for (std::size_t a = 0; a < sizes.size(); ++a)
    for (std::size_t b = a + 1; b < sizes.size(); ++b)
      EXPECT_NE(SmallInt(sizes[a]), SmallInt(sizes[b])) << sizes[a] << " " << sizes[b];
}

} // namespace
} // namespace tevko::ir

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "support/NumberedName.h"
#include "support/ParseHelpers.h"

using namespace tevko::ir;
using tevko::common::Arena;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;

namespace {

TEST(PrimitivesTest, TemporariesAndLabelsCountOverTheWholeProgram) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  EXPECT_EQ(*NameOf(*gen.MakeTemp(DataType::INT16)), "tmp_0");
  Generator next{programLevel};  // a second function
  ValPtr second = next.MakeTemp(DataType::UINT8);
  EXPECT_EQ(*NameOf(*second), "tmp_1");
  EXPECT_EQ(TypeOf(*second), DataType::UINT8);
  EXPECT_TRUE(Is<Temporary>(second));
  EXPECT_EQ(gen.MakeLabel(), "L_0");
  EXPECT_EQ(gen.MakeLabel(), "L_1");
}

// A flattened field's name is its instance's and its field's, joined by one
// "_": the pair's symbol is the entry of that text, whichever pair spells it
// ("a" with field "b_c" and "a_b" with field "c" are one variable), and a
// name of a tree parsed apart is taken by its text.
TEST(PrimitivesTest, AFieldsSymbolIsTheEntryOfItsSpelling) {
  ProgramLowering programLevel;
  SymbolTable& table = *programLevel.NameTable;
  SymbolTable apart;
  const Symbol abc = programLevel.FieldSymbol(table.Intern("a"), table.Intern("b_c"));
  EXPECT_EQ(abc, "a_b_c");
  EXPECT_EQ(abc.Table(), &table);
  EXPECT_EQ(abc, table.Intern(tevko::irgen::Naming::FieldName("a", "b_c")));
  const Symbol again = programLevel.FieldSymbol(table.Intern("a_b"), table.Intern("c"));
  EXPECT_EQ(again.Table(), &table);
  EXPECT_EQ(again, abc);
  EXPECT_EQ(programLevel.FieldSymbol(apart.Intern("a"), apart.Intern("b_c")).Table(), &table);
  EXPECT_EQ(programLevel.FieldSymbol(table.Intern("p"), table.Intern("x")), "p_x");
  EXPECT_EQ(programLevel.FieldSymbol(table.Intern("p_x"), table.Intern("y")), "p_x_y");
}

TEST(PrimitivesTest, ALabelForgetsOnlyTheAliasesMadeSinceThePreviousOne) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  gen.SetAlias(gen.Sym("f.a"), gen.Sym("f.x"));
  gen.Emit(Make<Label>(tevko::testing::Sym("L_0")));
  EXPECT_FALSE(gen.Aliases().AliasMap.contains(gen.Aliases().Known("f.a")));
  // An entry not made in straight-line code is not tracked and survives.
  gen.Aliases().Bind(gen.Sym("f.k"), gen.Sym("f.z"));
  gen.SetAlias(gen.Sym("f.b"), gen.Sym("f.y"));
  gen.Emit(Make<Jump>(tevko::testing::Sym("L_1")));  // not a join point
  EXPECT_TRUE(gen.Aliases().AliasMap.contains(gen.Aliases().Known("f.b")));
  gen.Emit(Make<Label>(tevko::testing::Sym("L_1")));
  EXPECT_FALSE(gen.Aliases().AliasMap.contains(gen.Aliases().Known("f.b")));
  EXPECT_EQ(*gen.Aliases().AliasMap.find(gen.Aliases().Known("f.k")), "f.z");
  EXPECT_EQ(gen.BodySize(), 3u);
}

TEST(PrimitivesTest, TypeTextsForOverloads) {
  EXPECT_TRUE(tevko::irgen::IsConstType("const"));
  EXPECT_TRUE(tevko::irgen::IsConstType("const[uint8[4]]"));
  EXPECT_FALSE(tevko::irgen::IsConstType("constant"));
  EXPECT_FALSE(tevko::irgen::IsConstType("const[uint8"));
  const std::pair<DataType, const char*> suffixes[] = {
      {DataType::UINT8, "uint8"},   {DataType::INT8, "int8"},   {DataType::UINT16, "uint16"},
      {DataType::INT16, "int16"},   {DataType::UINT32, "uint32"}, {DataType::INT32, "int32"},
      {DataType::FLOAT, "uint8"},   {DataType::UNKNOWN, "uint8"},
  };
  for (const auto& [type, text] : suffixes) EXPECT_EQ(tevko::irgen::DataTypeToSuffixStr(type), text);
  using P = tevko::frontend::Param;
  tevko::ir::SymbolTable names;
  EXPECT_EQ(tevko::irgen::BuildOverloadSuffix({P{names.Intern("self"), tevko::ir::Symbol(), nullptr}, P{names.Intern("a"), names.Intern("uint8"), nullptr},
                                            P{names.Intern("b"), names.Intern("int16"), nullptr}}),
            "uint8_int16");
  EXPECT_EQ(tevko::irgen::BuildOverloadSuffix({P{names.Intern("self"), tevko::ir::Symbol(), nullptr}}), "void");
  EXPECT_EQ(tevko::irgen::BuildOverloadSuffix({}), "void");
  EXPECT_EQ(tevko::irgen::BuildOverloadSuffix({P{names.Intern("x"), tevko::ir::Symbol(), nullptr}, P{names.Intern("y"), names.Intern("bytearray"), nullptr}}),
            "uint8_bytearray");
}

TEST(PrimitivesTest, InferredExpressionTypes) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  gen.Inline().InlinePrefix = "inline1.";
  gen.State.VarTypes["inline1.w"] = DataType::UINT16;
  gen.State.VarTypes["inline1.t"] = DataType::INT32;
  gen.Aliases().Bind(gen.Sym("inline1.a"), gen.Sym("inline1.b"));
  gen.Aliases().Bind(gen.Sym("inline1.b"), gen.Sym("inline1.t"));
  // A cycle of two names gives up with UINT8 instead of walking for ever.
  gen.Aliases().Bind(gen.Sym("inline1.c1"), gen.Sym("inline1.c2"));
  gen.Aliases().Bind(gen.Sym("inline1.c2"), gen.Sym("inline1.c1"));
  const std::pair<const char*, DataType> cases[] = {
      {"255", DataType::UINT8},     {"256", DataType::UINT16},   {"65535", DataType::UINT16},
      {"70000", DataType::UINT32},  {"1.5", DataType::FLOAT},    {"True", DataType::UINT8},
      {"w", DataType::UINT16},      {"a", DataType::INT32},      {"c1", DataType::UINT8},
      {"unknown", DataType::UINT8}, {"w + 1", DataType::UINT16}, {"1 + 1.0", DataType::FLOAT},
      {"w * a", DataType::INT32},   {"\"s\"", DataType::UINT8},  {"f(70000)", DataType::UINT8},
  };
  Arena arena;
  for (const auto& [text, type] : cases)
    EXPECT_EQ(gen.InferExprType(tevko::testing::ParseExpressionText(text, arena)), type) << text;
  // Negative literals are a minus over a literal in the tree; a literal built
  // with a negative value (by a rewrite) takes the signed tiers.
  const std::pair<std::int32_t, DataType> negatives[] = {
      {-1, DataType::INT8}, {-128, DataType::INT8}, {-129, DataType::INT16},
      {-32768, DataType::INT16}, {-32769, DataType::INT32}};
  for (const auto& [value, type] : negatives) {
    tevko::frontend::IntegerLiteral literal(value);
    EXPECT_EQ(gen.InferExprType(&literal), type) << value;
  }
}

TEST(PrimitivesTest, AliasWalksAreBounded) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // a -> b -> a: the walk ends on the cycle.
  gen.Aliases().Bind(gen.Sym("a"), gen.Sym("b"));
  gen.Aliases().Bind(gen.Sym("b"), gen.Sym("a"));
  EXPECT_EQ(gen.WalkAliases(gen.Sym("a")), "b");
  // A chain of 30 links stops after 20.
  for (int i = 0; i < 30; ++i)
    gen.Aliases().Bind(gen.Sym(tevko::testing::NumberedName("n", i)), gen.Sym(tevko::testing::NumberedName("n", i + 1)));
  EXPECT_EQ(gen.WalkAliases(gen.Sym("n0")), "n20");
  EXPECT_EQ(gen.WalkAliases(gen.Sym("n0"), 3), "n3");
  EXPECT_EQ(gen.WalkAliases(gen.Sym("n0"), 20, [](std::string_view n) { return n == "n5"; }), "n5");
  EXPECT_EQ(gen.WalkAliases(gen.Sym("none")), "none");
}

TEST(PrimitivesTest, CompileTimeStateFollowsDescendantsOnly) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  auto& s = gen.State;
  s.Constants["a.x"] = 1;
  s.Constants["a_y"] = 2;
  s.Constants["ab"] = 3;
  s.Constants["a"] = 4;
  s.StringValues["a.s"] = "hi";
  s.FloatValues["a_f"] = 1.5;
  s.KnownAddresses["a.p"] = 0x25;
  s.InstanceClass["a"] = "Led";
  s.InstanceClass["a.inner"] = "Pin";
  // Flattened fields (a_y, a_f) belong to `a` only when the program assigns
  // a member of that name.
  s.AssignedMemberNames.insert("y");
  s.AssignedMemberNames.insert("f");
  s.Constants["a_pin"] = 6;  // a local named like a field nobody assigns
  s.Constants["b.x"] = 9;  // replaced
  gen.PropagateCtState("a", "b");
  EXPECT_EQ(s.Constants.at("b.x"), 1);
  EXPECT_EQ(s.Constants.at("b_y"), 2);
  EXPECT_FALSE(s.Constants.contains("bb"));
  EXPECT_FALSE(s.Constants.contains("b_pin"));
  EXPECT_FALSE(s.Constants.contains("b"));
  EXPECT_EQ(s.StringValues.at("b.s"), "hi");
  EXPECT_EQ(s.FloatValues.at("b_f"), 1.5);
  EXPECT_EQ(s.KnownAddresses.at("b.p"), 0x25);
  EXPECT_EQ(s.InstanceClass.at("b"), "Led");
  EXPECT_EQ(s.InstanceClass.at("b.inner"), "Pin");
  EXPECT_TRUE(s.FlattenedInstances.contains("b"));

  gen.CleanCtState("a");
  EXPECT_FALSE(s.Constants.contains("a.x"));
  EXPECT_FALSE(s.Constants.contains("a_y"));
  EXPECT_TRUE(s.Constants.contains("ab"));
  EXPECT_TRUE(s.Constants.contains("a"));  // the name's own value stays
  EXPECT_TRUE(s.Constants.contains("a_pin"));
  EXPECT_FALSE(s.StringValues.contains("a.s"));
  EXPECT_FALSE(s.InstanceClass.contains("a"));
  EXPECT_FALSE(s.InstanceClass.contains("a.inner"));
  EXPECT_TRUE(s.Constants.contains("b.x"));
}

} // namespace

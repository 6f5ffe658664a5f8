/*
 * Checks the generator helpers used when lowering assignments: folding literal integer
 * expressions, range checks of integer literals against a target type, and the type name tables. A
 * `Lowering` fixture then lowers statements inside function `f` and inspects the generator's state
 * afterwards: the alias map, variable types, None-valued names, compile-time strings and
 * constants.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "irgen/Generator.h"
#include "irgen/TypeTables.h"
#include "support/ParseHelpers.h"

using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::ir::DataType;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;

namespace {

// Folding handles `True`/`False`, unary minus and `+`, `-`, `*`; 65536 * 65536 gives 4294967296,
// so results wider than 32 bits survive. `~`, `//`, names and floats give no value.
TEST(AssignmentsTest, LiteralIntegersOfExpressions) {
  Arena arena;
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"300", 300},          {"-1", -1},        {"True", 1},          {"False", 0},
      {"2 * 200", 400},      {"-(3 - 5)", 2},   {"65536 * 65536", 4294967296LL},
      {"~1", std::nullopt},  {"1 // 2", std::nullopt}, {"x + 1", std::nullopt}, {"1.5", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(tevko::irgen::TryLiteralInt(*tevko::testing::ParseExpressionText(text, arena)), expected) << text;
}

TEST(AssignmentsTest, IntegerLiteralRanges) {
  Arena arena;
  struct Case {
    const char* text;
    DataType type;
    const char* message;  // "" when accepted
  };
  const Case cases[] = {
      {"300", DataType::UINT8, "integer literal 300 is out of range for uint8 (valid range 0..255)"},
      {"255", DataType::UINT8, ""},
      {"-1", DataType::UINT8, "integer literal -1 is out of range for uint8 (valid range 0..255)"},
      {"2 * 200", DataType::UINT8, "integer literal 400 is out of range for uint8 (valid range 0..255)"},
      {"-129", DataType::INT8, "integer literal -129 is out of range for int8 (valid range -128..127)"},
      {"65536", DataType::UINT16, "integer literal 65536 is out of range for uint16 (valid range 0..65535)"},
      {"-32768", DataType::INT16, ""},
      // Above 2^31 a literal arrives as its negative 32-bit pattern; it is
      // read as the number written, and a negative number is no uint32.
      {"-1", DataType::UINT32, "integer literal -1 is out of range for uint32 (valid range 0..4294967295)"},
      {"4294967295", DataType::UINT32, ""},
      {"-2147483648", DataType::INT32, ""},
      {"0x80000000", DataType::INT32,
       "integer literal 2147483648 is out of range for int32 (valid range -2147483648..2147483647)"},
      {"2147483647 + 1", DataType::INT32,
       "integer literal 2147483648 is out of range for int32 (valid range -2147483648..2147483647)"},
      {"100000", DataType::FLOAT, ""},
      {"x + 300", DataType::UINT8, ""},
  };
  // An empty message means the literal must be accepted. Otherwise a `CompilerError` of type
  // ValueError is expected, with the exact message and the line number 7 passed in.
  for (const Case& c : cases) {
    const auto* e = tevko::testing::ParseExpressionText(c.text, arena);
    if (*c.message == '\0') {
      EXPECT_NO_THROW(tevko::irgen::CheckIntLiteralRange(e, c.type, 7)) << c.text;
      continue;
    }
    try {
      tevko::irgen::CheckIntLiteralRange(e, c.type, 7);
      ADD_FAILURE() << c.text << " accepted";
    } catch (const CompilerError& error) {
      EXPECT_EQ(error.ErrorType(), "ValueError");
      EXPECT_EQ(error.Message(), c.message);
      EXPECT_EQ(error.Line(), 7);
    }
  }
  // A null expression is accepted for any type.
  EXPECT_NO_THROW(tevko::irgen::CheckIntLiteralRange(nullptr, DataType::UINT8, 1));
}

TEST(AssignmentsTest, TypeNameTables) {
  // The name "int" maps to INT16. "bool" has no tier, although other names such as "char" and
  // "None" count as builtin type names.
  EXPECT_EQ(tevko::irgen::TypeTierOf("int"), DataType::INT16);
  EXPECT_EQ(tevko::irgen::TypeTierOf("uint32"), DataType::UINT32);
  EXPECT_EQ(tevko::irgen::TypeTierOf("float"), DataType::FLOAT);
  EXPECT_EQ(tevko::irgen::TypeTierOf("bool"), std::nullopt);
  EXPECT_TRUE(tevko::irgen::IsBuiltinTypeName("char"));
  EXPECT_TRUE(tevko::irgen::IsBuiltinTypeName("None"));
  EXPECT_FALSE(tevko::irgen::IsBuiltinTypeName("Led"));
}

} // namespace

namespace {

// Members are initialised in declaration order, so `programLevel` exists before `gen` is built
// over it.
struct Lowering {
  Arena arena;
  ProgramLowering programLevel;
  Generator gen{programLevel};
  tevko::irgen::SourceLines lines;

  // `gen` lowers as function "f", and its source lines point at this fixture's `lines` member.
  // Only the body's statements are visited, never the parameter list, so `k`'s type is entered by
  // hand.
  Lowering() {
    gen.State.MainSourceLines = &lines;
    gen.LowerAs("f");
    gen.State.VarTypes["f.k"] = DataType::UINT8;
  }
  // Each call parses a fresh program under the same `def f(k: uint8):` header. The generator is
  // not reset between calls, so state from earlier calls carries into later ones.
  void Lower(const std::string& body) {
    auto* program = tevko::testing::ParseSource("def f(k: uint8):\n" + body, arena);
    for (auto* s : program->Functions.front()->Body->Statements) gen.VisitStatement(*s);
  }
};

TEST(AssignmentsTest, AliasesFollowWrites) {
  {
    Lowering l;
    l.Lower("    x = k\n");
    ASSERT_NE(l.gen.Aliases().AliasMap.find(l.gen.Aliases().Known("f.x")), nullptr);
    // `x = k` records `f.x` as an alias standing for `f.k`.
    EXPECT_EQ(*l.gen.Aliases().AliasMap.find(l.gen.Aliases().Known("f.x")), "f.k");
    // Writing k ends x's standing for it; writing x ends its own alias.
    l.Lower("    k = 3\n");
    EXPECT_FALSE(l.gen.Aliases().AliasMap.contains(l.gen.Aliases().Known("f.x")));
  }
  {
    Lowering l;
    l.Lower("    x = k\n    x = 4\n");
    EXPECT_FALSE(l.gen.Aliases().AliasMap.contains(l.gen.Aliases().Known("f.x")));
  }
  {
    // x = x records no alias of x to itself.
    Lowering l;
    // After `y = 1`, the statement `y = y` must not record `f.y` as an alias of itself.
    l.Lower("    x = k\n    y = 1\n    y = y\n");
    EXPECT_FALSE(l.gen.Aliases().AliasMap.contains(l.gen.Aliases().Known("f.y")));
  }
  {
    // A pinned alias survives the write.
    Lowering l;
    l.Lower("    x = k\n");
    // Pinning `f.x` keeps its alias even after `k` is written.
    l.gen.Aliases().PinnedAliases.insert("f.x");
    l.Lower("    k = 3\n");
    EXPECT_TRUE(l.gen.Aliases().AliasMap.contains(l.gen.Aliases().Known("f.x")));
  }
}

TEST(AssignmentsTest, StoresIntoNames) {
  Lowering l;
  // The expected types: `a = 5` is INT32, `b = k` takes `k`'s UINT8, `c` is FLOAT, `d = None` is
  // recorded as UINT8, and both the character `'A'` and the joined string are INT32.
  l.Lower("    a = 5\n    b = k\n    c = 1.5\n    d = None\n    e = 'A'\n    g = \"ab\" + \"cd\"\n");
  const std::pair<const char*, DataType> types[] = {
      {"f.a", DataType::INT32}, {"f.b", DataType::UINT8}, {"f.c", DataType::FLOAT},
      {"f.d", DataType::UINT8}, {"f.e", DataType::INT32}, {"f.g", DataType::INT32},
  };
  // `at` throws if a name was never typed, so every store must have entered its type.
  for (const auto& [name, type] : types) EXPECT_EQ(l.gen.State.VarTypes.at(name), type) << name;
  // Storing None emits nothing and marks the name; a later value unmarks it.
  EXPECT_TRUE(l.gen.State.NoneValuedNames.contains("f.d"));
  l.Lower("    d = 1\n");
  EXPECT_FALSE(l.gen.State.NoneValuedNames.contains("f.d"));
  // A compile-time text follows the variable; a one-character text too
  // (its value is the character code; print writes the character).
  EXPECT_EQ(l.gen.State.StringValues.at("f.g"), "abcd");
  EXPECT_EQ(l.gen.State.StringValues.at("f.e"), "A");
  // Locals hold no compile-time constants: they are read at run time.
  EXPECT_FALSE(l.gen.State.Constants.contains("f.a"));
}

} // namespace

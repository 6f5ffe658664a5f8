/*
 * Tests Intrinsics::TryEvalConstAddress on constant address expressions, ResolveMROMethod's walk
 * along base-method prefixes, and IntrinsicNames::ResolveHandlerName through an alias cycle. The
 * fixture parses expression text into its own arena and registers ClassInfo records, each with a
 * base prefix and direct methods.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "irgen/Generator.h"
#include "irgen/Intrinsics.h"
#include "support/ParseHelpers.h"

using tevko::common::Arena;
using tevko::irgen::ClassInfo;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::IntrinsicNames;
using tevko::irgen::Intrinsics;

namespace {

struct IntrinsicsTest : ::testing::Test {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  Arena arena;
  std::optional<std::int32_t> Address(const char* text) {
    return Intrinsics(gen).TryEvalConstAddress(*tevko::testing::ParseExpressionText(text, arena));
  }
  void AddClass(const std::string& name, const std::string& basePrefix, std::initializer_list<const char*> methods) {
    ClassInfo info;
    info.BaseMethodPrefix = basePrefix;
    for (const char* m : methods) info.DirectMethods.insert(m);
    gen.State.Classes[name] = std::move(info);
  }
};

// Worked values: -7 // 2 floors to -4, and 0x4000 - 4 = 16380. -7 / 2 truncates to -3. The most
// negative int divided by -1 wraps back to itself, and its % -1 is 0. 0x80000000 is taken as
// unsigned, so >> 24 gives 128. 2147483647 + 1 wraps. In the last case ~0 & 0xFF = 0xFF and 0x100
// ^ 1 = 0x101, which OR to 0x1FF.
TEST_F(IntrinsicsTest, ConstantAddressesFollowTheCompilersIntegerArithmetic) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0x4000 + 8 * 2", 16400},
      {"0x4000 + (-7) // 2", 16380},  // // floors
      {"-7 % 2", 1},                   // % takes the divisor's sign
      {"7 % -2", -1},
      {"-7 / 2", -3},                  // / truncates
      {"(0 - 2147483647 - 1) // -1", -2147483647 - 1},
      {"(0 - 2147483647 - 1) % -1", 0},
      {"0x80000000 >> 24", 128},        // a word at or above 2**31 is unsigned
      {"0xEB000000 // 0x1000000", 235},
      {"-16 >> 2", -4},
      {"2147483647 + 1", -2147483647 - 1},
      {"~0 & 0xFF | 0x100 ^ 1", 0x1FF},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Address(text), std::optional<std::int32_t>(value)) << text;
}

// Division by zero anywhere in the expression, comparisons, **, not, a shift past 32 bits and
// 0xFFFFFFFF + 1 (2**32) all give nullopt.
TEST_F(IntrinsicsTest, ConstantAddressesGiveNoneForWhatDoesNotFold) {
  // Past 32 bits (1 << 33) the lowering refuses what Python would give.
  for (const char* text : {"1 // 0", "1 % 0", "1 / 0", "0x20 + 1 // 0", "1 < 2", "2 ** 3", "not 1", "1 << 33",
                           "0xFFFFFFFF + 1"})
    EXPECT_EQ(Address(text), std::nullopt) << text;
}

// Each added constant shadows the last: BASE, then main.BASE for the function being lowered, then
// inline1.BASE once an inline prefix is set. The sums go 0x25, 0x45, 0x85.
TEST_F(IntrinsicsTest, ConstantAddressNamesAreLookedUpInnermostFirst) {
  gen.LowerAs("main");
  gen.State.Constants["BASE"] = 0x20;
  EXPECT_EQ(Address("BASE + 5"), 0x25);
  gen.State.Constants["main.BASE"] = 0x40;
  EXPECT_EQ(Address("BASE + 5"), 0x45);
  gen.Inline().InlinePrefix = "inline1.";
  gen.State.Constants["inline1.BASE"] = 0x80;
  EXPECT_EQ(Address("BASE + 5"), 0x85);
}

// C's chain is C → B → A through the prefixes "B_" and "A_". m stops at B, which redefines it. A
// method that no class defines, or an unknown class, gives back the class asked for.
TEST_F(IntrinsicsTest, MethodsResolveToTheNearestDefiningClass) {
  AddClass("A", "", {"m", "only_a"});
  AddClass("B", "A_", {"m"});
  AddClass("C", "B_", {"other"});
  const struct {
    const char *cls, *method, *owner;
  } cases[] = {
      {"C", "m", "B"}, {"C", "only_a", "A"}, {"C", "other", "C"}, {"B", "m", "B"},
      {"A", "m", "A"}, {"C", "missing", "C"},  // no class defines it: the class asked for
      {"Unknown", "m", "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(gen.Program.ResolveMROMethod(c.cls, c.method), c.owner) << c.cls << "." << c.method;
}

// "Lib_" names no class in Classes, so the walk stops at D. X and Y name each other as bases; the
// walk ends and returns X.
TEST_F(IntrinsicsTest, MethodWalkEndsAtABaseWithoutRecordAndOnCycles) {
  AddClass("D", "Lib_", {});  // a base the program does not lay out
  EXPECT_EQ(gen.Program.ResolveMROMethod("D", "m"), "D");
  AddClass("X", "Y_", {});
  AddClass("Y", "X_", {});
  EXPECT_EQ(gen.Program.ResolveMROMethod("X", "m"), "X");
}

TEST_F(IntrinsicsTest, HandlerNamesFollowBoundedAliasCycles) {
  // A two-name cycle in the alias table: the walk stops instead of hanging.
  gen.Aliases().Bind(gen.Sym("inline1.h"), gen.Sym("inline1.g"));
  gen.Aliases().Bind(gen.Sym("inline1.g"), gen.Sym("inline1.h"));
  gen.Inline().InlinePrefix = "inline1.";
  const std::string resolved = IntrinsicNames(gen).ResolveHandlerName("h");
  // Either name is accepted: the test only requires that the walk ends inside the two-name cycle.
  EXPECT_TRUE(resolved == "h" || resolved == "g") << resolved;
}

} // namespace

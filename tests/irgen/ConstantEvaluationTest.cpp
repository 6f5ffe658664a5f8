/*
 * Checks the generator's compile-time folding. EvaluateConstantExpr reduces parsed expression text
 * to an int32 or throws a CompilerError whose type and message the fixture joins into one string.
 * TryEvalValue reports the exact 64-bit value behind a wrapped result. Names fold through the
 * state's constants and symbols, with the module prefix and the function being lowered taken into
 * account. ResolveArraySizeExpr accepts a narrower set of size texts. FlashPtrType follows the
 * device architecture.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/CompilerError.h"
#include "irgen/Generator.h"
#include "support/ParseHelpers.h"

using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;

namespace {

// programLevel is declared before gen because gen's constructor takes it.
struct ConstantEvaluationTest : ::testing::Test {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  Arena arena;
  std::int32_t Fold(const char* text) {
    return gen.EvaluateConstantExpr(tevko::testing::ParseExpressionText(text, arena));
  }
  // "<error type>: <message>", or "" when the expression folds.
  std::string Refusal(const char* text) {
    try {
      Fold(text);
    } catch (const CompilerError& e) {
      return e.ErrorType() + ": " + e.what();
    }
    return "";
  }
};

// Division and modulo floor as in Python: -7 // 2 is -4 and -7 % 2 is 1, the result taking the
// divisor's sign. Sums past int32 wrap, so 2147483647 + 1 gives the INT32_MIN pattern. In `6 & 3 |
// 8 ^ 1`, & binds first (2), then ^ (9), then | gives 11.
TEST_F(ConstantEvaluationTest, IntegerArithmetic) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"-7 // 2", -4},          {"7 // -2", -4},          {"-7 % 2", 1},
      {"7 % -2", -1},           {"7 % 2", 1},             {"2147483647 + 1", -2147483647 - 1},
      {"-2147483648 % -1", 0},  {"0 - 2147483648", -2147483647 - 1}, {"-2147483648 // -1", -2147483647 - 1},
      {"-16 >> 2", -4},         {"-1 >> 40", -1},         {"6 & 3 | 8 ^ 1", 11},
      {"~5", -6},               {"-(3)", -3},             {"0x10 * 2", 32},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(Fold(text), value) << text;
  // The patterns above 2**31 are uint32 values, not negative ones.
  const std::pair<const char*, std::int64_t> exact[] = {
      {"2147483647 + 1", 2147483648LL}, {"-2147483648 // -1", 2147483648LL}, {"0 - 2147483648", -2147483648LL},
  };
  // The same wrapped patterns come back exactly from TryEvalValue, e.g. 2147483648 instead of
  // -2147483648.
  for (const auto& [text, value] : exact)
    EXPECT_EQ(gen.TryEvalValue(tevko::testing::ParseExpressionText(text, arena)), value) << text;
}

// A value that fits neither int32 nor uint32 is a ValueError, as is division by zero. Operators
// without an integer result, such as `/`, comparisons, `**` and `not`, along with unknown names,
// `True` and unregistered calls, fail as not constant.
TEST_F(ConstantEvaluationTest, RefusalsAndNonConstants) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 // 0", "ValueError: integer division or modulo by zero"},
      {"1 % 0", "ValueError: integer division or modulo by zero"},
      // Python's integers would not wrap: 2**32 and 2**33 have no 32-bit value.
      {"65536 * 65536", "ValueError: the integer value does not fit in 32 bits (an int32 or a uint32)"},
      {"-2147483648 - 1", "ValueError: the integer value does not fit in 32 bits (an int32 or a uint32)"},
      {"1 << 33", "ValueError: the integer value does not fit in 32 bits (an int32 or a uint32)"},
      {"1 << -1", "CompileError: Not a constant expression"},
      // `/` gives a float (-7 / 2 is -3.5): no integer stands for it.
      {"-7 / 2", "CompileError: Not a constant expression"},
      {"8 / 2", "CompileError: Not a constant expression"},
      {"1 < 2", "CompileError: Not a constant expression"},
      {"2 ** 3", "CompileError: Not a constant expression"},
      {"not 1", "CompileError: Not a constant expression"},
      {"x + 1", "CompileError: Not a constant expression"},
      {"True", "CompileError: Not a constant expression"},
      {"ptr(5)", "CompileError: Not a constant expression"},  // ptr is no builtin yet
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(Refusal(text), message) << text;
}

// k resolves as main.k only after LowerAs("main"), and LIMIT through the m_ prefix. N is found as
// cfg_N through the registered cfg module scope.
TEST_F(ConstantEvaluationTest, NamesStringsAndWrappers) {
  gen.State.Constants["F_CPU"] = 16000000;
  gen.State.Constants["main.k"] = 3;
  gen.State.Symbols["m_LIMIT"] = {false, 9, tevko::ir::DataType::UINT8};
  gen.State.Symbols["m_PORT"] = {true, 0x25, tevko::ir::DataType::UINT8};
  gen.State.Symbols["cfg_N"] = {false, 4, tevko::ir::DataType::UINT8};
  gen.State.ModuleScopes["cfg"] = std::make_shared<tevko::irgen::ModuleScope>();
  gen.State.BuiltinNames.insert("ptr");
  gen.LowerAs("main");
  gen.ModulePrefix() = "m_";
  EXPECT_EQ(Fold("F_CPU // 100000"), 160);
  EXPECT_EQ(Fold("k * 2"), 6);
  EXPECT_EQ(Fold("LIMIT"), 9);
  EXPECT_EQ(Fold("N"), 4);
  // The first Symbols member marks PORT as an address, which does not fold even though it has a
  // value.
  EXPECT_EQ(Refusal("PORT"), "CompileError: Not a constant expression");  // an address is no constant
  EXPECT_EQ(Fold("ptr(0x25)"), 0x25);
  EXPECT_EQ(Fold("PIORegister(7)"), 7);
  // Each distinct string gets the next number from 256 on; repeating "hello" reuses 256, and "x"
  // then takes 257.
  EXPECT_EQ(Fold("\"hello\""), 256);
  EXPECT_EQ(Fold("\"hello\""), 256);
  EXPECT_EQ(Fold("\"x\""), 257);
}

// Size texts are trimmed and may be a literal, a name, or a single product of two. A third factor
// is refused, with the message naming the text right of the first `*`. Addresses, sums, unknown
// names and values past 32 bits are refused too.
TEST_F(ConstantEvaluationTest, ArraySizes) {
  gen.State.Constants["N"] = 4;
  gen.State.Symbols["m_ROWS"] = {false, 3, tevko::ir::DataType::UINT8};
  gen.State.Symbols["REG"] = {true, 0x40, tevko::ir::DataType::UINT8};
  gen.ModulePrefix() = "m_";
  EXPECT_EQ(gen.ResolveArraySizeExpr("16"), 16);
  EXPECT_EQ(gen.ResolveArraySizeExpr(" N "), 4);
  EXPECT_EQ(gen.ResolveArraySizeExpr("N * 2"), 8);
  EXPECT_EQ(gen.ResolveArraySizeExpr("ROWS*N"), 12);
  const std::pair<const char*, const char*> refused[] = {
      {"n", "Array size 'n' is not a compile-time constant"},
      {"REG", "Array size 'REG' is not a compile-time constant"},
      {"2 * 3 * 4", "Array size '3 * 4' is not a compile-time constant"},
      {"99999999999", "Array size '99999999999' is not a compile-time constant"},
      {"65536 * 65536", "Array size '65536 * 65536' is not a compile-time constant"},
      {"N + 1", "Array size 'N + 1' is not a compile-time constant"},
  };
  for (const auto& [text, message] : refused) {
    try {
      gen.ResolveArraySizeExpr(text);
      ADD_FAILURE() << text;
    } catch (const CompilerError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

} // namespace

namespace {

// Without an architecture set, and for avr, flash pointers are UINT16; arm gives UINT32.
TEST(FlashPtrTypeTest, FollowsThePointerWidthOfTheTarget) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  EXPECT_EQ(gen.Program.FlashPtrType(), tevko::ir::DataType::UINT16);
  gen.State.Device.Arch = "avr";
  EXPECT_EQ(gen.Program.FlashPtrType(), tevko::ir::DataType::UINT16);
  gen.State.Device.Arch = "arm";
  EXPECT_EQ(gen.Program.FlashPtrType(), tevko::ir::DataType::UINT32);
}

} // namespace

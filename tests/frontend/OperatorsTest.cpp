/*
 * Pins the operator enums of Operators.h to fixed integer values and checks the name, printed
 * symbol and Python special-method name each one maps to. It also checks how augmented-assignment
 * tokens map to AugOp. An empty dunder string marks an operator that has no method to call. For
 * such binary operators the printed symbol is the operator's name, not a sign.
 */
#include "frontend/Operators.h"

#include <gtest/gtest.h>

#include <string>

namespace tevko::frontend {
namespace {

TEST(OperatorsTest, BinaryOperatorsNameSymbolAndMethod) {
  struct Case {
    BinaryOp op;
    // The expected enum ordinal, so any reordering of BinaryOp fails here; for example, Div must
    // stay 3 and IsNot 23, with gaps for operators this table does not list.
    int value;
    const char* name;
    const char* symbol;
    const char* dunder;
  };
  const Case cases[] = {
      {BinaryOp::Add, 0, "Add", "+", "__add__"},
      {BinaryOp::Div, 3, "Div", "/", "__truediv__"},
      {BinaryOp::FloorDiv, 4, "FloorDiv", "//", "__floordiv__"},
      {BinaryOp::NotEqual, 7, "NotEqual", "!=", "__ne__"},
      {BinaryOp::Greater, 9, "Greater", ">", "__gt__"},
      {BinaryOp::LessEq, 10, "LessEq", "<=", "__le__"},
      {BinaryOp::And, 12, "And", "And", ""},
      {BinaryOp::BitOr, 15, "BitOr", "|", "__or__"},
      {BinaryOp::RShift, 18, "RShift", ">>", "__rshift__"},
      {BinaryOp::Pow, 19, "Pow", "Pow", ""},
      {BinaryOp::IsNot, 23, "IsNot", "IsNot", ""},
  };
  for (const Case& c : cases) {
    // The op's name is streamed after each expectation so a failing row can be told apart from the
    // others.
    EXPECT_EQ(static_cast<int>(c.op), c.value) << c.name;
    EXPECT_EQ(BinaryOpName(c.op), c.name);
    EXPECT_EQ(BinaryOpSymbol(c.op), c.symbol) << c.name;
    EXPECT_EQ(BinaryOpDunder(c.op), c.dunder) << c.name;
  }
}

TEST(OperatorsTest, UnaryOperators) {
  EXPECT_EQ(static_cast<int>(UnaryOp::Deref), 3);
  EXPECT_EQ(UnaryOpName(UnaryOp::Negate), "Negate");
  EXPECT_EQ(UnaryOpDunder(UnaryOp::Negate), "__neg__");
  EXPECT_EQ(UnaryOpDunder(UnaryOp::BitNot), "__invert__");
  // Not and Deref both expect an empty dunder, so no special method is named for them, unlike
  // Negate and BitNot.
  EXPECT_EQ(UnaryOpDunder(UnaryOp::Not), "");
  EXPECT_EQ(UnaryOpDunder(UnaryOp::Deref), "");
}

TEST(OperatorsTest, AugmentedOperatorsTokenAndMethods) {
  struct Case {
    TokenType token;
    AugOp op;
    const char* inPlace;
    const char* plain;
  };
  const Case cases[] = {
      {TokenType::PlusEqual, AugOp::Add, "__iadd__", "__add__"},
      {TokenType::MinusEqual, AugOp::Sub, "__isub__", "__sub__"},
      {TokenType::StarEqual, AugOp::Mul, "__imul__", "__mul__"},
      {TokenType::SlashEqual, AugOp::Div, "", ""},
      {TokenType::FloorDivEqual, AugOp::FloorDiv, "__ifloordiv__", "__floordiv__"},
      {TokenType::PercentEqual, AugOp::Mod, "__imod__", "__mod__"},
      {TokenType::AmpEqual, AugOp::BitAnd, "__iand__", "__and__"},
      {TokenType::PipeEqual, AugOp::BitOr, "__ior__", "__or__"},
      {TokenType::CaretEqual, AugOp::BitXor, "__ixor__", "__xor__"},
      {TokenType::LShiftEqual, AugOp::LShift, "__ilshift__", "__lshift__"},
      {TokenType::RShiftEqual, AugOp::RShift, "__irshift__", "__rshift__"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AugOpOfToken(c.token), c.op) << AugOpName(c.op);
    EXPECT_EQ(AugOpInPlaceDunder(c.op), c.inPlace) << AugOpName(c.op);
    EXPECT_EQ(AugOpBinaryDunder(c.op), c.plain) << AugOpName(c.op);
  }
  // Tokens that are not augmented assignments, including plain '=' and the bare '+', must give
  // std::nullopt rather than some AugOp.
  EXPECT_EQ(AugOpOfToken(TokenType::Equal), std::nullopt);
  EXPECT_EQ(AugOpOfToken(TokenType::Plus), std::nullopt);
}

} // namespace
} // namespace tevko::frontend

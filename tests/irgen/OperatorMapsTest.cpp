/*
 * Checks that front-end operators map to IR operators by name. Each listed binary and unary
 * operator must get its stated IR counterpart. Each augmented operator must get the IR binary
 * operator whose name text is the same. Operators with no IR counterpart must throw
 * std::logic_error with an exact message.
 */
#include "irgen/OperatorMaps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

namespace fe = tevko::frontend;
namespace ir = tevko::ir;
using tevko::irgen::MapAugOp;
using tevko::irgen::MapBinaryOp;
using tevko::irgen::MapUnaryOp;

// The two enumerations order the comparisons differently, so the maps go by
// name, never by number.
TEST(OperatorMapsTest, OperatorsMapByName) {
  const std::pair<fe::BinaryOp, ir::BinaryOp> binary[] = {
      {fe::BinaryOp::Add, ir::BinaryOp::Add},           {fe::BinaryOp::Div, ir::BinaryOp::Div},
      {fe::BinaryOp::FloorDiv, ir::BinaryOp::FloorDiv}, {fe::BinaryOp::Mod, ir::BinaryOp::Mod},
      {fe::BinaryOp::Less, ir::BinaryOp::LessThan},     {fe::BinaryOp::Greater, ir::BinaryOp::GreaterThan},
      {fe::BinaryOp::LessEq, ir::BinaryOp::LessEqual},  {fe::BinaryOp::GreaterEq, ir::BinaryOp::GreaterEqual},
      {fe::BinaryOp::NotEqual, ir::BinaryOp::NotEqual}, {fe::BinaryOp::BitAnd, ir::BinaryOp::BitAnd},
      {fe::BinaryOp::BitOr, ir::BinaryOp::BitOr},       {fe::BinaryOp::RShift, ir::BinaryOp::RShift},
  };
  // Streaming the operator's name on failure shows which pair broke, not just a bare number.
  for (const auto& [source, target] : binary)
    EXPECT_EQ(MapBinaryOp(source), target) << fe::BinaryOpName(source);
  EXPECT_EQ(MapUnaryOp(fe::UnaryOp::Negate), ir::UnaryOp::Neg);
  EXPECT_EQ(MapUnaryOp(fe::UnaryOp::Not), ir::UnaryOp::Not);
  EXPECT_EQ(MapUnaryOp(fe::UnaryOp::BitNot), ir::UnaryOp::BitNot);
  // Every augmented operator has an IR operator of the same name.
  for (int i = 0; i <= 10; ++i) {
    // Casts each value from 0 to 10 to AugOp; comparing name texts checks the mapping without
    // relying on numbering.
    auto op = static_cast<fe::AugOp>(i);
    EXPECT_EQ(ir::BinaryOpName(MapAugOp(op)), fe::AugOpName(op));
  }
}

TEST(OperatorMapsTest, OperatorsWithoutAnIrCounterpartArePlainFailures) {
  // Each pair is an operator and the exact text its refusal must carry.
  const std::pair<fe::BinaryOp, const char*> binary[] = {
      {fe::BinaryOp::And, "BinaryOp And has no IR equivalent"},
      {fe::BinaryOp::Or, "BinaryOp Or has no IR equivalent"},
      {fe::BinaryOp::Pow, "BinaryOp Pow has no IR equivalent"},
      {fe::BinaryOp::In, "BinaryOp In has no IR equivalent"},
      {fe::BinaryOp::NotIn, "BinaryOp NotIn has no IR equivalent"},
      {fe::BinaryOp::Is, "BinaryOp Is has no IR equivalent"},
      {fe::BinaryOp::IsNot, "BinaryOp IsNot has no IR equivalent"},
  };
  for (const auto& [op, message] : binary) {
    try {
      MapBinaryOp(op);
      // Reached only when no exception is thrown; it records a failure and the loop moves on to
      // the next operator.
      ADD_FAILURE() << message;
    } catch (const std::logic_error& e) {
      // The catch accepts any type derived from std::logic_error, but the text must match exactly.
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  try {
    MapUnaryOp(fe::UnaryOp::Deref);
    ADD_FAILURE() << "Deref";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "UnaryOp Deref has no IR equivalent");
  }
}

} // namespace

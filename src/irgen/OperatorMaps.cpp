/*
 * Translates the syntax tree's binary, unary and augmented operators into IR operators by
 * expanding the operator tables. Each frontend entry's IrOp column names a constant in ir_binary
 * or ir_unary, which holds either the matching IR member or None. The private lookup functions
 * switch over the frontend members. The public Map functions unwrap that result or throw
 * std::logic_error. Augmented assignments map through the binary constants.
 */
#include "irgen/OperatorMaps.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace tevko::irgen {

namespace {

// The table's IR column names members of the IR enumerations, or None; these
// constants give each such name a value, so a misspelt member does not compile.
namespace ir_binary {
// With this macro defined, the include emits one optional constant per IR binary operator that
// Operators.def lists.
#define TEVKO_IR_BINARY_OP(Name, Value) \
  [[maybe_unused]] constexpr std::optional<ir::BinaryOp> Name = ir::BinaryOp::Name;
#include "ir/Operators.def"
[[maybe_unused]] constexpr std::optional<ir::BinaryOp> None = std::nullopt;
} // namespace ir_binary

namespace ir_unary {
#define TEVKO_IR_UNARY_OP(Name, Value) \
  [[maybe_unused]] constexpr std::optional<ir::UnaryOp> Name = ir::UnaryOp::Name;
#include "ir/Operators.def"
[[maybe_unused]] constexpr std::optional<ir::UnaryOp> None = std::nullopt;
} // namespace ir_unary

std::optional<ir::BinaryOp> IrBinaryOf(frontend::BinaryOp op) {
  switch (op) {
// One case per frontend binary operator; an IrOp of None makes the case return nullopt.
#define TEVKO_BINARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case frontend::BinaryOp::Name:                            \
    return ir_binary::IrOp;
#include "frontend/Operators.def"
  }
  // Reached only for a value that matches no listed member, such as an integer cast to the
  // enumeration.
  return std::nullopt;
}

std::optional<ir::UnaryOp> IrUnaryOf(frontend::UnaryOp op) {
  switch (op) {
#define TEVKO_UNARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case frontend::UnaryOp::Name:                            \
    return ir_unary::IrOp;
#include "frontend/Operators.def"
  }
  return std::nullopt;
}

std::optional<ir::BinaryOp> IrAugOf(frontend::AugOp op) {
  switch (op) {
#define TEVKO_AUG_OP(Name, Value, Token, Symbol, InPlaceDunder, IrOp) \
  case frontend::AugOp::Name:                                          \
    return ir_binary::IrOp;
#include "frontend/Operators.def"
  }
  return std::nullopt;
}

// Being [[noreturn]] lets each Map function end on this call without a return statement.
[[noreturn]] void NoIrEquivalent(std::string_view family, std::string_view name) {
  throw std::logic_error(std::string(family) + " " + std::string(name) + " has no IR equivalent");
}

} // namespace

// A None entry and an unlisted value both give nullopt here, so both throw.
ir::BinaryOp MapBinaryOp(frontend::BinaryOp op) {
  if (std::optional<ir::BinaryOp> mapped = IrBinaryOf(op)) return *mapped;
  NoIrEquivalent("BinaryOp", frontend::BinaryOpName(op));
}

ir::UnaryOp MapUnaryOp(frontend::UnaryOp op) {
  if (std::optional<ir::UnaryOp> mapped = IrUnaryOf(op)) return *mapped;
  NoIrEquivalent("UnaryOp", frontend::UnaryOpName(op));
}

ir::BinaryOp MapAugOp(frontend::AugOp op) {
  if (std::optional<ir::BinaryOp> mapped = IrAugOf(op)) return *mapped;
  NoIrEquivalent("AugOp", frontend::AugOpName(op));
}

} // namespace tevko::irgen

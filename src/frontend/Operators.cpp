/*
 * Gives each operator enumerator its member name, its printed symbol or its overloading method,
 * and turns an augmented-assignment token back into its operator. Each function expands the
 * Operators.def table into one switch case per row, so a new row reaches every lookup at once. The
 * return after each switch serves a value that matches no row. AugOpBinaryDunder alone is derived,
 * cut from the in-place method name instead of read from the table.
 */
#include "frontend/Operators.h"

namespace tevko::frontend {

std::string_view BinaryOpName(BinaryOp op) {
  switch (op) {
#define TEVKO_BINARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case BinaryOp::Name:                                      \
    return #Name;
#include "frontend/Operators.def"
  }
  // Reached only by a value cast into the enum that no table row defines.
  return "?";
}

std::string_view UnaryOpName(UnaryOp op) {
  switch (op) {
#define TEVKO_UNARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case UnaryOp::Name:                                      \
    return #Name;
#include "frontend/Operators.def"
  }
  return "?";
}

std::string_view AugOpName(AugOp op) {
  switch (op) {
#define TEVKO_AUG_OP(Name, Value, Token, Symbol, InPlaceDunder, IrOp) \
  case AugOp::Name:                                                    \
    return #Name;
#include "frontend/Operators.def"
  }
  return "?";
}

std::string_view BinaryOpSymbol(BinaryOp op) {
  switch (op) {
#define TEVKO_BINARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case BinaryOp::Name:                                      \
    return Symbol;
#include "frontend/Operators.def"
  }
  return "?";
}

std::string_view BinaryOpDunder(BinaryOp op) {
  switch (op) {
#define TEVKO_BINARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case BinaryOp::Name:                                      \
    return Dunder;
#include "frontend/Operators.def"
  }
  // An out-of-table value reads the same as an operator that cannot be overloaded.
  return "";
}

std::string_view UnaryOpDunder(UnaryOp op) {
  switch (op) {
#define TEVKO_UNARY_OP(Name, Value, Symbol, Dunder, IrOp) \
  case UnaryOp::Name:                                      \
    return Dunder;
#include "frontend/Operators.def"
  }
  return "";
}

std::string_view AugOpInPlaceDunder(AugOp op) {
  switch (op) {
#define TEVKO_AUG_OP(Name, Value, Token, Symbol, InPlaceDunder, IrOp) \
  case AugOp::Name:                                                    \
    return InPlaceDunder;
#include "frontend/Operators.def"
  }
  return "";
}

std::string AugOpBinaryDunder(AugOp op) {
  std::string_view inPlace = AugOpInPlaceDunder(op);
  if (inPlace.empty()) return "";
  // Drops the first three characters, "__i", and puts the two leading underscores back: "__iadd__"
  // becomes "add__" and then "__add__".
  return "__" + std::string(inPlace.substr(3));
}

std::optional<AugOp> AugOpOfToken(TokenType type) {
  switch (type) {
#define TEVKO_AUG_OP(Name, Value, Token, Symbol, InPlaceDunder, IrOp) \
  case TokenType::Token:                                               \
    return AugOp::Name;
#include "frontend/Operators.def"
  // Any token that no augmented-operator row names lands here.
  default:
    return std::nullopt;
  }
}

} // namespace tevko::frontend

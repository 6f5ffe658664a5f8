// The syntax tree's operators and what each one means elsewhere: the text a
// message prints for it and the method that overloads it. All of it comes
// from the one operator table, Operators.def.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/Token.h"

namespace tevko::frontend {

// Operator enumerations; the values are fixed. One byte each, so that a
// node's operator fits the spare bytes of the node header.
enum class BinaryOp : std::uint8_t {
#define TEVKO_BINARY_OP(Name, Value, Symbol, Dunder, IrOp) Name = Value,
#include "frontend/Operators.def"
};

enum class UnaryOp : std::uint8_t {
#define TEVKO_UNARY_OP(Name, Value, Symbol, Dunder, IrOp) Name = Value,
#include "frontend/Operators.def"
};

enum class AugOp : std::uint8_t {
#define TEVKO_AUG_OP(Name, Value, Token, Symbol, InPlaceDunder, IrOp) Name = Value,
#include "frontend/Operators.def"
};

// Member names as written in the enumerations ("Add", "LessEq", "Negate").
std::string_view BinaryOpName(BinaryOp op);
std::string_view UnaryOpName(UnaryOp op);
std::string_view AugOpName(AugOp op);

// The text a message prints for the operator: "+", "<=", "|"; the member's
// name for the operators spelt with words or several tokens ("And", "IsNot").
std::string_view BinaryOpSymbol(BinaryOp op);

// The method a class defines to overload the operator ("__add__",
// "__truediv__", "__neg__"); "" when the operator cannot be overloaded.
std::string_view BinaryOpDunder(BinaryOp op);
std::string_view UnaryOpDunder(UnaryOp op);
// "__iadd__" for +=; "" for /=, which has no in-place method.
std::string_view AugOpInPlaceDunder(AugOp op);
// The plain method an augmented operator falls back to: the in-place name
// without its "i" ("__add__" for +=); "" when there is no in-place method.
std::string AugOpBinaryDunder(AugOp op);

// The augmented operator a token spells ("+=" gives Add); none for any other
// token.
std::optional<AugOp> AugOpOfToken(TokenType type);

} // namespace tevko::frontend

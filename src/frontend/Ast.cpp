#include "frontend/Ast.h"

namespace tevko::frontend {

std::string_view NodeClassName(NodeKind kind) {
  switch (kind) {
#define TEVKO_NODE(Kind, Class, Family, Children) \
  case NodeKind::Kind:                  \
    return #Class;
#include "frontend/NodeKinds.def"
  }
  return "ASTNode";
}

NodeFamily NodeFamilyOf(NodeKind kind) {
  switch (kind) {
#define TEVKO_NODE(Kind, Class, Family, Children) \
  case NodeKind::Kind:                  \
    return NodeFamily::Family;
#include "frontend/NodeKinds.def"
  }
  return NodeFamily::Expression;
}

ASTNode* CopyNode(common::Arena& arena, const ASTNode& node) {
  switch (node.Kind) {
#define TEVKO_NODE(Kind, Class, Family, Children) \
  case NodeKind::Kind:                            \
    return CopyNode(arena, static_cast<const Class*>(&node));
#include "frontend/NodeKinds.def"
  }
  return nullptr;
}

std::string_view BinaryOpName(BinaryOp op) {
  switch (op) {
  case BinaryOp::Add: return "Add";
  case BinaryOp::Sub: return "Sub";
  case BinaryOp::Mul: return "Mul";
  case BinaryOp::Div: return "Div";
  case BinaryOp::FloorDiv: return "FloorDiv";
  case BinaryOp::Mod: return "Mod";
  case BinaryOp::Equal: return "Equal";
  case BinaryOp::NotEqual: return "NotEqual";
  case BinaryOp::Less: return "Less";
  case BinaryOp::Greater: return "Greater";
  case BinaryOp::LessEq: return "LessEq";
  case BinaryOp::GreaterEq: return "GreaterEq";
  case BinaryOp::And: return "And";
  case BinaryOp::Or: return "Or";
  case BinaryOp::BitAnd: return "BitAnd";
  case BinaryOp::BitOr: return "BitOr";
  case BinaryOp::BitXor: return "BitXor";
  case BinaryOp::LShift: return "LShift";
  case BinaryOp::RShift: return "RShift";
  case BinaryOp::Pow: return "Pow";
  case BinaryOp::In: return "In";
  case BinaryOp::NotIn: return "NotIn";
  case BinaryOp::Is: return "Is";
  case BinaryOp::IsNot: return "IsNot";
  }
  return "?";
}

std::string_view UnaryOpName(UnaryOp op) {
  switch (op) {
  case UnaryOp::Negate: return "Negate";
  case UnaryOp::Not: return "Not";
  case UnaryOp::BitNot: return "BitNot";
  case UnaryOp::Deref: return "Deref";
  }
  return "?";
}

std::string_view AugOpName(AugOp op) {
  switch (op) {
  case AugOp::Add: return "Add";
  case AugOp::Sub: return "Sub";
  case AugOp::Mul: return "Mul";
  case AugOp::Div: return "Div";
  case AugOp::FloorDiv: return "FloorDiv";
  case AugOp::Mod: return "Mod";
  case AugOp::BitAnd: return "BitAnd";
  case AugOp::BitOr: return "BitOr";
  case AugOp::BitXor: return "BitXor";
  case AugOp::LShift: return "LShift";
  case AugOp::RShift: return "RShift";
  }
  return "?";
}

} // namespace tevko::frontend

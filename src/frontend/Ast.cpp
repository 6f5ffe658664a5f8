#include "frontend/Ast.h"

namespace tevko::frontend {

// The most numerous nodes keep their one-byte members in the header's spare
// bytes; a one-byte member declared after a pointer would cost a word per node.
static_assert(sizeof(VariableExpr) == 16);
static_assert(sizeof(BinaryExpr) == 24);
static_assert(sizeof(UnaryExpr) == 16);
// A function's ten flags fit there too, as single bits; its decorator
// arguments are one pointer.
static_assert(sizeof(FunctionDef) == 64);
// Declared types are interned names, not strings of their own.
static_assert(sizeof(VarDecl) == 32);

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

} // namespace tevko::frontend

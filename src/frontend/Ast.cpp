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

} // namespace tevko::frontend

#include "frontend/Ast.h"

namespace tevko::frontend {

std::string_view NodeClassName(NodeKind kind) {
  switch (kind) {
#define TEVKO_NODE(Kind, Class, Family) \
  case NodeKind::Kind:                  \
    return #Class;
#include "frontend/NodeKinds.def"
  }
  return "ASTNode";
}

NodeFamily NodeFamilyOf(NodeKind kind) {
  switch (kind) {
#define TEVKO_NODE(Kind, Class, Family) \
  case NodeKind::Kind:                  \
    return NodeFamily::Family;
#include "frontend/NodeKinds.def"
  }
  return NodeFamily::Expression;
}

} // namespace tevko::frontend

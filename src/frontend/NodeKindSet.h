// A set of syntax-tree node kinds, one bit per kind. Tree walks take one to
// say which kinds of node they descend into.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "frontend/Ast.h"

namespace tevko::frontend {

class NodeKindSet {
public:
  constexpr NodeKindSet() = default;
  constexpr NodeKindSet(std::initializer_list<NodeKind> kinds) {
    for (NodeKind kind : kinds) bits_ |= Bit(kind);
  }

  // Every kind of one family (statements, expressions, the program).
  static constexpr NodeKindSet Family(NodeFamily family) {
    NodeKindSet set;
#define TEVKO_NODE(Kind, Class, FamilyName, Children) \
  if (NodeFamily::FamilyName == family) set.bits_ |= Bit(NodeKind::Kind);
#include "frontend/NodeKinds.def"
    return set;
  }

  constexpr bool Contains(NodeKind kind) const { return (bits_ & Bit(kind)) != 0; }
  constexpr NodeKindSet With(NodeKindSet other) const { return FromBits(bits_ | other.bits_); }
  constexpr NodeKindSet Without(NodeKindSet other) const { return FromBits(bits_ & ~other.bits_); }
  constexpr bool operator==(const NodeKindSet&) const = default;

private:
  static constexpr std::uint64_t Bit(NodeKind kind) {
    return std::uint64_t{1} << static_cast<unsigned>(kind);
  }
  static constexpr NodeKindSet FromBits(std::uint64_t bits) {
    NodeKindSet set;
    set.bits_ = bits;
    return set;
  }

  std::uint64_t bits_ = 0;
};

namespace detail {
constexpr int CountNodeKinds() {
  int count = 0;
#define TEVKO_NODE(Kind, Class, Family, Children) ++count;
#include "frontend/NodeKinds.def"
  return count;
}
} // namespace detail
static_assert(detail::CountNodeKinds() <= 64, "NodeKindSet holds one bit per node kind");

} // namespace tevko::frontend

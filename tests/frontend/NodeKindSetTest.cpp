/*
 * Checks NodeKindSet against the kind table in NodeKinds.def. Each family set must hold exactly
 * the kinds the table files under that family, and building, adding, removing and comparing sets
 * must keep the bits at both ends of the table.
 */
#include "frontend/NodeKindSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace tevko::frontend {
namespace {

// Expands the X-macro once per TEVKO_NODE row and uses only the Kind column, so the vector lists
// every kind in table order; front() and back() are the table's first and last rows.
std::vector<NodeKind> AllKinds() {
  std::vector<NodeKind> kinds;
#define TEVKO_NODE(Kind, Class, Family, Children) kinds.push_back(NodeKind::Kind);
#include "frontend/NodeKinds.def"
  return kinds;
}

TEST(NodeKindSetTest, FamiliesFollowTheKindTable) {
  for (NodeFamily family : {NodeFamily::Program, NodeFamily::Statement, NodeFamily::Expression}) {
    const NodeKindSet set = NodeKindSet::Family(family);
    // Every kind is checked against every family, so a kind that is missing from its family or
    // present in another one both fail, and the class name is printed for that kind.
    for (NodeKind kind : AllKinds())
      EXPECT_EQ(set.Contains(kind), NodeFamilyOf(kind) == family) << NodeClassName(kind);
  }
}

TEST(NodeKindSetTest, AddAndRemoveKinds) {
  // The first and the last kind of the table: no bit is lost at either end.
  const NodeKind first = AllKinds().front(), last = AllKinds().back();
  NodeKindSet set{first, NodeKind::IfStmt};
  EXPECT_TRUE(set.Contains(first));
  EXPECT_TRUE(set.Contains(NodeKind::IfStmt));
  EXPECT_FALSE(set.Contains(last));
  set = set.With({last}).Without({NodeKind::IfStmt});
  EXPECT_TRUE(set.Contains(last));
  EXPECT_FALSE(set.Contains(NodeKind::IfStmt));
  EXPECT_EQ(set, (NodeKindSet{last, first}));
  EXPECT_EQ(NodeKindSet{}.Without({first}), NodeKindSet{});
}

} // namespace
} // namespace tevko::frontend

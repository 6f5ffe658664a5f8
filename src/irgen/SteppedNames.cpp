/*
 * Collects the names stepped by a body's statements and by the statement bodies nested in it,
 * skipping nested function definitions, whose bodies form a scope of their own.
 */
#include "irgen/SteppedNames.h"

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

constexpr NodeKindSet kOwnScopeBodies = NodeKindSet::Family(NodeFamily::Statement).Without({NodeKind::FunctionDef});

} // namespace

NameSet CollectSteppedNames(const Statement* root) {
  NameSet stepped;
  ForEachNestedStatement(root, kOwnScopeBodies, [&](const Statement* s) {
    if (const VariableExpr* target = SteppedName(s)) stepped.insert(target->Name.Str());
  });
  return stepped;
}

} // namespace tevko::irgen

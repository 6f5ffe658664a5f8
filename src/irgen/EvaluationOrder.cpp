// Operands run left to right: the value of an earlier operand is the one it
// had before a later operand ran. A later operand that calls something may
// write a global, an instance field or a register the earlier one reads;
// that read is then taken into a temporary before the later operand runs.
// Operands without a call keep reading in place.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "frontend/NodeChildren.h"
#include "frontend/NodeKindSet.h"
#include "irgen/Generator.h"
#include "irgen/EvaluationOrder.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::ValPtr;

bool HoldsCall(const Expression* e) {
  // A lambda's body runs only when the lambda is called.
  static constexpr NodeKindSet kEntered =
      NodeKindSet::Family(NodeFamily::Expression).Without({NodeKind::LambdaExpr});
  bool found = false;
  ForEachNestedExpression(e, kEntered, [&](const Expression* child) {
    if (child->Kind == NodeKind::CallExpr) found = true;
  });
  return found;
}

bool BodyMayWriteOutside(const Statement* body) {
  // Calls of these names read their arguments and write nothing else.
  static constexpr std::string_view kPure[] = {"print", "len",    "int",    "int8", "int16", "int32", "uint8",
                                               "uint16", "uint32", "bool",  "abs",  "min",   "max",   "hex",
                                               "bin",   "str",    "ord",    "chr",  "range", "float"};
  auto pureCall = [](const Expression* e) {
    const auto* call = static_cast<const CallExpr*>(e);
    const auto* callee = As<VariableExpr>(call->Callee);
    return callee != nullptr && std::find(std::begin(kPure), std::end(kPure), callee->Name) != std::end(kPure);
  };
  auto writesOutside = [&](const Expression* e) {
    bool found = false;
    ForEachNestedExpression(e, NodeKindSet::Family(NodeFamily::Expression), [&](const Expression* child) {
      if (child->Kind == NodeKind::CallExpr && !pureCall(child)) found = true;
    });
    return found;
  };
  return AnyNestedStatement(body, kSameScopeBodies, [&](Statement* stmt) {
    switch (stmt->Kind) {
      case NodeKind::GlobalStmt:
      case NodeKind::NonlocalStmt: return true;
      case NodeKind::AssignStmt:
        if (!Is<VariableExpr>(static_cast<AssignStmt*>(stmt)->Target)) return true;
        break;
      case NodeKind::AugAssignStmt:
        if (!Is<VariableExpr>(static_cast<AugAssignStmt*>(stmt)->Target)) return true;
        break;
      case NodeKind::AnnAssign:
        if (static_cast<AnnAssign*>(stmt)->Name.View().find('.') != std::string::npos) return true;
        break;
      default: break;
    }
    bool found = false;
    ForEachChildExpression(stmt, [&](Expression* e) { found = found || writesOutside(e); });
    return found;
  });
}

bool CallWrites::CallMayWrite(const ValPtr& v) const {
  if (ir::Is<ir::MemoryAddress>(v)) return true;
  const auto* variable = ir::As<ir::Variable>(v);
  if (variable == nullptr) return false;
  const std::string name(variable->Name.Text());
  // An instance stands for its fields, which its own operators read.
  if (Gen.State.InstanceClass.contains(name)) return false;
  if (Gen.State.GlobalTypes.contains(name)) return true;
  // An element of an array held as one variable per element: "<array>__<k>".
  if (const std::size_t at = name.rfind("__"); at != std::string::npos && at > 0 &&
                                                Gen.State.ArraySizes.contains(name.substr(0, at)))
    return true;
  // A field of a flattened instance is "<instance>_<field>"; methods write it.
  for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1))
    if (at > 0 && Gen.State.FlattenedInstances.contains(std::string_view(name).substr(0, at))) return true;
  return false;
}

ValPtr EvaluationOrder::ReadBeforeCalls(const ValPtr& earlier, const Expression* later) {
  if (later == nullptr || !CallWrites(Gen).CallMayWrite(earlier) || !HoldsCall(later)) return earlier;
  ValPtr held = Gen.MakeTemp(Gen.GetValType(earlier));
  Gen.Emit(ir::Make<ir::Copy>(earlier, held));
  return held;
}

} // namespace tevko::irgen

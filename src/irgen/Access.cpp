// Subscript and attribute reads. So far: a key of a dict literal bound to a
// name, and the chip's compile-time properties; the other forms decline.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;
using ir::ValPtr;

ValPtr Generator::VisitIndex(IndexExpr& e) {
  if (const auto* object = As<VariableExpr>(e.Object))
    if (DictExpr* dict = TryGetDictBinding(object->Name)) return EmitDictLookup(*dict, *e.Index, nullptr);
  ExpressionNotSupportedYet(e);
}

ValPtr Generator::VisitMemberAccess(MemberAccessExpr& e) {
  // __CHIP__.<member>, unless the program binds __CHIP__ itself.
  if (const auto* object = As<VariableExpr>(e.Object); object != nullptr && object->Name == "__CHIP__") {
    const ValPtr chip = ResolveCompileTimeName("__CHIP__");
    if (ResolveBinding("__CHIP__") == chip) return ResolveChipMember(e.Member);
  }
  ExpressionNotSupportedYet(e);
}

void Generator::ExpressionNotSupportedYet(const Expression& e) const {
  throw UserError("IR generation of '" + std::string(NodeClassName(e.Kind)) +
                  "' expressions is not supported yet");
}

} // namespace tevko::irgen

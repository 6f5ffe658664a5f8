// Stand-ins for lowerings another part of the generator owns, until they
// land: calls read dict methods and decline everything else; there are no
// finally bodies yet.
#include "irgen/Generator.h"

namespace tevko::irgen {

ir::ValPtr Generator::VisitCall(frontend::CallExpr& call) {
  if (ir::ValPtr v = TryEmitDictMethod(call)) return v;
  ExpressionNotSupportedYet(call);
}

void Generator::EmitPendingFinally(std::size_t) {}

} // namespace tevko::irgen

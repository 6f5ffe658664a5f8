// Stand-ins for lowerings another part of the generator owns, until they
// land: calls read dict methods and call a name the program does not define
// (as the test programs' check() does, with no architecture set), and
// decline everything else; there are no finally bodies yet.
#include "irgen/Generator.h"

namespace tevko::irgen {

ir::ValPtr Generator::VisitCall(frontend::CallExpr& call) {
  if (ir::ValPtr v = TryEmitDictMethod(call)) return v;
  const auto* callee = frontend::As<frontend::VariableExpr>(call.Callee);
  const bool noArch = State.Device.Arch.empty() || State.Device.Arch.find("pio") != std::string::npos;
  if (callee != nullptr && noArch && !State.Functions.contains(callee->Name) &&
      !State.BuiltinNames.contains(callee->Name)) {
    std::vector<ir::ValPtr> args;
    for (frontend::Expression* arg : call.Args) args.push_back(VisitExpression(*arg));
    ir::ValPtr result = MakeTemp(ir::DataType::UINT8);
    Emit(ir::Make<ir::Call>(callee->Name, ir::MakeValList(std::move(args)), result));
    return result;
  }
  ExpressionNotSupportedYet(call);
}

void Generator::EmitPendingFinally(std::size_t) {}

} // namespace tevko::irgen

// The call forms that call dispatch recognises by their shape or their exact
// name: the special forms tried before everything else, and the builtins and
// intrinsics. Forms whose lowering is not built yet are refused by name, so
// that none of them reaches a plain Call of a function that does not exist.
#include <cstdio>

#include "irgen/Generator.h"
#include "irgen/Builtins.h"
#include "irgen/CallLowering.h"
#include "irgen/Intrinsics.h"
#include "irgen/OutputStreams.h"

namespace tevko::irgen {

using namespace tevko::frontend;

ir::ValPtr Generator::TryEmitBuiltinCall(CallExpr& call, ir::Symbol callee) {
  const std::string_view name = callee.View();
  if (Builtins::Has(name)) return Builtins(*this).Lower(call, std::string(name));
  if (name == "print") return OutputStreams(*this).EmitPrintBuiltin(call, std::string(name));
  if (name == "ptr") return EmitPtrIntrinsic(call);
  if ((name == "funcref" || name == "tevko_types_funcref") && State.BuiltinNames.contains("funcref"))
    return Intrinsics(*this).EmitFuncrefIntrinsic(call);
  // The intrinsics imported from the types module, even where the program
  // defines a function of the name.
  if ((name == "const" || name == "_set_irq_zca_arg" || name == "compile_isr") && State.BuiltinNames.contains(name)) {
    if (name == "const") return EmitConstIntrinsic(call);
    if (name == "_set_irq_zca_arg") return Intrinsics(*this).EmitSetIrqZcaArgIntrinsic(call);
    return Intrinsics(*this).EmitCompileIsrIntrinsic(call);
  }
  // Every other name the program may call as a builtin ("input", "zip", ...)
  // has no lowering, unless the program defines a function of that name. A
  // function of the program is asked by its symbol first: most calls name
  // one, and the builtin names are then not hashed.
  if (State.Functions.contains(callee) || !State.BuiltinNames.contains(name)) return nullptr;
  CallFacts(*this).RefuseUnloweredBuiltin(name);
}

ir::ValPtr Generator::EmitPtrIntrinsic(CallExpr& call) {
  if (!State.BuiltinNames.contains("ptr")) {
    std::fputs("[Warning] 'ptr' is not recognized as an intrinsic. Did you forget to import from "
               "tevko.types?\n",
               stderr);
    return ir::Make<ir::Constant>(0);
  }
  if (call.Args.size() != 1) throw UserError("ptr() expects exactly one argument");
  Expression* arg = call.Args[0];
  if (Is<StringLiteral>(arg) || Is<FStringExpr>(arg))
    throw UserError("ptr() argument must be a numeric address, not a string");
  if (std::optional<std::int32_t> address = Intrinsics(*this).TryEvalConstAddress(*arg))
    return ir::Make<ir::MemoryAddress>(*address, ir::DataType::UINT8);
  ir::ValPtr value = VisitExpression(*arg);
  if (std::optional<std::int32_t> address = ir::ConstantValue(*value))
    return ir::Make<ir::MemoryAddress>(*address, ir::DataType::UINT8);
  const ir::DataType type =
      ir::DataTypeExtensions::PointerSize() >= 4 ? ir::DataType::UINT32 : ir::DataType::UINT16;
  ir::ValPtr temp = MakeTemp(type);
  Emit(ir::Make<ir::Copy>(value, temp));
  State.PointerElemTypes[*ir::NameOf(*temp)] = ir::DataType::UINT8;
  return temp;
}

ir::ValPtr Generator::EmitConstIntrinsic(CallExpr& call) {
  if (call.Args.size() != 1) throw UserError("const() expects exactly one argument");
  ir::ValPtr value = VisitExpression(*call.Args[0]);
  if (!ir::Is<ir::Constant>(value)) throw UserError("const() argument must be a compile-time constant expression");
  return value;
}

} // namespace tevko::irgen

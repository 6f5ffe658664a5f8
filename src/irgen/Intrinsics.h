// Intrinsics and interrupt wrappers: funcref, compile_isr, set_irq_zca_arg,
// extern calls and constant addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

class IntrinsicNames {
 public:
  explicit IntrinsicNames(const Generator& gen) : Gen(gen) {}

  // The qualified function a handler argument names, through the inline
  // prefix and the aliases its expansions recorded.
  std::string ResolveHandlerName(const std::string& name) const;

 private:
  const Generator& Gen;
};

class Intrinsics {
 public:
  explicit Intrinsics(Generator& gen) : Gen(gen) {}

  ir::ValPtr EmitFuncrefIntrinsic(frontend::CallExpr& call);
  // Always NoneVal; a wrong argument count binds nothing.
  ir::ValPtr EmitSetIrqZcaArgIntrinsic(frontend::CallExpr& call);
  // Always NoneVal; registers the handler (or its wrapper) for the vector.
  ir::ValPtr EmitCompileIsrIntrinsic(frontend::CallExpr& call);
  ir::ValPtr EmitExternCall(frontend::CallExpr& call, const std::string& key, const std::string& symbol);
  // The value of an address expression known at compile time.
  std::optional<std::int32_t> TryEvalConstAddress(frontend::Expression& e);

 private:
  // Its exact value, when it has a 32-bit pattern.
  std::optional<std::int64_t> ExactConstAddress(frontend::Expression& e);
  // A parameterless function running handler `h` with its first parameter
  // bound to instance `inst`; "" when `h` is no instance-handler template.
  std::string SynthesizeZcaIsrWrapper(const std::string& h, const std::string& inst);

  Generator& Gen;
};

} // namespace tevko::irgen

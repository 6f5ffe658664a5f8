// The builtin functions of the fixed table (len, abs, min, max, ord, chr,
// sum, any, all, hex, bin, str, pow, divmod, the numeric casts, bitcast,
// gc_alloc, asm): each takes the call and the name it was called by, and
// gives the call's value.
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

class Builtins {
 public:
  explicit Builtins(Generator& gen) : Gen(gen) {}

  // Whether `name` is one of the table's builtins.
  static bool Has(std::string_view name);
  // The builtin `name` (one the table has) applied to the call.
  ir::ValPtr Lower(frontend::CallExpr& call, const std::string& name);

 private:
  using Handler = ir::ValPtr (Builtins::*)(frontend::CallExpr&, const std::string&);
  // The lowering of a builtin name, null for any other name.
  static Handler Find(std::string_view name);
  ir::ValPtr EmitLenBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitIntFromBytesBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitAbsBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitMinMax(frontend::CallExpr& call, bool isMax);
  ir::ValPtr SelectMinMax(const ir::ValPtr& a, const ir::ValPtr& b, bool isMax);
  ir::ValPtr EmitMinBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitMaxBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitOrdBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitChrBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitSumBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitAnyAll(frontend::CallExpr& call, bool isAll);
  ir::ValPtr EmitAnyBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitBoolBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitAllBuiltin(frontend::CallExpr& call, const std::string& name);
  // The folded argument of hex(), bin() or str(); refused when it does not fold.
  std::optional<std::int32_t> FoldTextBuiltinArgument(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitHexBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitBinBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitStrBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitPowBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitDivmodBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitNumericCastBuiltin(frontend::CallExpr& call, const std::string& name);
  // Refuses int() of a value int16 cannot hold (Casts.cpp).
  void RefuseNarrowingInt(const frontend::Expression& arg, const ir::ValPtr& v);
  ir::ValPtr EmitBitcastBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitGcAllocBuiltin(frontend::CallExpr& call, const std::string& name);
  ir::ValPtr EmitAsmBuiltin(frontend::CallExpr& call, const std::string& name);

  Generator& Gen;
};

} // namespace tevko::irgen

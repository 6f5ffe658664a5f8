// Conditions lowered as jumps, folded where they are known while compiling.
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
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class ConditionFacts {
 public:
  explicit ConditionFacts(const Generator& gen) : Gen(gen) {}

  // Whether x[n] in a condition is a bit test of x: x is a register or a
  // plain integer variable.
  bool IsBitTestable(const std::string& name) const;
  // A constant bit number must lie inside the tested value's width.
  void CheckBitNumber(std::int32_t bit, ir::DataType type) const;
  std::optional<std::int32_t> ResolveInt(const frontend::Expression& e) const;

 private:
  const Generator& Gen;
};

class Conditions {
 public:
  explicit Conditions(Generator& gen) : Gen(gen) {}

  int EmitOptimizedConditionalJump(frontend::Expression& cond, const ir::Symbol& label,
                                   bool jumpIfTrue);
  frontend::Expression* LowerInstanceTruthiness(frontend::Expression& e);

 private:
  void EmitSub(frontend::Expression& e, const ir::Symbol& label, bool jumpIfTrue);
  // EmitSub telling whether the operand was decided at compile time, with
  // EmitOptimizedConditionalJump's results (never 0).
  int EmitSubResult(frontend::Expression& e, const ir::Symbol& label, bool jumpIfTrue);

  Generator& Gen;
};

} // namespace tevko::irgen

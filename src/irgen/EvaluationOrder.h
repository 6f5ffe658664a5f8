// Evaluation order: an earlier operand read before a later call can write
// what it reads.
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

class CallWrites {
 public:
  explicit CallWrites(const Generator& gen) : Gen(gen) {}

  bool CallMayWrite(const ir::ValPtr& v) const;

 private:
  const Generator& Gen;
};

class EvaluationOrder {
 public:
  explicit EvaluationOrder(Generator& gen) : Gen(gen) {}

  // Evaluation order (EvaluationOrder.cpp): the value of an earlier operand,
  // read into a temporary when a call in `later` may write what it reads.
  ir::ValPtr ReadBeforeCalls(const ir::ValPtr& earlier, const frontend::Expression* later);

 private:
  Generator& Gen;
};

} // namespace tevko::irgen

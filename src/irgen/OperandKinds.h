// Operands that are no number: texts and lists under operators.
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

class OperandForms {
 public:
  explicit OperandForms(const Generator& gen) : Gen(gen) {}

  // A string by its form: any string literal, or a compile-time string.
  bool IsTextOperand(const frontend::Expression& e) const;
  // A list by its form: a list literal or comprehension, or a name of a
  // fixed array, a typed list or a list bound to an inline parameter.
  bool IsListOperand(const frontend::Expression& e) const;

 private:
  const Generator& Gen;
};

class OperandKinds {
 public:
  explicit OperandKinds(Generator& gen) : Gen(gen) {}

  // The text of a '*' of a known text by a constant count, when it is one.
  std::optional<std::string> RepeatedText(const frontend::BinaryExpr& e);
  // Operands that are no number (OperandKinds.cpp): a text under an
  // arithmetic operator folds ('+' of two texts, '*' by a constant count) or
  // is refused; a list under an arithmetic or comparison operator is
  // refused. Null when both operands are numbers.
  ir::ValPtr TryVisitNonNumberOperands(frontend::BinaryExpr& e);
  // The truth of `e`, lowered to the constant `c`: a text is true unless it
  // is empty, whose id is no zero.
  bool ConstantTruth(const frontend::Expression& e, std::int32_t c) const;

 private:
  Generator& Gen;
};

} // namespace tevko::irgen

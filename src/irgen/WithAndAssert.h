// `with` statements over context managers, and `assert`.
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

// A value an assert's condition folds to: a number, or a text, which
// compares, orders and tests by its characters as Python's str does.
struct AssertOperand {
  std::int64_t Number = 0;
  std::optional<std::string> Text;
};

class WithAndAssert {
 public:
  explicit WithAndAssert(Generator& gen) : Gen(gen) {}

  void VisitAssert(frontend::AssertStmt& s);
  void VisitWith(frontend::WithStmt& w);

 private:
  // Compile-time value of a condition (comparisons, True/False, not,
  // and/or, arithmetic over constants) as Python's exact integers or a
  // text; nothing when it is known only at run time.
  std::optional<AssertOperand> FoldCondition(const frontend::Expression* e);
  // `a op b` where a side is a text: equality, order and `in` by the
  // characters; nothing for an operator texts do not fold under.
  std::optional<AssertOperand> FoldTextOperator(frontend::BinaryOp op, const AssertOperand& a,
                                                const AssertOperand& b);
  // Parameters of the context's __exit__ after self; 0 when it has none.
  std::size_t ExitParameterCount(const std::string& context);

  Generator& Gen;
};

} // namespace tevko::irgen

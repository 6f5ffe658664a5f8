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

class WithAndAssert {
 public:
  explicit WithAndAssert(Generator& gen) : Gen(gen) {}

  void VisitAssert(frontend::AssertStmt& s);
  void VisitWith(frontend::WithStmt& w);

 private:
  // Compile-time value of a condition (comparisons, True/False, not,
  // and/or, arithmetic over constants) as Python's exact integers; nothing
  // when it is known only at run time.
  std::optional<std::int64_t> FoldCondition(const frontend::Expression* e);
  // Parameters of the context's __exit__ after self; 0 when it has none.
  std::size_t ExitParameterCount(const std::string& context);

  Generator& Gen;
};

} // namespace tevko::irgen

// List comprehensions and lists known at compile time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

class Comprehensions {
 public:
  explicit Comprehensions(Generator& gen) : Gen(gen) {}

  // The values a comprehension produces, each element lowered in turn; the
  // array `shown` of `t` elements must take exactly `count` of them, and
  // each constant among them must be a value of `t`.
  std::vector<ir::ValPtr> ListCompValues(frontend::ListCompExpr& c, std::int32_t count, ir::DataType t,
                                         std::string_view shown);
  // `array: T[count] = [...]`: the values stored into the array, in
  // memory or into its element variables.
  void VisitListComp(frontend::ListCompExpr& c, const std::string& array, std::int32_t count, ir::DataType t);
  // `e` with every name `name` replaced by `replacement` itself; the nodes
  // rebuilt on the way are made in `arena`.
  static frontend::Expression* SubstituteVar(frontend::Expression* e, const std::string& name,
                                             frontend::Expression* replacement, common::Arena& arena);
  bool TryEmitCtListAssign(frontend::AssignStmt& s, frontend::VariableExpr& target);

 private:
  [[noreturn]] void TooMany() const;
  // Refuses the constant `v` lowered from `element` when `t` cannot hold it.
  void CheckElement(const frontend::Expression& element, const ir::ValPtr& v, std::size_t index, ir::DataType t,
                    std::string_view shown);
  // A comprehension's integer parts: literals, the loop variables and other
  // constants, and the operators over them; none otherwise.
  std::optional<std::int64_t> EvalConst(const frontend::Expression* e);
  // The values of range(...) (with a step) or of a list or tuple literal;
  // nothing for any other iterable.
  std::vector<std::int32_t> CollectIterable(const frontend::Expression* e);
  // A one-clause comprehension without a filter as its element expressions.
  std::optional<frontend::ExpressionList> ExpandCtListComp(frontend::ListCompExpr& c);
  // `name = [a, b, ...]`: an array with one element per item; an array
  // declared before keeps its type and storage.
  bool TryVisitCtListAssign(frontend::VariableExpr& target, const frontend::ExpressionList& elements);

  Generator& Gen;
};

} // namespace tevko::irgen

// Inline expansion of calls: the body of an expanded function copied to the
// call site, its parameters bound at compile time where they can be, and the
// forms of return inside an expansion.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Symbol.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"

namespace tevko::irgen {

class Generator;

class InlineFacts {
 public:
  explicit InlineFacts(const Generator& gen) : Gen(gen) {}

  // Whether an expansion of `key` is being lowered, so that expanding it
  // again would be recursion.
  bool IsExpansionActive(std::string_view key) const;
  // The constant a name has, directly or through at most 20 alias links.
  std::optional<std::int32_t> ConstantThroughAliases(std::string_view name) const;

 private:
  const Generator& Gen;
};

class InlineExpansion {
 public:
  explicit InlineExpansion(Generator& gen) : Gen(gen) {}

  // Refuses constructing the local instance `instance` of `cls` in flattened
  // form when a parameter or local of the function has the name of one of
  // its field variables.
  void RefuseFieldNameClash(const std::string& instance, const std::string& cls);
  // Refuses one more expansion of `f` past the depth limit or the stack
  // budget.
  void CheckExpansionDepth(const std::string& f);
  // Copies the body of an expanded function to the call site between two
  // markers, binding parameters at compile time where it can.
  ir::ValPtr EmitInlineFunctionCall(frontend::CallExpr& call, ir::Symbol key, frontend::FunctionDef& def);
  // Binds one argument, given by position or by keyword alike.
  void BindInlinePositional(const std::string& paramName, const TypeAnnotation& type,
                            const InlineArg& arg, bool bodyMayWrite = false);
  // The forms of `return` that serve inline expansions and try/finally; each
  // gives false when the return is not of its form.
  bool EmitReturnThroughFinally(frontend::ReturnStmt& stmt);
  bool EmitInlineTupleReturn(frontend::ReturnStmt& stmt);
  // The type an undeclared tuple result takes from the first value returned in it.
  static ir::DataType FirstResultType(const ir::ValPtr& value);
  // A function's name as its definition spells it.
  std::string ShownName(const std::string& function) const;
  // A single value returned inside an expansion: into its result, then to
  // its exit label.
  void EmitInlineReturn(const ir::ValPtr& value);

 private:
  // A constructor call of a class passed by reference, built into a hoisted
  // variable first; any other argument unchanged.
  frontend::Expression* HoistSlotCtorArg(frontend::Expression* arg);
  // Forgets what is known at compile time about an inline local.
  void ForgetInlineBinding(const std::string& name, bool constants, bool strings, bool floats,
                           bool aliases);
  // Counts one return's compile-time value for result `index` (named
  // `name`) of the innermost expansion.
  void RecordInlineResult(std::size_t index, const std::string& name, const InlineResultValue& value);

  Generator& Gen;
};

} // namespace tevko::irgen

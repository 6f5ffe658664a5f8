// Calls after the dispatch of VisitCall: method callees and receivers, delay
// names, keyword arguments bound at compile time, regular calls and the
// refusals of callees that do not exist.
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

class CallFacts {
 public:
  explicit CallFacts(const Generator& gen) : Gen(gen) {}

  // Refuses a call of a builtin name that has no lowering, saying what to
  // write instead; no builtin or intrinsic may fall through to a plain Call,
  // which would compile silently.
  [[noreturn]] void RefuseUnloweredBuiltin(std::string_view name) const;
  // Refuses a string argument for a parameter that holds a number.
  void RefuseStringForNumber(const frontend::Expression& arg, std::string_view function,
                             const frontend::Param& param, const TypeAnnotation& type) const;
  // Refuses a text for a parameter without a type of a function or method of
  // its own, which holds a byte; and a float, once lowered to `value`, for one
  // without a type or with an integer type the inference gave it.
  void RefuseUntypedNonInteger(const frontend::Expression& arg, std::string_view function,
                               const frontend::Param& param, const TypeAnnotation& type,
                               bool method = false) const;
  void RefuseUntypedFloat(const ir::Val& value, std::string_view function, const frontend::Param& param,
                          const TypeAnnotation& type, bool method = false) const;
  // Refuses a float, lowered to `value`, for a parameter declared with an
  // integer type.
  void RefuseFloatForInteger(const ir::Val& value, std::string_view function, const frontend::Param& param,
                             const TypeAnnotation& type) const;

 private:
  // A string literal, f-string or name holding a compile-time string.
  bool IsStringArgument(const frontend::Expression& arg) const;

  const Generator& Gen;
};

class CallLowering {
 public:
  explicit CallLowering(Generator& gen) : Gen(gen) {}

  // The qualified name a call of the plain name `name` reaches (a module's
  // function, an imported one, a builtin); most calls name the function
  // itself and come back with the symbol they gave.
  ir::Symbol CalleeSymbol(ir::Symbol name);
  // The key of `callee`'s constructor ("<callee>___init__") when one was
  // entered among the functions; the empty symbol otherwise.
  ir::Symbol ConstructorKey(ir::Symbol callee);
  // The delay routine a delay name stands for; the empty symbol for any
  // other name.
  ir::Symbol MapDelayName(ir::Symbol name);
  // The qualified callee of `o.m(...)`; `taken` is set instead when the
  // method call was lowered on the way (a typed-list append, an outlined
  // method).
  std::string MethodCalleeName(frontend::CallExpr& call, frontend::MemberAccessExpr& callee,
                               ir::ValPtr& taken);
  // The class of the instance a receiver name holds, searching flattened
  // field names ("led_pin") through the field tables and base classes.
  std::string ReceiverClass(const std::string& name);
  // Keyword arguments and defaults bound at compile time: the arguments in
  // parameter order, defaults filled in where a keyword skips a parameter.
  std::vector<frontend::Expression*> ReorderCallArgs(const frontend::ExpressionList& args,
                                                     ir::Symbol callee);
  // A Call of a function that exists as its own IR function.
  ir::ValPtr EmitRegularFunctionCall(frontend::CallExpr& call, ir::Symbol callee);

 private:
  // The refusals of a call whose callee is not known to exist.
  // Refuses a call of a name that holds a value (a parameter or variable not
  // declared Callable).
  void RefuseValueCallee(frontend::CallExpr& call);
  [[noreturn]] void RefuseUnknownCallee(frontend::CallExpr& call, std::string_view callee);

  Generator& Gen;
};

} // namespace tevko::irgen

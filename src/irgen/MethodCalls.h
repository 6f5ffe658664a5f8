// Calls that are not plain calls of a function: overloads chosen by the
// arguments' types, methods (outlined, of arrays of instances, through
// super()), lambdas and calls through function addresses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/ClassLayout.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class CalleeNames {
 public:
  explicit CalleeNames(const Generator& gen) : Gen(gen) {}

  // SuperCalls.cpp); lambdas and calls through function addresses
  // (Lambdas.cpp, IndirectCalls.cpp). ----
  // The overload an overloaded name stands for, by the types of the call's
  // positional arguments; any other name, or one no overload fits, unchanged.
  std::string ResolveOverloadedCallee(const std::string& name, const frontend::CallExpr& call) const;
  // The registered name of the class a module-level name stands for in the
  // code being lowered; "" when it names none.
  std::string ModuleLevelClass(const std::string& name) const;
  // The class super() starts from: that of the innermost expansion, else the
  // owner of the function lowered, else the class prefix in force.
  std::string SuperCurrentClass() const;
  // The arguments of a lambda call in parameter order; refuses what a
  // regular call refuses. `calleeName` is the name as written.
  std::vector<frontend::Expression*> BindLambdaArguments(const frontend::CallExpr& call,
                                                         const frontend::LambdaExpr& lambda,
                                                         const std::string& calleeName) const;

 private:
  // The type word of one argument as overload suffixes spell it.
  std::string OverloadArgumentWord(const frontend::Expression& arg) const;

  const Generator& Gen;
};

class MethodCalls {
 public:
  explicit MethodCalls(Generator& gen) : Gen(gen) {}

  // `o.m(...)` on an instance `receiver` of class `cls`: the qualified
  // method to go on with, or "" with `taken` set when the call was lowered
  // here (an outlined method, or a definition expanded under a name its
  // outlined version keeps).
  std::string InstanceMethodName(frontend::CallExpr& call, frontend::MemberAccessExpr& callee,
                                 const std::string& receiver, const std::string& cls, ir::ValPtr& taken);
  // `arr[i].m(...)` on an array of instances: the element's address goes
  // first. Null when `arr` is no such array.
  ir::ValPtr TryEmitInstanceArrayMethodCall(frontend::CallExpr& call, frontend::MemberAccessExpr& callee);
  // `self.m(...)` inside an outlined method calling another outlined one:
  // the current method's own view of self goes first. Null otherwise.
  ir::ValPtr TryEmitSelfOutlinedMethodCall(frontend::CallExpr& call, frontend::MemberAccessExpr& callee);
  // `C.m(obj, ...)`: the method of class C (by its module-level name) called
  // on obj. Null when C.m takes no self (a static method) or no instance is
  // passed.
  ir::ValPtr TryEmitClassQualifiedMethodCall(frontend::CallExpr& call);
  ir::ValPtr TryEmitSuperMethodCall(frontend::CallExpr& call);
  // A call of a name bound to a lambda, expanded in place; null otherwise.
  ir::ValPtr TryEmitLambdaCall(frontend::CallExpr& call, std::string_view name);
  // A call through a FUNCREF variable; null when the callee is none.
  ir::ValPtr TryEmitFuncrefVariableCall(frontend::CallExpr& call);
  // `handlers[i](...)`: an element of a Callable array; yields NoneVal.
  ir::ValPtr EmitCallableArrayCall(frontend::CallExpr& call, frontend::IndexExpr& index,
                                   frontend::VariableExpr& array);

 private:
  // One argument of an outlined method (a float constant rounded).
  // `toFloat`: the parameter is a float, which keeps a float argument whole.
  static ir::ValPtr MethodArgument(ir::ValPtr value, bool toFloat);
  // The arguments of a call of an outlined method in the order of its
  // parameters after the `selfCount` self parameters: keywords bound by name,
  // defaults filled in; a missing, surplus or unknown argument is refused.
  std::vector<frontend::Expression*> BindMethodArguments(const frontend::CallExpr& call, const std::string& method,
                                                         std::size_t selfCount);
  // The arguments of `call` appended to `args`, which holds the method's
  // self arguments: strings go as flash addresses, as a regular call
  // passes them.
  void LowerMethodArguments(frontend::CallExpr& call, const std::string& method, std::vector<ir::ValPtr>& args);
  // A Call of an outlined method, into a temporary of its return type
  // unless it returns nothing.
  ir::ValPtr EmitMethodCallResult(const std::string& method, std::vector<ir::ValPtr> args);
  ir::ValPtr EmitOutlinedMethodCall(frontend::CallExpr& call, frontend::MemberAccessExpr& callee,
                                    const std::string& receiver, const std::string& method,
                                    const OutlinedMethod& outlined);

  Generator& Gen;
};

} // namespace tevko::irgen

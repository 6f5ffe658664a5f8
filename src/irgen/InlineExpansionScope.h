// The context of one inline expansion: a body lowered into its caller's,
// under the callee's symbol prefix, with its own local-name prefix and its
// context on the stack of expansions. Every kind of expansion (a call, a
// super() call, an operator method, a property setter) enters through this
// scope, and leaves the caller's state as it was however the body ends,
// a compiler error included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ir/Symbol.h"
#include "common/CompilerError.h"
#include "ir/Val.h"
#include "irgen/InlineContext.h"

namespace tevko::irgen {

class Generator;
struct FunctionState;

class InlineExpansionScope {
 public:
  // What differs between the kinds of expansion.
  struct Callee {
    // Symbol prefix of the module or class the body belongs to.
    std::string Prefix{};
    // Prefix of the body's own names ("inline<depth>.<name>." and kin).
    std::string LocalPrefix{};
    // The key a call inside the body is compared with (recursion checks,
    // super() resolution, qualified names of the body's locals).
    std::string FunctionName{};
    // Class owning the method ("" for a function).
    std::string OwnerClass{};
    ir::Symbol ExitLabel{};
    ir::ValPtr Result{};  // absent when the call's value is not used
    std::vector<std::string> ReturnNames{};
    // A call of FunctionName inside the body is recursion.
    bool GuardsRecursion = false;
    // The body is one expression (a lambda's): it takes the local-name
    // prefix alone, with no depth, module prefix or context of its own.
    bool LocalNamesOnly = false;
  };

  // Enters the expansion: one level deeper, the callee's prefixes in force,
  // and its context on top of the stack, recording the caller's depths of
  // guards, finally bodies, loops and try statements.
  InlineExpansionScope(Generator& gen, Callee callee);
  // Leaves it: the context comes off the stack and the caller's line marker,
  // prefixes and depth come back.
  ~InlineExpansionScope();

  InlineExpansionScope(const InlineExpansionScope&) = delete;
  InlineExpansionScope& operator=(const InlineExpansionScope&) = delete;

  // This expansion's context. Looked up anew each time: the expansions
  // nested in the body grow the stack and may move it.
  InlineContext& Context() const;

  // The body starts with no line marker in force, so its first statement
  // gets one; the caller's comes back when the scope ends.
  void StartLineMarkersAfresh();

 private:
  FunctionState& Fn;
  std::size_t StackIndex;
  int SavedDepth;
  std::string SavedPrefix;
  std::string SavedInlinePrefix;
  bool RestoresDebugLine = false;
  std::int32_t SavedDebugLine = -1;
};

// The refusal of an expansion of `function` inside its own body.
common::RecursionError RecursiveExpansionError(const std::string& function, int line);

} // namespace tevko::irgen

#include "irgen/InlineExpansionScope.h"

#include <algorithm>
#include <utility>

#include "irgen/FunctionState.h"

namespace tevko::irgen {

InlineExpansionScope::InlineExpansionScope(FunctionState& fn, Callee callee)
    : Fn(fn), StackIndex(fn.InlineStack.size()), SavedDepth(fn.InlineDepth) {
  Fn.InlineDepth = SavedDepth + 1;
  SavedPrefix = std::exchange(Fn.Prefix, std::move(callee.Prefix));
  // The stack of a function starts with room for a few levels, instead of
  // moving its contexts at one, two and four.
  if (Fn.InlineStack.capacity() == 0) Fn.InlineStack.reserve(8);
  InlineContext& context = Fn.InlineStack.emplace_back();
  context.ExitLabel = std::move(callee.ExitLabel);
  context.Result = std::move(callee.Result);
  // One compile-time value per result the returns give.
  context.ResultValues.assign(std::max<std::size_t>(callee.ReturnNames.size(), 1), InlineResultValue{});
  context.ReturnNames = std::move(callee.ReturnNames);
  context.FunctionName = std::move(callee.FunctionName);
  context.GuardsRecursion = callee.GuardsRecursion;
  context.LocalPrefix = callee.LocalPrefix;
  context.GuardDepth = Fn.GuardDepth;
  context.FinallyDepth = Fn.FinallyStack.size();
  context.OwnerClass = std::move(callee.OwnerClass);
  context.LoopDepth = Fn.LoopStack.size();
  context.TryDepth = Fn.TryDepth;
  SavedInlinePrefix = std::exchange(Fn.InlinePrefix, std::move(callee.LocalPrefix));
}

InlineExpansionScope::~InlineExpansionScope() {
  if (RestoresDebugLine) Fn.LastDebugLine = SavedDebugLine;
  // Down to the caller's stack, whatever the body left above this context.
  if (Fn.InlineStack.size() > StackIndex)
    Fn.InlineStack.erase(Fn.InlineStack.begin() + static_cast<std::ptrdiff_t>(StackIndex), Fn.InlineStack.end());
  Fn.InlinePrefix = std::move(SavedInlinePrefix);
  Fn.Prefix = std::move(SavedPrefix);
  Fn.InlineDepth = SavedDepth;
}

InlineContext& InlineExpansionScope::Context() const { return Fn.InlineStack[StackIndex]; }

void InlineExpansionScope::StartLineMarkersAfresh() {
  if (!RestoresDebugLine) SavedDebugLine = Fn.LastDebugLine;
  RestoresDebugLine = true;
  Fn.LastDebugLine = -1;
}

common::RecursionError RecursiveExpansionError(const std::string& function, int line) {
  return common::RecursionError("function '" + function +
                                    "' is recursive; Tevko has no call frame for inlined or ZCA methods, so "
                                    "recursion is not supported — rewrite it as a loop",
                                line >= 1 ? line : 1, 1, 1);
}

} // namespace tevko::irgen

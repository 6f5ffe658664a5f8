/*
 * Saves and restores the generator's per-function state around one inline expansion. The
 * constructor records the stack height, depth and prefixes. For a lambda body it swaps in only the
 * local-name prefix. For other bodies it also goes one level deeper, swaps the symbol prefix and
 * pushes a context recording the caller's nesting depths. The destructor cuts the stack back to
 * the recorded height and restores the prefixes and depth.
 */
#include "irgen/InlineExpansionScope.h"

#include <algorithm>
#include <utility>

#include "irgen/Generator.h"

namespace tevko::irgen {

InlineExpansionScope::InlineExpansionScope(Generator& gen, Callee callee)
    : Fn(gen.Fn), StackIndex(Fn.Inline.InlineStack.size()), SavedDepth(Fn.Inline.InlineDepth) {
  // No context is pushed here, so the destructor's erase finds nothing above StackIndex, and the
  // depth it restores was never changed.
  if (callee.LocalNamesOnly) {
    SavedPrefix = Fn.Prefix;
    SavedInlinePrefix = std::exchange(Fn.Inline.InlinePrefix, std::move(callee.LocalPrefix));
    return;
  }
  Fn.Inline.InlineDepth = SavedDepth + 1;
  SavedPrefix = std::exchange(Fn.Prefix, std::move(callee.Prefix));
  // The stack of a function starts with room for a few levels, instead of
  // moving its contexts at one, two and four.
  if (Fn.Inline.InlineStack.capacity() == 0) Fn.Inline.InlineStack.reserve(8);
  InlineContext& context = Fn.Inline.InlineStack.emplace_back();
  context.ExitLabel = std::move(callee.ExitLabel);
  context.Result = std::move(callee.Result);
  // One compile-time value per result the returns give.
  context.ResultValues.assign(std::max<std::size_t>(callee.ReturnNames.size(), 1), InlineResultValue{});
  context.ReturnNames = std::move(callee.ReturnNames);
  context.FunctionName = std::move(callee.FunctionName);
  context.GuardsRecursion = callee.GuardsRecursion;
  context.LocalPrefix = callee.LocalPrefix;
  context.GuardDepth = Fn.Nesting.GuardDepth;
  context.FinallyDepth = Fn.Nesting.FinallyStack.size();
  context.OwnerClass = std::move(callee.OwnerClass);
  context.LoopDepth = Fn.Nesting.LoopStack.size();
  context.TryDepth = Fn.Nesting.TryDepth;
  SavedInlinePrefix = std::exchange(Fn.Inline.InlinePrefix, std::move(callee.LocalPrefix));
}

InlineExpansionScope::~InlineExpansionScope() {
  if (RestoresDebugLine) Fn.LastDebugLine = SavedDebugLine;
  // Down to the caller's stack, whatever the body left above this context.
  std::vector<InlineContext>& stack = Fn.Inline.InlineStack;
  // Erasing from StackIndex drops this context and any left above it; with size 3 and StackIndex
  // 1, one context remains.
  if (stack.size() > StackIndex) stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(StackIndex), stack.end());
  Fn.Inline.InlinePrefix = std::move(SavedInlinePrefix);
  Fn.Prefix = std::move(SavedPrefix);
  Fn.Inline.InlineDepth = SavedDepth;
}

InlineContext& InlineExpansionScope::Context() const { return Fn.Inline.InlineStack[StackIndex]; }

void InlineExpansionScope::StartLineMarkersAfresh() {
  // Only the first call saves, so a second call cannot overwrite the caller's marker with the -1
  // set below.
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

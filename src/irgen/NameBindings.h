// What each name a program reads stands for, decided once over the source
// trees before lowering (NameBinder): the kind of thing a name's use names,
// kept on the use's own node so that lowering reads it without a lookup.
#pragma once

#include <cstdint>
#include <optional>

#include "frontend/Ast.h"

namespace tevko::irgen {

enum class NameBinding : std::uint8_t {
  Local,      // bound in the function, lambda or comprehension that reads it
  Parameter,  // a parameter of the function or lambda that reads it
  Enclosing,  // a local or parameter of an enclosing function, or declared nonlocal
  ClassBody,  // bound in the class body that reads it
  Global,     // bound at the top level of the reading module, or declared global
  Import,     // bound by an import of the module or of the function
  Builtin,    // a builtin, an intrinsic, or a name the compiler defines
  External,   // a called function the program does not define (a C function)
};

namespace NameBindings {

inline void Record(const frontend::VariableExpr& use, NameBinding binding) {
  use.Binding = static_cast<std::uint8_t>(static_cast<std::uint8_t>(binding) + 1);
}

// What `use` binds to; none for a use inside a body the step does not read
// (a PIO program, a pattern of a match case) and for a node lowering made.
inline std::optional<NameBinding> Of(const frontend::VariableExpr& use) {
  if (use.Binding == 0) return std::nullopt;
  return static_cast<NameBinding>(use.Binding - 1);
}

} // namespace NameBindings

} // namespace tevko::irgen

// What each name a program reads stands for, decided once over the source
// trees before lowering (NameBinder): the table from a name's use to the
// kind of thing it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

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

class NameBindings {
public:
  void Record(const frontend::VariableExpr& use, NameBinding binding) { table_[&use] = binding; }
  // What `use` binds to; none for a use inside a body the step does not
  // read (a PIO program, a pattern of a match case).
  std::optional<NameBinding> Of(const frontend::VariableExpr& use) const {
    const auto found = table_.find(&use);
    if (found == table_.end()) return std::nullopt;
    return found->second;
  }
  std::size_t size() const { return table_.size(); }

private:
  std::unordered_map<const frontend::VariableExpr*, NameBinding> table_;
};

} // namespace tevko::irgen

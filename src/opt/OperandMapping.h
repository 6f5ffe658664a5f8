// A borrowed callable that maps an operand to its replacement, for
// ReplaceUses: lighter than std::function, since passes call it for every
// operand of every instruction. It only refers to the callable, which must
// outlive the call it is passed to.
#pragma once

#include <memory>
#include <type_traits>

#include "ir/Val.h"

namespace tevko::opt {

class OperandMapping {
public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, OperandMapping>>>
  OperandMapping(F&& f) // NOLINT: implicit from any callable, as std::function
      : target_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* target, const ir::ValPtr& v) -> ir::ValPtr {
          return (*static_cast<std::remove_reference_t<F>*>(target))(v);
        }) {}

  ir::ValPtr operator()(const ir::ValPtr& v) const { return call_(target_, v); }

private:
  void* target_;
  ir::ValPtr (*call_)(void*, const ir::ValPtr&);
};

} // namespace tevko::opt

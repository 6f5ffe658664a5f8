// StateMachine(...): the register stores that start PIO state machine 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Ast.h"
#include "ir/Val.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/TypeAnnotation.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

class Generator;

class PioStateMachine {
 public:
  explicit PioStateMachine(Generator& gen) : Gen(gen) {}

  // The special forms tried before anything else; each gives the call's
  // value when it took the call, else null.
  // StateMachine(...): the register stores that start PIO state machine 0
  // (PioStateMachine.cpp).
  ir::ValPtr TryEmitPioStateMachine(frontend::CallExpr& call);

 private:
  Generator& Gen;
};

} // namespace tevko::irgen

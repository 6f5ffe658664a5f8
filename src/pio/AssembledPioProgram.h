// One @asm_pio function turned into PIO instruction words: what the
// StateMachine set-up loads into instruction memory and state-machine
// registers.
#pragma once

#include <cstdint>
#include <vector>

#include "pio/PioConfig.h"

namespace tevko::pio {

struct AssembledPioProgram {
  std::vector<std::uint16_t> Words;  // 1 to 32, in program order
  PioConfig Config;
  // Index where execution continues after the wrap point (0 without wrap_target()).
  std::int32_t WrapTarget = 0;
  // Index of the last instruction before wrapping (the last one without wrap()).
  std::int32_t Wrap = 0;
};

} // namespace tevko::pio

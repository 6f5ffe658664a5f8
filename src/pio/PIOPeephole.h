// A clean-up pass over the finished PIO line list: drops self-moves and
// loads of a value a register is known to hold already.
#pragma once

#include <vector>

#include "pio/PIOAsmLine.h"

namespace tevko::pio {

class PIOPeephole {
public:
  PIOPeephole() = delete;

  // One forward pass; `lines` is left as it is. What X and Y hold is known
  // only from a SET and forgotten at labels, jumps, FIFO and pin transfers
  // and raw lines (inline assembly may write either register).
  static std::vector<PIOAsmLine> Optimize(const std::vector<PIOAsmLine>& lines);
};

} // namespace tevko::pio

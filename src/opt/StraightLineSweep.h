// The dead-code sweep of a short body that control runs straight through:
// most functions of a program are that short and straight, and need no
// control-flow graph.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ir/Instr.h"
#include "ir/Instruction.h"
#include "opt/InstrAccess.h"

namespace tevko::opt {

// Bodies up to this size that hold no label and no jump are swept without
// a graph.
inline constexpr std::size_t kShortBody = 64;

// Whether control runs straight through the body: no label, no jump or
// error branch, and nothing after a return. Its graph is then one block
// with no successor, and nothing in it is unreachable.
inline bool IsStraightLine(const std::vector<ir::Instr>& body) {
  for (std::size_t k = 0; k < body.size(); ++k) {
    const ir::Instruction& instr = *body[k];
    if (instr.Kind == ir::InstrKind::Label) return false;
    if (IsTerminator(instr) && (instr.Kind != ir::InstrKind::Return || k + 1 != body.size())) return false;
  }
  return true;
}

// The sweep's removal of dead computations into temporaries on the one
// block of a short straight body (at most kShortBody instructions): the same
// backward walk, with the few live temporaries in a short list. True when
// something went; absent, with the body untouched, when more temporaries
// are live than the list holds.
std::optional<bool> SweepStraightLine(std::vector<ir::Instr>& body);

} // namespace tevko::opt

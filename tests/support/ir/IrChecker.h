// Test-only well-formedness checker of IR bodies. Three rules, per body:
//
// - Labels: every label is defined once, and every jump target, BranchOnError
//   label and SignalError catch label names a label of the same body; a
//   BranchOnError may name "__tevko_unhandled_exn", the runtime's routine.
// - Temporaries: on the part of the body's control-flow graph reachable from
//   its entry, every read of a temporary is preceded on every path from the
//   entry by a write of it. Reads and writes are the IR library's operand
//   roles (so IndirectCall, GcAlloc and VirtualCall destinations are writes,
//   and bit stores and AugAssign read their target first). The entry block
//   starts with nothing written even when a jump leads back to it.
// - Writes: every operand an instruction writes is storage (a variable, a
//   temporary or a memory address; array elements are written by name), or
//   NoneVal for a call without a result. Inline assembly is not checked: its
//   operands are read, written or both.
// - Inline-expansion markers, in body order: each end marker closes the
//   innermost open begin marker of the same name. In the IR generator's
//   output every begin marker is closed and markers nest; after optimisation
//   a begin marker may stay open (its end can vanish with unreachable code),
//   which AllowOpenMarkers accepts.
//
// tests/lit/helpers/check_mir.py applies the same rules to a ".mir" file.
#pragma once

#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/ProgramIR.h"

namespace tevko::testing {

struct IrCheckOptions {
  bool AllowOpenMarkers = false;
};

// The problems found, each "<function>: <what>"; empty when well formed.
std::vector<std::string> CheckFunctionIr(const ir::Function& function, const IrCheckOptions& options = {});
std::vector<std::string> CheckProgramIr(const ir::ProgramIR& program, const IrCheckOptions& options = {});

} // namespace tevko::testing

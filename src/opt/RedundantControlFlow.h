// The clean-up of jumps and labels that starts every round of the pipeline.
#pragma once

#include <vector>

#include "ir/Function.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// Removes every Jump to the label that follows it (DebugLines between them
// do not count), then every Label that no jump, BranchOnError or
// SignalError names. Rewrites the body in place; true when it changed.
// With `scratch`, its tables are made there (after a reset).
bool RemoveRedundantControlFlow(ir::Function& f, ScratchArena* scratch = nullptr);

// Whether the body holds a label: both removals need one (an unreferenced
// label, or one a jump falls onto). No other pass of the pipeline's main
// rounds adds a label, so a body found without one stays so for those rounds.
bool HoldsLabel(const ir::Function& f);
// RemoveRedundantControlFlow on a body that HoldsLabel.
// *holdsLabel and *twoArrayLoads, when given, say what the body held before,
// and *settled what it holds after, as for CopyWithoutRedundantJumpsAndLabels
// below.
bool RemoveRedundantJumpsAndLabels(ir::Function& f, ScratchArena* scratch = nullptr, bool* holdsLabel = nullptr,
                                   bool* twoArrayLoads = nullptr, bool* settled = nullptr);
// The same removals made while copying: `copy` becomes `body` without the
// jumps and labels RemoveRedundantControlFlow would remove, and `body` is
// left as it is. True when something was left out; *holdsLabel tells
// whether `body` held a label, and *twoArrayLoads, when given, whether it
// held two array loads or more (as HoldsTwoArrayLoads asks), and
// *settled, when given, is set when a second pass would leave `copy` as it
// is (false says nothing either way). Copying and reading the records in
// one walk saves a walk over a body another owner holds, and answering
// those questions in it saves another.
bool CopyWithoutRedundantJumpsAndLabels(const std::vector<ir::Instr>& body, std::vector<ir::Instr>& copy,
                                        bool* holdsLabel, ScratchArena* scratch = nullptr,
                                        bool* twoArrayLoads = nullptr, bool* settled = nullptr);

} // namespace tevko::opt

#include "opt/CanFailAnalyzer.h"

namespace tevko::opt {

// SEAM: the can-fail analysis and the insertion of propagation branches go
// here; until then no function can fail and nothing is inserted.
void CanFailAnalyzer::Analyze(ir::ProgramIR&) {}

void CanFailAnalyzer::InsertUncaughtPropagation(ir::ProgramIR&) {}

} // namespace tevko::opt

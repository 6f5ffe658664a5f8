/*
 * Defines the pending outlining pass as a call that leaves the program unchanged.
 */
#include "opt/PendingPasses.h"

namespace tevko::opt {

void OutlineInlineExpansions(ir::ProgramIR&, const NameSet&) {}

} // namespace tevko::opt

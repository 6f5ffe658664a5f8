#include "opt/PendingPasses.h"

namespace tevko::opt {

bool PropagateCopies(ir::Function&, const NameSet&, const NameSet&) { return false; }
bool PropagateVarCopies(ir::Function&, const NameSet&) { return false; }
bool FoldConstants(ir::Function&) { return false; }
bool EliminateRedundantMasks(ir::Function&, const NameSet&) { return false; }
bool EliminateRedundantArrayLoads(ir::Function&, const NameSet&) { return false; }
bool EliminateLocalDeadStores(ir::Function&, const NameSet&) { return false; }
bool EliminateDeadVariableStores(ir::Function&, const NameSet&) { return false; }
bool CoalesceInstructions(ir::Function&) { return false; }
bool UnrollConstantLoops(ir::Function&) { return false; }
bool CollapseBoolJumps(ir::Function&) { return false; }
bool CollapseBitChecks(ir::Function&) { return false; }

void OutlineInlineExpansions(ir::ProgramIR&, const NameSet&) {}
void DevirtualizeCalls(ir::Function&, const OrderedMap<std::string, ir::StringSet>&,
                       const OrderedMap<std::string, ir::StringSet>&) {}

// Already right for every program: one table per class that a remaining
// virtual call names, none when there is no virtual call.
std::vector<ir::VtableSpec> BuildVtableSpecs(const ir::ProgramIR& program) { return ir::DeriveVtables(program); }

} // namespace tevko::opt

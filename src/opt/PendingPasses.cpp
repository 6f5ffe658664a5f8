#include "opt/PendingPasses.h"

namespace tevko::opt {

void PropagateCopies(ir::Function&, const NameSet&, const NameSet&) {}
void PropagateVarCopies(ir::Function&, const NameSet&) {}
void FoldConstants(ir::Function&) {}
void EliminateRedundantMasks(ir::Function&, const NameSet&) {}
void EliminateRedundantArrayLoads(ir::Function&, const NameSet&) {}
void EliminateLocalDeadStores(ir::Function&, const NameSet&) {}
void EliminateDeadVariableStores(ir::Function&, const NameSet&) {}
void CoalesceInstructions(ir::Function&) {}
bool UnrollConstantLoops(ir::Function&) { return false; }
void CollapseBoolJumps(ir::Function&) {}
void CollapseBitChecks(ir::Function&) {}

void OutlineInlineExpansions(ir::ProgramIR&, const NameSet&) {}
void DevirtualizeCalls(ir::Function&, const OrderedMap<std::string, ir::StringSet>&,
                       const OrderedMap<std::string, ir::StringSet>&) {}

// Already right for every program: one table per class that a remaining
// virtual call names, none when there is no virtual call.
std::vector<ir::VtableSpec> BuildVtableSpecs(const ir::ProgramIR& program) { return ir::DeriveVtables(program); }

} // namespace tevko::opt

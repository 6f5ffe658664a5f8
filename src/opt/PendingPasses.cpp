#include "opt/PendingPasses.h"

namespace tevko::opt {

bool PropagateVarCopies(ir::Function&, const NameSet&) { return false; }

void OutlineInlineExpansions(ir::ProgramIR&, const NameSet&) {}
void DevirtualizeCalls(ir::Function&, const OrderedMap<std::string, ir::StringSet>&,
                       const OrderedMap<std::string, ir::StringSet>&) {}

// Already right for every program: one table per class that a remaining
// virtual call names, none when there is no virtual call.
std::vector<ir::VtableSpec> BuildVtableSpecs(const ir::ProgramIR& program) { return ir::DeriveVtables(program); }

} // namespace tevko::opt

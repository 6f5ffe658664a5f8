// The rewriting passes that have their place in the pipeline but are not
// written yet. Each does nothing for now (UnrollConstantLoops unrolls
// nothing); when one is written it moves to its own file and leaves this list.
#pragma once

#include <vector>

#include "ir/Function.h"
#include "ir/ProgramIR.h"
#include "ir/Vtable.h"
#include "opt/NameSet.h"

namespace tevko::opt {

// Per-function passes, in pipeline order.
void PropagateCopies(ir::Function& f, const NameSet& globals, const NameSet& isrShared);
void PropagateVarCopies(ir::Function& f, const NameSet& globals);
void FoldConstants(ir::Function& f);
void EliminateRedundantMasks(ir::Function& f, const NameSet& globals);
void EliminateRedundantArrayLoads(ir::Function& f, const NameSet& isrShared);
void EliminateLocalDeadStores(ir::Function& f, const NameSet& globals);
void EliminateDeadVariableStores(ir::Function& f, const NameSet& globals);
void CoalesceInstructions(ir::Function& f);
// True when at least one loop was unrolled.
bool UnrollConstantLoops(ir::Function& f);
void CollapseBoolJumps(ir::Function& f);
void CollapseBitChecks(ir::Function& f);

// Whole-program passes.
// Replaces repeated inline expansions by calls of new functions appended to
// the program, and drops the "@inl:" expansion markers.
void OutlineInlineExpansions(ir::ProgramIR& program, const NameSet& globals);
// Turns virtual calls of methods that no subclass redefines into direct calls.
void DevirtualizeCalls(ir::Function& f, const OrderedMap<std::string, ir::StringSet>& classChildren,
                       const OrderedMap<std::string, ir::StringSet>& classDirectMethods);
// The virtual tables the remaining virtual calls need.
std::vector<ir::VtableSpec> BuildVtableSpecs(const ir::ProgramIR& program);

} // namespace tevko::opt

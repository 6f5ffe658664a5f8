// The second half of outlining: regions with one canonical form are grouped,
// and a group that costs less as one function plus calls is replaced by
// them. Repeats until nothing pays off; enclosing expansions get their turn
// once their inner ones have been tried.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "opt/SymbolSet.h"
#include "opt/OutlineRegions.h"

namespace tevko::opt {

// Outlines repeated inline expansions into functions named
// "__tevko_outline_<n>", appended to the program, and removes every "@inl:"
// marker at the end (others stay).
void OutlineInlineExpansions(ir::ProgramIR& program, const SymbolSet& globals);
// The same for a caller that knows, by position in the function list, which
// functions may hold an inline-expansion marker (no other is looked at)
// and, when the program has a "main", which are reachable (`reachable`;
// null when there is no "main": every function counts).
void OutlineInlineExpansions(ir::ProgramIR& program, const SymbolSet& globals, const std::vector<bool>& holdsMarkers,
                             const std::vector<bool>* reachable);

// Size units of one instruction, as the outliner weighs them.
std::int32_t InstrCost(const ir::Instruction& i);

// Outlines one group of regions with equal text when it pays; false
// otherwise (the program is then unchanged).
bool TryOutlineGroup(ir::ProgramIR& program, const std::vector<const RegionCanon*>& members, std::int32_t& counter);

} // namespace tevko::opt

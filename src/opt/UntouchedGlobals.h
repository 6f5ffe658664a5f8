// Removal of the globals that no remaining code reads or writes.
#pragma once

#include "ir/ProgramIR.h"

namespace tevko::opt {

// Collects the globals used by the program's functions, then drops every
// other global from Globals and GlobalArrays, together with any remaining
// store into one.
//
// A global counts as used when a read operand or a destination names it, as
// the Target of an AugAssign, as the array of an indexed load or store or
// the buffer of a bytearray load or store (they reach memory by name, not
// through an operand), or in the text of an InlineAsm without operands.
void RemoveUntouchedGlobals(ir::ProgramIR& program);

} // namespace tevko::opt

// Virtual calls over the class tables the generator records: a call whose
// method no class below the receiver's declared class redefines becomes a
// direct call, and the calls left virtual get their tables described.
#pragma once

#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "ir/Vtable.h"

namespace tevko::opt {

using ClassTable = OrderedMap<std::string, ir::StringSet>;

// Turns each virtual call whose method no subclass of its declared class
// redefines into a Call of "<DefiningClass>_<method>" with the receiver as
// first argument. True when the body changed.
bool DevirtualizeCalls(ir::Function& f, const ClassTable& classChildren, const ClassTable& classDirectMethods);

// False when some class below `cls` (at any depth) defines `method` itself.
// A cycle in the table is walked once.
bool IsMethodNeverOverriddenOpt(const std::string& cls, const std::string& method, const ClassTable& classChildren,
                             const ClassTable& classDirectMethods);

// The nearest class from `cls` upward that defines `method` itself; `cls`
// when none does.
std::string WalkMROForMethodOpt(const ir::ProgramIR& program, const std::string& cls, const std::string& method);

// One table per class that a remaining virtual call declares, its entries
// the methods called on it, in the order first met.
std::vector<ir::VtableSpec> BuildVtableSpecs(const ir::ProgramIR& program);

// The functions a virtual call of `method` declared on `cls` can run: the
// defining class's, and that of every class below `cls` defining it.
std::vector<std::string> VirtualCallTargets(const std::string& cls, const std::string& definingClass,
                                            const std::string& method, const ClassTable& classChildren,
                                            const ClassTable& classDirectMethods);

} // namespace tevko::opt

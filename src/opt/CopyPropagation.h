// Copy propagation: replaces operands by what they are known to hold.
#pragma once

#include <cstdint>

#include "ir/Function.h"
#include "opt/SymbolSet.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// One walk in body order that forwards copies into temporaries and the
// constants of variables, forgetting everything at each label. A value is
// forwarded only while it still holds: whatever writes a variable (or may,
// as a call does for the globals) ends its constant and every temporary
// mapped onto it. Reads of ISR-shared variables and of memory-mapped
// registers are never forwarded. True when the body changed. `scratch`,
// when given, holds the walk's tables (it is reset first).
// `notes`, when given, tells what the walk replaced (see below). With
// `dropCopiesLeftUnread`, a copy into a temporary whose reads the walk
// replaced goes when nothing reads that temporary any more and nothing but
// such copies writes it.
struct CopyPropagationNotes;
bool PropagateCopies(ir::Function& f, const SymbolSet& globals, const SymbolSet& isrShared,
                     ScratchArena* scratch = nullptr, CopyPropagationNotes* notes = nullptr,
                     bool dropCopiesLeftUnread = false);

// What a walk of PropagateCopies met: a pipeline asks it to know which
// steps the replacements cannot give work. Each is said of every read
// offered a replacement, whether or not its instruction took it.
struct CopyPropagationNotes {
  // A variable's read was offered its constant.
  bool VariableReadReplaced = false;
  // A temporary whose read was offered what it stood for is written again
  // before the next label.
  bool ReplacedTemporaryWritten = false;
  // The body holds raw assembly.
  bool RawAssembly = false;
  // A read was offered a constant, or an operand that is a float where the
  // one read is none or the other way round.
  bool FoldInputChanged = false;
  // Copies left unread went (only when asked to drop them).
  bool CopiesDropped = false;
  // A copy into a temporary whose read was offered a replacement stays.
  bool ReplacedCopyKept = false;
};

// Copies between two local variables followed over the control-flow graph:
// where `a = b` holds on every path to a read of a (and neither has been
// written since), the read takes b. The function is entered with nothing
// known, even when a jump leads back to its first label. When some copy's
// destination is read the body is rebuilt from the graph, so unreachable
// code goes.
// True when the body changed.
// `scratch`, when given, holds the graph.
bool PropagateVarCopies(ir::Function& f, const SymbolSet& globals, ScratchArena* scratch = nullptr);

// A float brought to an integer the way a conversion does: truncated toward
// zero, saturated at the int32 limits, NaN giving 0.
std::int32_t FloatToInt32(double v);

} // namespace tevko::opt

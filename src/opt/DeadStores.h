// Dead stores: definitions nothing reads before they are overwritten, and
// copies into local variables nothing reads at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ir/Function.h"
#include "opt/FunctionNames.h"
#include "opt/SymbolSet.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// Within each straight run (labels, jumps, returns and the error
// instructions end one), drops a Copy, Binary, Unary or Bitcast into a local
// or temporary that is written again before anything reads it. True when
// the body changed.
bool EliminateLocalDeadStores(ir::Function& f, const SymbolSet& globals);
// The same, with the pass's table from `scratch`. *settled, when given, is
// set when a second call would leave the body as this one leaves it: every
// name a definition dropped read is read again in its run before it is
// written (ReadAgainInRun), so no definition it kept pending loses the
// read that ended it.
bool EliminateLocalDeadStores(ir::Function& f, const SymbolSet& globals, ScratchArena* scratch,
                              bool* settled = nullptr);

// Whether `name`, which the instruction at `k` reads, is read by an
// instruction after it that `dead` does not mark before one writes it, in
// the straight run it is in; true also when the run or the body ends first.
// Reads are every way the removal of local dead stores sees a name used, so
// dropping the instruction at k leaves that removal nothing new for `name`.
// False once `limit` instructions were looked at without an answer.
bool ReadAgainInRun(const std::vector<ir::Instr>& body, const std::uint8_t* dead, std::size_t k, ir::Symbol name,
                    std::size_t limit = static_cast<std::size_t>(-1));

// Drops every Copy into a local variable that nothing in the function
// reads. True when the body changed.
bool EliminateDeadVariableStores(ir::Function& f, const SymbolSet& globals);
// The same, with the pass's tables in `scratch`. *afterJump, when given, is
// set when a copy removed followed a Jump with nothing between them but line
// markers and other copies removed: only then can the removal bring a jump
// next to the label it names. *copiedVariable, when given, is set when a
// copy removed read a variable: only then can a variable lose its last
// reader, so that a second call finds more to drop. `names`, when given,
// is the numbering of f's names the other passes share. `copied`, when
// given, gets the kinds of operand the copies removed read (see below).
struct CopiedSources;
bool EliminateDeadVariableStores(ir::Function& f, const SymbolSet& globals, ScratchArena* scratch,
                                 bool* afterJump = nullptr, bool* copiedVariable = nullptr,
                                 FunctionNames* names = nullptr, CopiedSources* copied = nullptr);

// What the copies a removal of dead variable stores dropped read: a
// pipeline asks it to know which steps the removal cannot give work. Each
// is set when some copy removed read an operand of that kind.
struct CopiedSources {
  bool Variable = false;
  // Some variable a copy removed read is read by no instruction left: only
  // then may a second call find more to drop.
  bool LastReadGone = false;
  bool Temporary = false;
  // An array by its base.
  bool Array = false;
  // Every name a copy removed read is read again in its run before it is
  // written (ReadAgainInRun).
  bool ReadsRepeatedInRun = true;
};

} // namespace tevko::opt

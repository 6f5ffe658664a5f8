// Removal of computations into temporaries that nothing reads, over the
// control-flow graph, and the pipeline's sweep that also drops unreachable code.
#pragma once

#include "ir/Function.h"
#include "opt/ControlFlowGraph.h"
#include "opt/FunctionNames.h"
#include "opt/KeptBodyGraph.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

// Removes computations into temporaries that are dead at their definition.
// Only temporaries are considered: a definition of a Variable is never
// removed, nor a Call (it has effects, and its result temporary stays live
// before it), nor a read of a device register (HasVolatileRead). True when
// something was removed.
bool EliminateDeadCodeCfg(ControlFlowGraph& graph);

// The pipeline's sweep: build the graph, remove dead computations, and make
// the remaining blocks the body, which also drops unreachable code. True
// when the body changed. With `scratch`, the graph's tables are made there
// (the arena is reset first, so nothing else may be using it).
//
// `settled`, when given, is set when a second sweep is known to leave the
// body as this one leaves it: no computation removed read a temporary, or
// none of those that did was the last reader of one whose definition could
// then go (dropping unreachable code changes nothing the second sweep
// sees). False says nothing either way.
//
// `allReachable`, when given, is set when no code was unreachable: then
// only computations into temporaries went, each from a reachable block.
//
// `removed`, when given, tells about the computations a sweep that left
// only reachable code removed (see SweepRemovals).
//
// `kept`, when given, holds the body's graph from one sweep to the next:
// its graph, when it has one, must be the graph of the body as it is (the
// caller forgets it when the body changes shape); a sweep that builds the
// graph leaves it there, and forgets it when it changes the body.
//
// `names`, when given, is the numbering of f's names the other passes share.
struct SweepRemovals;
bool SweepDeadCode(ir::Function& f, ScratchArena* scratch = nullptr, bool* settled = nullptr,
                   bool* allReachable = nullptr, SweepRemovals* removed = nullptr, KeptBodyGraph* kept = nullptr,
                   FunctionNames* names = nullptr);

// What the computations a sweep removed read and wrote: a pipeline asks it
// to know which steps the removal cannot give work. Both false unless every
// block was reachable.
struct SweepRemovals {
  // No instruction kept reads a temporary a removed computation wrote.
  bool ResultsUnread = false;
  // No removed computation read an array through its base.
  bool NoArrayReads = false;
  // Every name a removed computation read is, in the rest of its straight
  // run, read again before it is written (or the run ends first).
  bool ReadsRepeatedInRun = false;
  // Every variable a removed computation read is still read, through the
  // same operand record, by an instruction kept.
  bool VariablesStillRead = false;
  // No removed computation read a temporary, and none was followed by a
  // copy from a temporary.
  bool NoNewNeighbours = false;
};

} // namespace tevko::opt

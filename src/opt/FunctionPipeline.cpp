#include "opt/FunctionPipeline.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "opt/Coalescing.h"
#include "opt/ConstantFolder.h"
#include "opt/CopyPropagation.h"
#include "opt/DeadCode.h"
#include "opt/DeadStores.h"
#include "opt/FunctionNames.h"
#include "opt/JumpFusion.h"
#include "opt/KeptBodyGraph.h"
#include "opt/LoopUnroller.h"
#include "opt/RedundantArrayLoads.h"
#include "opt/RedundantControlFlow.h"
#include "opt/RedundantMasks.h"
#include "opt/ScratchArena.h"

namespace tevko::opt {

namespace {

constexpr int kMainRounds = 10;
constexpr int kRoundsAfterUnrolling = 10;

// What every step works on. The steps are plain functions of it: a table
// of them costs no allocation per function optimised.
struct Pipeline {
  ir::Function& F;
  // The body as generated, while F.Body is still to be made from it: the
  // first step copies it as it reads it.
  const std::vector<ir::Instr>* Generated = nullptr;
  const SymbolSet& Globals;
  const SymbolSet& IsrShared;
  ScratchArena& Scratch;
  // The graph the last sweep built, while every change since kept the
  // body's shape (kSameShape).
  KeptBodyGraph Graph;
  // The numbering of the function's names every pass shares.
  FunctionNames Names;
  // What no step of the main rounds adds back once it is gone: a label,
  // and a second array load. Without them the steps that need them are
  // quiet, so their look for them is not repeated every round.
  bool Labels = true;
  bool Loads = true;
  // Whether removing redundant jumps and labels could find work: false
  // once it ran quiet, until a step changes the body in a way that could
  // put a jump right before its label or leave a label unnamed. Most steps
  // cannot: they replace operands, turn one computation into another in
  // its place, or drop computations that never directly follow a jump (a
  // dead store's overwriting store follows it in the same run; a coalesced
  // copy follows the computation it merges into; the computations a sweep
  // drops from reachable blocks are not in the unreachable one after a
  // jump; a copy propagation drops is followed, before the next label, by
  // a kept instruction that now reads what it copied in its place). Folding a jump,
  // dropping a variable store that follows a jump (line markers aside) and
  // dropping unreachable code can.
  bool JumpsMayGo = true;
  // How many times a step has changed the body so far, and that count when
  // a sweep left a body a second sweep would leave as it is: while the
  // count stays there, the sweep's turn is quiet without building its tables.
  std::uint64_t Changes = 0;
  std::uint64_t SettledSweep = kNever;
  static constexpr std::uint64_t kNever = static_cast<std::uint64_t>(-1);
  // What the change a step just made was, as ChangeKind bits; a step that
  // says nothing made a change of any kind.
  unsigned Kind = 0;
  // Set by a step whose change left a body it would leave as it is, where
  // that depends on what it changed.
  bool SettledItself = false;
  // No step has looked at the body yet.
  bool FirstLook = true;
};
using Step = bool (*)(Pipeline&);

// Kinds of change, each a promise about what a step did to the body.
enum ChangeKind : unsigned {
  // Instructions went; none was added or rewritten.
  kRemovalsOnly = 1,
  // Only computations into temporaries that were dead where they were
  // written went, from a body whose every block was reachable.
  kDeadResults = 2,
  // None of those read an array through its base.
  kNoArrayReads = 4,
  // No instruction left reads a temporary one of those wrote.
  kResultsUnread = 8,
  // Every name one of those read is, in the rest of its straight run, read
  // again before it is written, or the run ends first.
  kReadsRepeated = 16,
  // Every variable one of those read is still read.
  kVariablesRead = 32,
  // None of those read a temporary, and none was followed by a copy from one.
  kNoNewNeighbours = 64,
  // Not a removal: only read operands were replaced. Every position holds
  // an instruction of the kind it held, with the same label name or jump
  // targets, so the body's graph is the same.
  kSameShape = 128,
  // Only copies into variables that no instruction read went.
  kUnreadVariableStores = 256,
  // Only coalescing: each instruction merged, none a Copy, now writes the
  // variable the copy after it wrote from its temporary, which nothing
  // else read.
  kMergedIntoVariables = 512,
  // With kUnreadVariableStores: none of the copies that went read a
  // temporary.
  kNoTemporaryCopied = 1024,
  // With kUnreadVariableStores: none of them read an array by its base.
  kNoArrayCopied = 4096,
  // With kCopiesPropagated: no read of a variable was replaced, and the
  // body holds no raw assembly.
  kVariableReadsKept = 8192,
  // With kCopiesPropagated: no temporary a replaced read read is written
  // again before the next label.
  kReplacedNotWritten = 16384,
  // With kCopiesPropagated: no read was replaced by a constant, nor by an
  // operand that is a float where the one read was none or the other way
  // round.
  kFoldInputsKept = 32768,
  // Coalescing: folding folds every instruction merged exactly when it
  // folded it before, its destination's type aside.
  kMergedFoldsAlike = 65536,
  // Coalescing, of any kind.
  kCoalesced = 131072,
  // With kCoalesced: no copy merged away read a float.
  kNoFloatMerged = 262144,
  // Copies were propagated: read operands were replaced, and copies into
  // temporaries may have gone whose every read was replaced, which nothing
  // read any more and nothing else wrote. With kSameShape when none went.
  kCopiesPropagated = 524288,
  // With kCopiesPropagated: no copy into a temporary whose read was
  // replaced is left.
  kNoReplacedCopyLeft = 1048576,
};

// A step, the kinds of change that cannot give it work, and whether its own
// change leaves a body it would leave as it is.
//
// Why those changes give no work, for each step that names some (a step
// that was quiet on a body is quiet on what such a change makes of it):
// - Folding looks at each instruction alone: removing others changes no
//   answer.
// - Removing masks keeps what is known of the bits of names along the
//   body, forgetting at labels. With every block reachable, the body after
//   a dead computation up to the next label is a path control takes, on
//   which its temporary is written again before it is read, or not read:
//   what was known of it is never asked. The masks looked at lie between
//   labels as before.
// - Propagating copies between variables numbers the copies between two
//   variables and what each instruction writes of them: a computation into
//   a temporary makes no copy and writes none, and marks no name unsafe
//   unless it reads an array by its base. With the same copies, the same
//   effects and the same (all reachable) graph, every read is rewritten as
//   before: not at all.
// - Propagating copies of temporaries keeps, per name, a temporary's value
//   and the temporaries standing for a name; a computation into a
//   temporary changes only what is known of that temporary. When nothing
//   left reads it, that knowledge rewrites nothing. Its own result is a
//   fixed point: every record it leaves is rewritten with what is known
//   before it, which never names something itself replaceable there (a
//   temporary standing for a name is forgotten when that name is written
//   again), so a second walk meets the same records and knows the same.
// - Removing local dead stores drops a definition written again in its
//   run before anything uses its name. A dead computation was not such a
//   definition (it would have gone), and its reads only ended definitions
//   pending before it: when each name it read is used again before being
//   written, those definitions are still used before anything overwrites them.
// - Removing dead variable stores drops copies into variables nothing
//   reads: while the variables a dead computation read are read elsewhere,
//   no copy loses its last reader.
// - Coalescing merges a computation into a temporary with the copy right
//   after it when the copy is the temporary's one read: a dead computation
//   that read no temporary changes no count, and one not followed by a
//   copy from a temporary makes no new pair of neighbours.
// - The sweep removes computations into temporaries dead where they are
//   written, and unreachable code. A copy into a variable that went read
//   no temporary: every temporary keeps its reads and writes, and the
//   blocks their edges (a block left empty passes control on as it did;
//   with nothing unreachable before, nothing is now).
//
// Folding decides each Binary, Unary and jump by itself alone, from which
// operands are constants and their values, whether the operand that is not
// is a float or a device register, and its destination's type:
// - after operands were replaced (kCopiesPropagated) with none a constant
//   and each a float exactly where the operand it replaced was
//   (kFoldInputsKept), it decides as before (no register is ever put in,
//   and only reads of names are replaced, never a constant): nothing. A
//   Copy it never folds.
// - after coalescing where it folds every merged instruction exactly when it
//   folded it with its old destination (kMergedFoldsAlike; its operands are
//   as they were), nothing: the copies that went it never folds.
// Its own change leaves a body it leaves as it is unless a result folds
// again, which it checks (SettledItself).
//
// Removing dead variable stores is quiet after any coalescing in which no
// copy merged away read a float (kCoalesced, kNoFloatMerged): such a copy
// into a variable was kept because the variable is read, its type is a
// function reference, or raw assembly names it (a float temporary's copy is
// the only one kept for its source), and what the merged instruction writes
// keeps each of those; every variable is read as often as before (the
// merged instruction reads what the computation read), and every other copy
// into a variable is as it was.
//
// Removing local dead stores is quiet after any coalescing (kCoalesced),
// not only into variables: the argument below for kMergedIntoVariables
// holds whatever the merged instruction writes, and it becomes pending only
// when both it and the copy would have (a merged load or call never does).
//
// Propagating copies of temporaries is also quiet after copies into
// variables nothing reads went: what it knows of such a variable (its
// constant) is asked only where it is read, and no temporary stands for it
// (that takes a copy reading it); nothing else it knows changes.
//
// After coalescing merged computations into variables (kMergedIntoVariables):
// - Propagating copies of temporaries meets the merged instruction with
//   what it knew at the computation, and rewrites its reads as it did
//   there: not at all. The copy it replaces only forgot the variable,
//   which the merged instruction's write forgets too; what it knew of the
//   temporary is no longer asked, as nothing reads it now (the copy was its
//   only reader, and no temporary stood for it without reading it).
// - Removing dead variable stores sees the same variable reads (a
//   temporary is no variable) and no new copy into a variable (the merged
//   instruction is no Copy): it drops what it dropped before, nothing.
// - Removing local dead stores meets the merged instruction's reads where
//   it met the computation's, and its write of the variable where it met
//   the copy's, with nothing between but the temporary, which the copy
//   read at once: what is pending at each write is as before. The merged
//   instruction becomes pending only when the copy did.
// - The sweep sees every temporary read and written as before but the one
//   merged away, whose one write and one read both went, and the same
//   blocks: a computation kept stays live, and a variable's is never swept.
// - Coalescing itself finds no new pair: a merged instruction writes a
//   variable, so it begins none, and is no Copy, so it ends none; every
//   other temporary keeps its reads. So its own such change leaves a body
//   it leaves as it is.
// - Propagating copies between variables sees the same copies between two
//   variables (the copy merged away read a temporary, and the merged
//   instruction is no Copy), the same variable reads, the same names made
//   unsafe and the same graph; the write of the variable moved onto the
//   instruction right before, after its reads, as the copy wrote it: every
//   copy holds where it held, and every read is rewritten as before.
//
// After copies into variables nothing reads went (kUnreadVariableStores),
// removing local dead stores is quiet too when each name they read is read
// again in its run before it is written (kReadsRepeated): every read they
// lost that ended a pending definition is followed by one that ends it as
// well, and each lost write found nothing pending (it would have dropped
// it; a copy into a global never goes), so it only lost definitions that
// were pending themselves, never dropped. Its own change leaves a body it
// leaves as it is under the same condition on what the definitions it
// dropped read (it checks), by the same argument: a definition dropped was
// written again before a read, so nothing kept was pending at its write.
//
// Removing dead variable stores is quiet after operands were replaced
// (kCopiesPropagated) when no variable read was (kVariableReadsKept): every
// variable read is still there, and every copy into a variable is still a
// copy into it. A copy's source decides whether it may go only when it
// reads a register, which is never replaced nor put in, or beside raw
// assembly, which the body lacks.
//
// Removing local dead stores is quiet after operands were replaced when no
// variable read was, and no temporary whose read was is written again
// before the next label (kVariableReadsKept, kReplacedNotWritten): a
// definition goes when its name is written again in its run before any
// read, and a run ends at a label at the latest. Only reads of a name were
// lost, and each of those names is not written again in its run; the
// reads put in their place end more definitions, never fewer. (A register
// read, never pending, is neither replaced nor put in.)
//
// Propagating copies between variables is quiet after such a change when
// none of those copies read an array by its base (kNoArrayCopied): a
// variable nothing reads gains nothing from a copy into it, and a copy out
// of it would read it; so the copies into it and its writes decide no
// rewrite. Only an array named by a copy that went could have kept a
// variable of its name from every copy, and none did.
//
// After copies were propagated, when every copy whose temporary had a read
// replaced went with it (kNoReplacedCopyLeft), the sweep is quiet. A read
// of a temporary is replaced only where the copy into it that the walk met
// last in the block is the one write of it to reach it: no other write of
// the temporary loses a reader. The copies that did went. What they read
// is read at the replaced reads, later in the block and before it is
// written again, so each computation kept stays live; every other read
// only gained readers; no jump or label changed, so nothing became
// unreachable.
//
// When copies left unread went with the replacements, the steps said
// above to be quiet after the replacements alone stay quiet:
// - Folding never folds a copy.
// - Removing local dead stores (kVariableReadsKept, kReplacedNotWritten):
//   a copy that went wrote its temporary with nothing of it pending (the
//   step, quiet before, would have dropped that), so losing the write
//   loses no drop. The name it read is read at its replaced reads, later
//   in the block, before that name is written again: they end whatever
//   definition the copy's read ended.
// - Removing dead variable stores (kVariableReadsKept): a variable a copy
//   that went read is read at its replaced reads; no copy into a variable
//   went.
// - Propagating copies of temporaries: its own change still leaves a body
//   it leaves as it is. A temporary whose copy went is read nowhere, so
//   nothing the walk knows of it is asked, and no temporary stood for it
//   (that copy would read it); every other record is as it left it.
struct StepInfo {
  Step Run;
  // Sets of kinds: a change with every kind of one of them cannot give the
  // step work. A 0 set is none; all 0: any change may give it work.
  unsigned QuietAfter[4] = {};
  bool SettlesItself = false;
  // Whether a change with the kinds `kind` cannot give the step work.
  constexpr bool QuietAfterChange(unsigned kind) const {
    for (const unsigned set : QuietAfter)
      if (set != 0 && (kind & set) == set) return true;
    return false;
  }
};

bool Sweep(Pipeline& c);

// Runs `steps` in order for at most `rounds` rounds; true when the body
// settled. A step that changed nothing left the body as it found it, so
// once every step has run in a row without a change (across the end of a
// round too), the rest of the round would only repeat them on the same body
// and give the same answers: it is skipped, with the body it would leave.
// So is a step's turn when it left the body as it would leave it again and
// every change since was of a kind that cannot give it work (unless
// `stopAtFixedPoint` is false: then every turn runs, for tests to compare).
template <std::size_t N>
bool RunRounds(int rounds, const StepInfo (&steps)[N], Pipeline& p, bool stopAtFixedPoint) {
  std::size_t quiet = 0; // steps in a row that changed nothing
  // Per step: the change count when it last left a body it would leave as
  // it is, and the count after the last change that could give it work.
  std::uint64_t settledAt[N];
  std::uint64_t workSince[N];
  // A sweep already known to leave the body as it is stays quiet until a
  // change that could give it work.
  const bool sweepSettled = p.SettledSweep == p.Changes;
  for (std::size_t k = 0; k < N; ++k) {
    settledAt[k] = sweepSettled && steps[k].Run == Sweep ? p.Changes : Pipeline::kNever;
    workSince[k] = 0;
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < N; ++k) {
      const StepInfo& step = steps[k];
      bool changed = false;
      if (!stopAtFixedPoint || settledAt[k] == Pipeline::kNever || settledAt[k] < workSince[k]) {
        p.Kind = 0;
        p.SettledItself = false;
        changed = step.Run(p);
      }
      if (changed) {
        quiet = 0;
        ++p.Changes;
        if ((p.Kind & kSameShape) == 0) p.Graph.Forget();
        for (std::size_t j = 0; j < N; ++j)
          if (!steps[j].QuietAfterChange(p.Kind)) workSince[j] = p.Changes;
        settledAt[k] = step.SettlesItself || p.SettledItself ? p.Changes : Pipeline::kNever;
      } else {
        ++quiet;
        settledAt[k] = p.Changes;
      }
      if (stopAtFixedPoint && quiet == N) return true;
    }
  }
  return false;
}

bool Sweep(Pipeline& c) {
  if (c.SettledSweep == c.Changes) return false;
  bool settled = false;
  bool allReachable = false;
  SweepRemovals removed;
  const bool changed = SweepDeadCode(c.F, &c.Scratch, &settled, &allReachable, &removed, &c.Graph, &c.Names);
  if (changed && !allReachable) c.JumpsMayGo = true;
  c.Kind = kRemovalsOnly;
  if (allReachable) {
    c.Kind |= kDeadResults;
    if (removed.NoArrayReads) c.Kind |= kNoArrayReads;
    if (removed.ResultsUnread) c.Kind |= kResultsUnread;
    if (removed.ReadsRepeatedInRun) c.Kind |= kReadsRepeated;
    if (removed.VariablesStillRead) c.Kind |= kVariablesRead;
    if (removed.NoNewNeighbours) c.Kind |= kNoNewNeighbours;
  }
  // A change is counted once this returns.
  c.SettledSweep = settled ? c.Changes + (changed ? 1 : 0) : Pipeline::kNever;
  return changed;
}

bool Coalesce(Pipeline& c) {
  bool intoVariablesOnly = false, foldsAlike = false, noFloat = false;
  const bool changed = CoalesceInstructions(c.F, &c.Scratch, &intoVariablesOnly, &foldsAlike, &noFloat);
  if (intoVariablesOnly) {
    c.Kind = kMergedIntoVariables;
    c.SettledItself = true;
  }
  if (foldsAlike) c.Kind |= kMergedFoldsAlike;
  c.Kind |= kCoalesced;
  if (noFloat) c.Kind |= kNoFloatMerged;
  return changed;
}

bool PropagateTemporaryCopies(Pipeline& c) {
  CopyPropagationNotes notes;
  const bool changed = PropagateCopies(c.F, c.Globals, c.IsrShared, &c.Scratch, &notes, true);
  // Built apart and stored once: a few branch-free ors.
  unsigned kind = notes.CopiesDropped ? kCopiesPropagated : kCopiesPropagated | kSameShape;
  kind |= notes.ReplacedCopyKept ? 0u : kNoReplacedCopyLeft;
  kind |= notes.VariableReadReplaced || notes.RawAssembly ? 0u : kVariableReadsKept;
  kind |= notes.ReplacedTemporaryWritten ? 0u : kReplacedNotWritten;
  kind |= notes.FoldInputChanged ? 0u : kFoldInputsKept;
  c.Kind = kind;
  return changed;
}

// Folding's turn: quiet after the changes said above.
bool Fold(Pipeline& c) {
  // Only folding a jump can leave one before its label or a label unnamed.
  bool jumps = false, settled = false;
  const bool changed = FoldConstants(c.F, &jumps, &settled);
  if (jumps) c.JumpsMayGo = true;
  c.SettledItself = settled;
  return changed;
}
constexpr StepInfo kFoldStep{Fold, {kRemovalsOnly, kCopiesPropagated | kFoldInputsKept, kMergedFoldsAlike}};

// The kind of change removing dead variable stores made.
unsigned VariableStoresKind(const CopiedSources& copied) {
  unsigned kind = kRemovalsOnly | kUnreadVariableStores;
  if (!copied.Temporary) kind |= kNoTemporaryCopied;
  if (!copied.Array) kind |= kNoArrayCopied;
  if (copied.ReadsRepeatedInRun) kind |= kReadsRepeated;
  return kind;
}

// The sweep's turn: quiet after coalescing into variables, after copies
// into unread variables went that read no temporary, and after copies were
// propagated leaving none into a temporary whose read was replaced.
constexpr StepInfo kSweepStep{
    Sweep, {kMergedIntoVariables, kUnreadVariableStores | kNoTemporaryCopied, kNoReplacedCopyLeft}};

void Run(Pipeline& p, bool stopAtFixedPoint);

} // namespace

namespace {

// The passes shorten a body in place and the unroller grows it by doubling,
// so a body leaves the pipeline with room for its longest form. The program
// holds every body until it is written: each keeps only what it holds
// (moving the handles costs far less than the passes did).
void TrimBody(std::vector<ir::Instr>& body) {
  if (body.capacity() - body.size() > body.size() / 8) body.shrink_to_fit();
}

} // namespace

void OptimizeFunction(ir::Function& f, const SymbolSet& globals, const SymbolSet& isrShared, ScratchArena* scratchArena,
                      bool stopAtFixedPoint) {
  ScratchArena own;
  ScratchArena& scratch = scratchArena != nullptr ? *scratchArena : own;
  Pipeline p{f, nullptr, globals, isrShared, scratch, KeptBodyGraph(scratch), FunctionNames(&scratch)};
  Run(p, stopAtFixedPoint);
  TrimBody(f.Body);
}

void OptimizeFunction(ir::Function& f, const std::vector<ir::Instr>& generated, const SymbolSet& globals,
                      const SymbolSet& isrShared, ScratchArena* scratchArena, bool stopAtFixedPoint) {
  ScratchArena own;
  ScratchArena& scratch = scratchArena != nullptr ? *scratchArena : own;
  // The body is made in the arena's buffer, whose pages earlier functions
  // faulted in, and the function keeps a copy of its final length: a body
  // of its own sized for the generated one would be faulted in here, and a
  // second time when trimmed.
  f.Body = scratch.TakeBody();
  Pipeline p{f, &generated, globals, isrShared, scratch, KeptBodyGraph(scratch), FunctionNames(&scratch)};
  Run(p, stopAtFixedPoint);
  std::vector<ir::Instr> kept(std::make_move_iterator(f.Body.begin()), std::make_move_iterator(f.Body.end()));
  scratch.GiveBody(std::move(f.Body));
  f.Body = std::move(kept);
}

namespace {

void Run(Pipeline& p, bool stopAtFixedPoint) {
  ir::Function& f = p.F;
  static constexpr StepInfo kMain[] = {
      {[](Pipeline& c) {
         if (c.Generated != nullptr || c.FirstLook) {
           // The first step of all: it always runs, and makes the body (or
           // looks at one already in place).
           bool labels = false, loads = false, settled = false;
           const bool changed =
               c.Generated != nullptr
                   ? CopyWithoutRedundantJumpsAndLabels(*c.Generated, c.F.Body, &labels, &c.Scratch, &loads, &settled)
                   : RemoveRedundantJumpsAndLabels(c.F, &c.Scratch, &labels, &loads, &settled);
           c.Generated = nullptr;
           c.FirstLook = false;
           c.Labels = labels;
           // No step adds an array load: without two here, there are never two.
           c.Loads = loads;
           c.JumpsMayGo = changed && !settled;
           c.Kind = kRemovalsOnly;
           return changed;
         }
         if (!c.JumpsMayGo) return false;
         c.Labels = c.Labels && HoldsLabel(c.F);
         bool settled = false;
         const bool changed = c.Labels && RemoveRedundantJumpsAndLabels(c.F, &c.Scratch, nullptr, nullptr, &settled);
         // Its own change may leave work for it only where it says so.
         c.JumpsMayGo = changed && !settled;
         c.Kind = kRemovalsOnly;
         return changed;
       }},
      {PropagateTemporaryCopies,
       {kDeadResults | kResultsUnread, kRemovalsOnly | kUnreadVariableStores, kMergedIntoVariables}, true},
      {[](Pipeline& c) {
         const std::size_t before = c.F.Body.size();
         const bool changed = PropagateVarCopies(c.F, c.Globals, &c.Scratch);
         // Shorter only when unreachable code went.
         if (c.F.Body.size() != before) c.JumpsMayGo = true;
         return changed;
       },
       {kDeadResults | kNoArrayReads, kMergedIntoVariables, kUnreadVariableStores | kNoArrayCopied}},
      kFoldStep,
      {[](Pipeline& c) { return EliminateRedundantMasks(c.F, c.Globals, c.IsrShared, &c.Scratch); }, {kDeadResults}},
      {[](Pipeline& c) {
         c.Loads = c.Loads && HoldsTwoArrayLoads(c.F);
         return c.Loads && ReuseArrayLoads(c.F, c.IsrShared, &c.Scratch);
       }},
      {[](Pipeline& c) {
         c.Kind = kRemovalsOnly;
         bool settled = false;
         const bool changed = EliminateLocalDeadStores(c.F, c.Globals, &c.Scratch, &settled);
         c.SettledItself = settled;
         return changed;
       },
       {kDeadResults | kReadsRepeated, kCoalesced, kUnreadVariableStores | kReadsRepeated,
        kCopiesPropagated | kVariableReadsKept | kReplacedNotWritten}},
      {[](Pipeline& c) {
         bool afterJump = false;
         CopiedSources copied;
         const bool changed = EliminateDeadVariableStores(c.F, c.Globals, &c.Scratch, &afterJump, nullptr, &c.Names,
                                                          &copied);
         if (afterJump) c.JumpsMayGo = true;
         c.Kind = VariableStoresKind(copied);
         // Every copy into a variable left unread went: only a variable that
         // lost its last reader with them could give more.
         c.SettledItself = !copied.LastReadGone;
         return changed;
       },
       {kDeadResults | kVariablesRead, kCoalesced | kNoFloatMerged, kCopiesPropagated | kVariableReadsKept}},
      {Coalesce, {kDeadResults | kNoNewNeighbours}},
      kSweepStep,
  };
  // True once the body is a fixed point of every step of the loop, the
  // sweep included.
  bool settled = RunRounds(kMainRounds, kMain, p, stopAtFixedPoint);

  // The unrolled body of a settled one is often settled for the sweep too
  // (the unroller tells when): then the sweep waits for a change that could
  // give it work, instead of building its graph again at once.
  bool sweepSettled = false;
  if (UnrollConstantLoops(f, &p.Scratch, settled ? &sweepSettled : nullptr)) {
    ++p.Changes;
    p.Graph.Forget();
    if (sweepSettled) p.SettledSweep = p.Changes;
    static constexpr StepInfo kCleanUp[] = {
        {PropagateTemporaryCopies,
         {kDeadResults | kResultsUnread, kRemovalsOnly | kUnreadVariableStores, kMergedIntoVariables}, true},
        kFoldStep,
        {[](Pipeline& c) {
           CopiedSources copied;
           const bool changed =
               EliminateDeadVariableStores(c.F, c.Globals, &c.Scratch, nullptr, nullptr, &c.Names, &copied);
           c.Kind = VariableStoresKind(copied);
           c.SettledItself = !copied.LastReadGone;
           return changed;
         },
         {kDeadResults | kVariablesRead, kCoalesced | kNoFloatMerged, kCopiesPropagated | kVariableReadsKept}},
        {Coalesce, {kDeadResults | kNoNewNeighbours}},
        kSweepStep,
    };
    settled = RunRounds(kRoundsAfterUnrolling, kCleanUp, p, stopAtFixedPoint);
  }

  if (!settled) {
    FuseJumps(f, false, &p.Scratch);
    SweepDeadCode(f, &p.Scratch, nullptr, nullptr, nullptr, nullptr, &p.Names);
    return;
  }
  // On a settled body the last sweep would remove exactly the copies of 0
  // fusion leaves: their temporaries are no longer read, and nothing else
  // changed liveness (each fused jump reads the operands its definition
  // read, with only labels no jump names in between) or reachability
  // (each jump keeps its kind of exit and its target). So the fused
  // definitions go at once, without building the graph again.
  FuseJumps(f, true, &p.Scratch);
}

} // namespace

} // namespace tevko::opt

// The state of one function level (Generator): what the lowering of one
// function learns and builds. The interrupt-wrapper synthesis, which lowers a
// new function in the middle of another, makes a function level of its own,
// so neither sees the other's. Inline expansions emit into the caller's body
// and keep this state; an InlineExpansionScope changes and restores the few
// fields they switch.
//
// The state is private to the generator. The fields the concerns use
// together are grouped in the records below, each handed to the concerns
// that use it; the rest is reached through narrow members of the generator.
// Its tables pass from one function to the next, emptied, so that a function
// does not allocate them afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/Symbol.h"
#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/Instruction.h"
#include "ir/OrderedMap.h"
#include "irgen/AliasTables.h"
#include "irgen/InlineContext.h"
#include "irgen/LocalReadSymbols.h"
#include "irgen/LoopWrites.h"
#include "irgen/LoopLabels.h"
#include "irgen/NameHash.h"
#include "irgen/UnorderedNameSet.h"
#include "irgen/UnorderedNameTable.h"
#include "irgen/ValueRange.h"

namespace tevko::irgen {

// The inline expansions in force (InlineExpansion.cpp, InlineExpansionScope.cpp)
// and what the last one left for its caller.
struct InlineExpansionState {
  // Local-name prefix of the innermost inline expansion; "" outside them.
  std::string InlinePrefix;
  int InlineDepth = 0;
  std::vector<InlineContext> InlineStack;
  // Stack address at the outermost active expansion, from which the
  // expansions' stack use is measured.
  std::uintptr_t InlineStackBase = 0;
  // Targets of the tuple unpacking that contains the call; 0 otherwise.
  int ExpectedTupleResults = 0;
  // The variables of the multi-value result the last expansion left for
  // its caller.
  std::vector<std::string> LastInlineReturnNames;
  // Which of them some return of it gave True or False as.
  std::vector<bool> LastInlineBoolResults;
  // Declared return type of the inline expansion that finished last.
  ir::DataType LastInlineReturnType = ir::DataType::UNKNOWN;
  // The variable or field the next constructor expansion builds its object in.
  std::string PendingConstructTarget;

  void Clear();
};

// Sets the pending construct target aside while an operand or argument is
// lowered: the operand is not built into it, and what the operand's lowering
// leaves pending is dropped when the target comes back.
class ConstructTargetAside {
public:
  explicit ConstructTargetAside(InlineExpansionState& state)
      : State(state), Saved(std::exchange(state.PendingConstructTarget, std::string())) {}
  ~ConstructTargetAside() { State.PendingConstructTarget = std::move(Saved); }
  ConstructTargetAside(const ConstructTargetAside&) = delete;
  ConstructTargetAside& operator=(const ConstructTargetAside&) = delete;

private:
  InlineExpansionState& State;
  std::string Saved;
};

// A finally body a jump out of its try runs, and how many catch labels
// enclosed the try: errors of that body go past the try's own labels.
struct PendingFinally {
  const frontend::StatementList* Body = nullptr;
  std::size_t CatchDepth = 0;
};

// The statements enclosing the one being lowered (Branches.cpp, ForLoops.cpp,
// Errors.cpp): loops, try statements and run-time branches.
struct ControlNesting {
  std::vector<LoopLabels> LoopStack;
  // Enclosing branches decided only at run time.
  int GuardDepth = 0;
  // Enclosing try statements: the catch label of each try body, the finally
  // bodies a jump out must run, and the code variables of the handlers.
  std::vector<ir::Symbol> CatchLabelStack;
  std::vector<PendingFinally> FinallyStack;
  std::vector<std::string> ExceptionCodeStack;
  int TryDepth = 0;

  void Clear();
};

// Where the enclosing run-time branches and loops began in the body
// (Branches.cpp): a compile-time value dropped inside is copied into its
// variable at the outermost start.
struct RuntimeRegions {
  // Outermost first.
  std::vector<std::size_t> RuntimeRegionStarts;
  // Instructions inserted at a region start so far; a lowering that
  // remembers a position in the body adds the growth since then.
  std::size_t HoistedCopies = 0;

  void Clear();
};

// Ranges by the temporary's symbol, asked at every operand of arithmetic:
// a temporary's text is never needed to find its range (temporaries keep
// none until asked, ir/Symbol.h). Nothing iterates it.
class TempRangeMap {
public:
  const ValueRange* find(ir::Symbol name) const {
    const auto at = ranges_.find(name);
    return at != ranges_.end() ? &at->second : nullptr;
  }
  ValueRange& operator[](ir::Symbol name) { return ranges_[name]; }
  void clear() { ranges_.clear(); }

private:
  std::unordered_map<ir::Symbol, ValueRange> ranges_;
};

// Value ranges known for the function's temporaries (BinaryOperators.cpp,
// ValueRanges.cpp, Casts.cpp).
struct KnownRanges {
  // Results of +, -, * and <<.
  TempRangeMap TempRanges;
  // Ranges of the results of &, |, ^, >>, // and %, narrower than their
  // types: only a loop counter's type takes them, other arithmetic keeps
  // typing by the type.
  TempRangeMap BoundRanges;
  // Set by the numeric casts around their argument; read and cleared by the
  // outermost binary expression of it.
  bool CastHintActive = false;
  ir::DataType CastHintType = ir::DataType::UINT8;

  void Clear();
};

// What the lowering has learnt of the function's names.
struct NameFacts {
  // Arrays of the function indexed by a value known only at run time.
  NameSet VarIndexedArrays;
  // Loop variables holding a character of a text read at run time: print
  // writes the character, not its code.
  NameSet RuntimeCharacters;
  // Every name given a text in this function, in order: a loop or a try
  // statement forgets the texts its body gave.
  std::vector<std::string> TextWrites;
  // The names the definition's parameters and body write, gathered on the
  // first construction of a local instance (whose field variables must not
  // meet a local).
  bool OwnNamesGathered = false;
  NameSet OwnNames;
  // How often each name appears in a definition whose range loops are being
  // lowered (the function's own, or an expansion's), counted once each.
  std::unordered_map<const frontend::FunctionDef*, SymbolUseCounts> NameUses;
  // The lambda the expression just lowered names, for the assignment of it.
  std::string LastLambdaName;
  // Unannotated locals, typed by the first value stored in them: a later
  // store their type cannot hold is refused.
  NameSet FirstValueTyped;
  // The names each definition lowered here steps (SteppedNames.h), found
  // when its first local is typed.
  std::unordered_map<const frontend::FunctionDef*, NameSet> SteppedNames;
  // Unstepped uint32 locals first given arithmetic of narrower values (`v =
  // a * b % c`): a copy of one that is stepped is int32 as they would be.
  NameSet NarrowUint32Locals;

  void Clear();
};

// The operand two chained comparisons share and the value its first
// lowering gave (SharedChainOperand.h); null before that.
struct SharedOperand {
  const frontend::Expression* Node = nullptr;
  ir::ValPtr Value;
};

struct FunctionState {
  // IR name of the function being lowered ("" during the declaration scans).
  std::string Name;
  // The same name as a symbol, for the symbol-keyed tables (unset with "").
  ir::Symbol Symbol;
  // Symbol prefix in force: that of the module being scanned or lowered ("" for
  // the main program); inline expansions switch it to the callee's prefix.
  std::string Prefix;
  // The definition lowered.
  const frontend::FunctionDef* Definition = nullptr;
  // The body being built; Emit appends here.
  std::vector<ir::Instr> Body;
  // Line of the last line marker emitted; -1 before the first.
  std::int32_t LastDebugLine = -1;
  // Names declared `global` in the function.
  NameSet GlobalDecls;
  // How deeply the expression being lowered is nested, against the limit
  // that keeps a deep expression from exhausting the stack.
  int ExpressionDepth = 0;
  // Conditional expressions decided while compiling, with the value each
  // chose: a text chosen so is still a text where it is stored.
  std::unordered_map<const frontend::Expression*, const frontend::Expression*> DecidedChoices;
  // The shared operands of the chains of comparisons being lowered.
  std::vector<SharedOperand> SharedOperands;
  // The call an expression statement makes, whose result nothing reads.
  const frontend::Expression* DiscardedCall = nullptr;
  // The symbols of the function's locals its reads name (kept across
  // functions: it starts afresh for another function's name).
  LocalReadSymbols LocalReads;

  InlineExpansionState Inline;
  ControlNesting Nesting;
  RuntimeRegions Regions;
  AliasTables Aliases;
  KnownRanges Ranges;
  NameFacts Facts;

  // Back to the state of a function level just made, keeping the storage
  // of the tables (the body's included) for the next function.
  void Clear();
};

} // namespace tevko::irgen

// The function level of the IR generator: one object per function being
// lowered (made by the program level's work list, and by the interrupt-wrapper
// synthesis for its wrapper), holding the program level (ProgramLowering.h:
// the program-wide tables, the scans and the work list) by reference. Its own
// state is FunctionState, private: what it learns of the function's names is
// forgotten when the next function starts. The concerns reach the state
// through the narrow members below, implemented one file per concern (named
// in the groups below); the other concerns are small objects holding the
// generator, made where they are used (`IndexStores(*this).EmitIndexAssign(...)`),
// each in the header named after it, read-only questions through a const
// generator (README's generator table lists them all).
//
// Internal to the generator library: the driver includes IRGenerator.h only.
// Tests include this header to reach single steps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/ExpressionDepthGuard.h"
#include "irgen/FunctionState.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/LoweringRules.h"
#include "irgen/IRGenerator.h"
#include "irgen/NameBindings.h"
#include "irgen/Naming.h"
#include "irgen/OperandPool.h"
#include "irgen/ProgramLowering.h"
#include "irgen/ProgramState.h"
#include "irgen/SourcePosition.h"
#include "irgen/ValueRange.h"
#include "irgen/VariableIndexedArrays.h"

namespace tevko::irgen {

struct ProgramWideReach;

class Generator final {
public:
  // A function level of `program` with the module prefix `prefix` in force.
  // From its making to its end it is the function level in force, the one
  // the program level's hooks ask.
  explicit Generator(ProgramLowering& program, std::string prefix = {});
  ~Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // The program level, and the parts of it every lowering step uses.
  ProgramLowering& Program;
  ProgramState& State;
  SourcePosition& Pos;
  Naming& Names;
  OperandPool& Operands;
  // The IR name of `text`.
  ir::Symbol Sym(std::string_view text) const { return Program.Sym(text); }
  ir::Symbol Sym(ir::Symbol name) const { return Program.Sym(name); }

  // ---- The function being lowered (FunctionState.h). The records of its
  // state that concerns share are handed to them whole; the rest is asked
  // here. ----
  // Its IR name ("" during the declaration scans).
  const std::string& FunctionName() const { return Fn.Name; }
  ir::Symbol FunctionSymbol() const { return Fn.Symbol; }
  // Lowering goes on as the function `name`, its names taking `localPrefix` if given (a synthesized body's).
  void LowerAs(std::string name, std::string localPrefix = {});
  // The definition lowered; null outside VisitFunction.
  const frontend::FunctionDef* Definition() const { return Fn.Definition; }
  // The prefix of the module in force.
  std::string& ModulePrefix() { return Fn.Prefix; }
  const std::string& ModulePrefix() const { return Fn.Prefix; }
  // Whether the function declares `name` (text or hashed) `global`; declares it.
  template <class N>
  bool DeclaresGlobal(const N& name) const {
    return Fn.GlobalDecls.contains(name);
  }
  void DeclareGlobal(const std::string& name) { Fn.GlobalDecls.insert(name); }
  // Line of the last line marker emitted; -1 before the first.
  std::int32_t LastLineMarker() const { return Fn.LastDebugLine; }
  // The next statement writes its line marker even on the line of the last.
  void ForgetLastLineMarker() { Fn.LastDebugLine = -1; }
  // The body built so far, and its length.
  const std::vector<ir::Instr>& Body() const { return Fn.Body; }
  std::size_t BodySize() const { return Fn.Body.size(); }
  // Takes the instructions from `position` on out of the body, to be put
  // back elsewhere (through InsertAt, not Emit: they were emitted once).
  std::vector<ir::Instr> CutBody(std::size_t position);
  // Local-name prefix of the innermost inline expansion; "" outside them.
  const std::string& InlinePrefix() const { return Fn.Inline.InlinePrefix; }
  // The inline expansions in force (InlineExpansion.h, InlineExpansionScope.h).
  InlineExpansionState& Inline() { return Fn.Inline; }
  const InlineExpansionState& Inline() const { return Fn.Inline; }
  // The loops, try statements and run-time branches around the statement.
  ControlNesting& Nesting() { return Fn.Nesting; }
  const ControlNesting& Nesting() const { return Fn.Nesting; }
  // Whether `call` is an expression statement's, its result read by nothing.
  bool IsDiscardedCall(const frontend::Expression& call) const { return Fn.DiscardedCall == &call; }
  // Where the run-time regions around the code being lowered began.
  RuntimeRegions& Regions() { return Fn.Regions; }
  // The names standing for others.
  AliasTables& Aliases() { return Fn.Aliases; }
  const AliasTables& Aliases() const { return Fn.Aliases; }
  // Value ranges known for the function's temporaries.
  KnownRanges& Ranges() { return Fn.Ranges; }
  const KnownRanges& Ranges() const { return Fn.Ranges; }
  // What is known of the function's names.
  NameFacts& Facts() { return Fn.Facts; }
  const NameFacts& Facts() const { return Fn.Facts; }

  // Function lowering (FunctionLowering.cpp): the function this object is
  // made for; its body gathers in the body buffer the state keeps.
  ir::Function VisitFunction(frontend::FunctionDef& def);

  // Statement lowering (StatementLowering.cpp).
  void VisitBlock(frontend::Block& block);
  void VisitStatement(frontend::Statement& stmt);

  // Calls (CallDispatch.cpp, CallForms.cpp); what follows the dispatch is
  // CallLowering's (CallLowering.h) and InlineExpansion's (InlineExpansion.h).
  //
  // One call expression: decides by a fixed order of tests what kind of call
  // it is, qualifies the callee and hands the call to the lowering that owns
  // it. The value is the result temporary, a folded Constant or
  // MemoryAddress, or NoneVal for a call without a value.
  ir::ValPtr VisitCall(frontend::CallExpr& call);
  // One argument of an expansion, lowered before the expansion begins.
  using InlineArg = irgen::InlineArg;

  // ---- Expressions, operators, assignments, branches and reads
  // (Expressions.cpp, BinaryOperators.cpp, Assignments.cpp, Branches.cpp,
  // Access.cpp). ----

  // Expressions (Expressions.cpp). Every expression of a body goes through
  // VisitExpression, which never returns an absent value.
  ir::ValPtr VisitExpression(frontend::Expression& e);
  ir::DataType GetValType(const ir::ValPtr& v) const;
  std::string GetValClass(const ir::ValPtr& v) const;
  ir::ValPtr VisitLambdaExpr(frontend::LambdaExpr& l);
  ir::ValPtr VisitFStringExpr(frontend::FStringExpr& f);
  // A name as the lowerings of expressions look it up in the generator's
  // tables: inline-prefixed, else function-qualified, else bare.
  std::string ScopedName(std::string_view name) const;
  // Whether the expression's value is a compile-time string id, decided
  // from its form: a literal that is not one character long, an f-string
  // (it either folds or is refused), a '+' of two string literals or such, a
  // '*' of one and a count, a name with a text, a call of the builtin hex,
  // bin or str.
  bool IsCompileTimeString(const frontend::Expression& e) const;
  // Element type of what a pointer operand points to.
  ir::DataType RuntimePtrElem(const ir::ValPtr& pointer) const;
  // An error of the given class at UserError's line.
  template <class E>
  E TypedError(const std::string& message) const {
    int line = Pos.Line >= 1 ? Pos.Line : Fn.LastDebugLine >= 1 ? Fn.LastDebugLine : 1;
    return E(message, line, 1, 1);
  }
  // Inserts an instruction at a position of the current body, bypassing
  // Emit (no alias forgetting); hoisted copies already inserted ahead of
  // the position are accounted for by the caller through Regions().HoistedCopies.
  void InsertAt(std::size_t position, ir::Instr instruction);

  // Whether lowering is inside a branch or loop decided only at run time.
  bool InRuntimeRegion() const { return !Fn.Regions.RuntimeRegionStarts.empty(); }
  // The value a conditional expression decided while compiling chose (through
  // nested ones), else `e` itself.
  const frontend::Expression& DecidedValue(const frontend::Expression& e) const {
    if (Fn.DecidedChoices.empty()) return e;
    const frontend::Expression* at = &e;
    for (auto found = Fn.DecidedChoices.find(at); found != Fn.DecidedChoices.end(); found = Fn.DecidedChoices.find(at))
      at = found->second;
    return *at;
  }

  // Compile-time integers (ConstantEvaluation.cpp).
  // Folds an expression that must be a compile-time integer: literals,
  // constants and non-address symbols, ptr()/const()/PIORegister() of one,
  // + - * / // % & | ^ << >> and unary - and ~. Anything else is the user
  // error "Not a constant expression"; a zero divisor and INT_MIN / -1 are
  // ValueErrors.
  std::int32_t EvaluateConstantExpr(const frontend::Expression* expr);
  enum class ConstantFailure { NotConstant, ZeroDivisor, TooLarge };
  // The same, every failure "not a constant"; TryEvalValue's is exact (not a pattern).
  std::optional<std::int32_t> TryEvalConstant(const frontend::Expression* expr);
  std::optional<std::int64_t> TryEvalValue(const frontend::Expression* expr);
  bool TryEvalElemConst(const frontend::Expression* expr, std::int32_t& value);
  // An array count written in an annotation: decimal digits, a constant
  // name, or the product of two such; anything else is refused.
  std::int32_t ResolveArraySizeExpr(std::string_view text);
  // The line UserError reports.
  int ErrorLine() const;

  // Primitives every lowering step uses (Primitives.cpp).
  // The error every lowering step raises: "CompileError" at the statement
  // being lowered (else the last line marker, else line 1), column 1, length 1.
  common::CompilerError UserError(const std::string& message) const;
  // Appends to the body of the function being lowered. A label is a join
  // point: the aliases entered since the previous label are forgotten first.
  void Emit(ir::Instr instruction);
  // A fresh temporary "tmp_<n>" of `type`; one counter for the whole program.
  ir::ValPtr MakeTemp(ir::DataType type);
  // The constant `value`, sharing the record of an earlier use.
  ir::ValPtr Const(std::int32_t value) { return Operands.Constant(value); }
  // A fresh label name "L_<n>"; one counter for the whole program.
  ir::Symbol MakeLabel();
  // Records that `name` now stands for `target`, forgotten at the next label.
  void SetAlias(ir::Symbol name, ir::Symbol target);
  // A static guess of an expression's type, for choosing overloads and
  // output formats; it reads literals, names and binary operators only.
  ir::DataType InferExprType(const frontend::Expression* expr) const;

  // Name resolution and flash strings (NameResolution.cpp).
  // What a name read in the code in force stands for: a constant, an address,
  // a global, a function reference or a (new or aliased) local. A read the
  // name-binding step bound asks only the tables of what it is bound to.
  ir::ValPtr ResolveName(const frontend::VariableExpr& use);
  // The same for a name known only as text: one the generator invents, or
  // a source name with no bound read at hand (a store's target, an
  // exception type); every table that may hold it is asked.
  ir::ValPtr ResolveNameText(const std::string& name);
  // The same for a name its store's scope binds: a declaration or a store
  // in a function's own code binds its local, as the reads of it are bound.
  ir::ValPtr ResolveNameAs(const std::string& name, NameBinding binding);
  // False when resolving `name` (bound by `binding`, where known), read where `scoped` is its
  // scoped name, can only give `scoped` itself or a name no instance has, and has no effect.
  bool ReadMayNameOtherInstance(ir::Symbol name, std::string_view scoped, std::optional<NameBinding> binding = {}) const;
  // Whether a local of the innermost inline expansion hides a global `name`.
  bool InlineScopeShadows(const std::string& name) const;
  // An inline-assembly operand: the scoped variable of that name.
  ir::ValPtr ResolveAsmOperand(const std::string& name) const;
  // The compile-time text a name (or what it aliases) holds.
  std::optional<std::string> ResolveStrConstant(std::string_view name) const {
    return ResolveStrConstant(HashedName(name));
  }
  std::optional<std::string> ResolveStrConstant(const HashedName& name) const;
  // Refuses a read of `variable` (written `shown`) whose text is not known
  // when the read runs.
  void RefuseUnknownText(std::string_view shown, std::string_view variable) const;
  // The qualified function name a call of `name` means.
  std::string ResolveCallee(const std::string& name) const;
  // The same for a name read from the tree, answered from its symbol where
  // no import or module prefix can qualify it.
  std::string ResolveCallee(ir::Symbol name) const;
  // What a string literal of `text` lowers to: the character code of a
  // one-character text, else the text's compile-time string id.
  ir::ValPtr CompileTimeString(const std::string& text);
  // `__name__` and `__CHIP__` where the program binds no such name itself;
  // null for any other name.
  ir::ValPtr ResolveCompileTimeName(std::string_view name);
  // `__CHIP__.<member>`: "arch", "chip" or "name"; any other member is refused.
  ir::ValPtr ResolveChipMember(const std::string& member);

  // Compile-time knowledge of names (CompileTimeState.cpp).
  // Every walk along AliasMap goes through here, so no alias chain can hang
  // the compiler: from `start`, follows at most `maxSteps` links, stopping on
  // a name without alias, on a name met before, or when `stop(next)` is true
  // for the name just reached. Returns the last name reached (`start` when it
  // has no alias); a name reached lives as long as the compilation.
  static constexpr int kAliasWalkLimit = 20;
  template <class Stop>
  ir::Symbol WalkAliases(ir::Symbol start, int maxSteps, Stop&& stop) const {
    // The test is called through a plain function pointer: the walk runs on
    // most name reads, and a std::function around it cost more than the walk.
    using StopType = std::remove_reference_t<Stop>;
    const ir::Symbol* reached =
        WalkAliasChain(AliasedSymbol(start), maxSteps, &stop, [](const void* t, ir::Symbol n) {
          return static_cast<bool>((*static_cast<StopType*>(const_cast<void*>(t)))(n));
        });
    return reached != nullptr ? *reached : start;
  }
  ir::Symbol WalkAliases(ir::Symbol start, int maxSteps = kAliasWalkLimit) const;
  // Enters what is known of `from`'s class and descendants ("from.x",
  // "from_x") again under `to`.
  void PropagateCtState(const std::string& from, const std::string& to);
  // Forgets `name`'s class and everything known of its descendants.
  void CleanCtState(const std::string& name);

  // ---- Arrays kept in memory (VariableIndexedArrays.cpp). ----
  // Enters in Facts().VarIndexedArrays the fixed arrays the statements declare
  // and subscript at run time, directly or through the inline functions they
  // are passed to; `prefix` is the local-name prefix of the body ("f.", or
  // the calling function's for an inline expansion). Also records the
  // element type of each typed list the statements declare.
  void ScanForVariableIndexedArrays(const frontend::StatementList& stmts, const std::string& prefix);

  using CountedLoop = irgen::CountedLoop;
  using FixedArray = irgen::FixedArray;

  // ---- Instances held by names and operands, and their operator methods
  // (BinaryOperators.cpp). ----
  // The instance a plain name holds, by the name its fields are recorded
  // under, and its class; none for a name holding no instance.
  using NamedInstance = irgen::NamedInstance;

  // Fields of instances in byte arrays (SlotFields.h).
  using SlotField = irgen::SlotField;
  using FieldAddress = irgen::FieldAddress;

private:
  // Scoped objects that change a field of the state for a while, then restore it.
  friend class InlineExpansionScope;
  friend class ExpressionDepthGuard;
  friend class SharedChainOperand;

  // The state, handed from the function level lowered before (emptied,
  // its tables' storage kept) and on to the next.
  std::unique_ptr<FunctionState> KeptState;
  FunctionState& Fn;
  // The function level in force when this one was made, in force again
  // when this one ends.
  Generator* Outer = nullptr;
  // Set when an instruction entering the function's body copies into a
  // GC_REF variable; only then does MoveBodyWithGcRoots walk the body.
  bool BodyHasGcRefStores = false;

  // Function and statement lowering (FunctionLowering.cpp, StatementLowering.cpp).
  // Moves the function's instructions to `out`, sized exactly, registering
  // its heap references with the collector for the whole call and releasing
  // them before every return.
  void MoveBodyWithGcRoots(std::vector<ir::Instr>& out);
  void VisitReturn(frontend::ReturnStmt& stmt);
  // The value a `return` gives back (the expression lowering's value).
  ir::ValPtr LowerReturnValue(frontend::ReturnStmt& stmt);
  // A value returned from a function that has no return type: neither
  // annotated nor inferred, it would be dropped.
  void RefuseUntypedReturnValue(const frontend::ReturnStmt& stmt);
  // An import inside an inline expansion.
  void VisitInlineImport(const frontend::ImportStmt& import);
  // The line marker for a statement, once per line.
  void EmitLineMarker(const frontend::Statement& stmt);

  // Calls (CallDispatch.cpp, CallForms.cpp).
  // The builtins and intrinsics of the fixed table, by exact name; null when
  // the name is none of them.
  ir::ValPtr TryEmitBuiltinCall(frontend::CallExpr& call, ir::Symbol callee);
  ir::ValPtr EmitPtrIntrinsic(frontend::CallExpr& call);
  ir::ValPtr EmitConstIntrinsic(frontend::CallExpr& call);

  // Expressions (Expressions.cpp).
  ir::ValPtr VisitUnary(frontend::UnaryExpr& u);
  ir::ValPtr VisitTernary(frontend::TernaryExpr& t);
  ir::ValPtr VisitWalrus(frontend::WalrusExpr& w);
  [[noreturn]] ir::ValPtr VisitYield(frontend::YieldExpr& y);

  // Compile-time integers (ConstantEvaluation.cpp).
  // The folding itself: no value, and why, when the expression does not fold.
  std::optional<std::int64_t> FoldConstant(const frontend::Expression* expr, ConstantFailure& failure);
  // The value of a name as EvaluateConstantExpr reads it, exact.
  std::optional<std::int64_t> ConstantOfName(std::string_view name) const;
  std::int32_t ResolveArraySizeAtom(std::string_view text);

  // Primitives (Primitives.cpp).
  // Sets BodyHasGcRefStores for an instruction entering the body.
  void NoteGcRefStore(const ir::Instruction& instruction);
  // The source lines of the module whose prefix is in force.
  const SourceLines& SourceLinesForCurrentPrefix() const;

  // Compile-time knowledge of names (CompileTimeState.cpp): the walk itself, asking
  // `stop(test, next)` as above when set; null when it stays on `start`, else the entry reached.
  const ir::Symbol* WalkAliasChain(ir::Symbol start, int maxSteps, const void* test,
                                   bool (*stop)(const void* test, ir::Symbol next)) const;
  // The symbol of `name` where an alias may start from it; else empty.
  ir::Symbol AliasedSymbol(ir::Symbol name) const;

  // Arrays kept in memory (VariableIndexedArrays.cpp).
  // The parameters an inline function's body subscripts at run time,
  // directly or through its own inline callees (every bytearray parameter
  // among them).
  const std::vector<std::string>& GetInlineVarIndexedParams(const frontend::FunctionDef& f,
                                                            IndexedParamsCache& cache);
  void NoteArrayUse(frontend::Expression& e, IndexedArrayScan& scan);
  // Whether an annotation declares a fixed array: a size in digits, or one
  // the size reader resolves.
  bool IsDeclaredArrayType(std::string_view type);
  // The locals a body initialises by a constructor, whose method calls are
  // followed into the class's inline methods.
  void FindInstanceTypes(const frontend::StatementList& stmts, IndexedArrayScan& scan);

  // Name resolution (NameResolution.cpp).
  // ResolveName's and ResolveNameText's walk, asking the program-wide tables
  // `reach` names. `readSymbol` is the name's symbol when the caller holds it
  // (a read of the tree), so the walk need not look the text up.
  ir::ValPtr Resolve(std::string_view name, const ProgramWideReach& reach, ir::Symbol readSymbol = {});
  // The walk's answer for a read bound to a local of the function being
  // lowered, found by the local's symbol; null where the walk must decide.
  ir::ValPtr ResolveOwnLocal(ir::Symbol name, NameBinding binding);
};

} // namespace tevko::irgen

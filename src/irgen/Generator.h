// The IR generator behind the IRGenerator facade: its state and every
// lowering step. The state is split three ways: ProgramState (tables that
// live for the whole program), FunctionState (what the lowering of one
// function starts afresh with) and SourcePosition (where errors point);
// Naming makes every generated name. The methods are implemented one file
// per concern, named in the groups below.
//
// Internal to the generator library: the driver includes IRGenerator.h only.
// Tests include this header to reach single steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/FunctionState.h"
#include "irgen/IRGenerator.h"
#include "irgen/Naming.h"
#include "irgen/ProgramState.h"
#include "irgen/SourcePosition.h"
#include "irgen/VariableIndexedArrays.h"

namespace tevko::irgen {

class Generator {
public:
  Generator();
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  ProgramState State;
  FunctionState Fn;
  SourcePosition Pos;
  Naming Names;

  // Program assembly (ProgramAssembly.cpp): the whole program, in a fixed
  // order. The trees must have been through coroutine lowering and type
  // inference; the generator reads them and adds nodes of its own (a
  // synthesised main, statements moved into main), which `arena` owns.
  std::unique_ptr<ir::ProgramIR> Generate(frontend::ProgramNode* main, const ModuleMap& modules,
                                          const ir::DeviceConfig& device,
                                          const std::vector<std::string>& mainLines,
                                          const LinesMap& moduleLines, common::Arena& arena);
  void SeedBuiltins();
  void AddTypesModuleBuiltins(bool withFuncref);
  // What becomes `main`: the user's main with the top-level code at its
  // head, or a main made of that code, or none.
  void DecideMain(frontend::ProgramNode& main, common::Arena& arena);
  // Top-level statements that declare rather than run (imports, classes,
  // compile-time dicts and sets, constant arrays, symbol declarations).
  bool IsTopLevelPureDeclaration(const frontend::Statement& stmt) const;
  // `pass`, or a call of a plain name starting with "_tevko_": statements a
  // tool puts at the head of main, ahead of which nothing is inserted.
  static bool IsInjectedPreamble(const frontend::Statement& stmt);
  void LowerWorkList(ir::ProgramIR& program);
  // Everything that goes into the program after its functions are lowered.
  void AssembleProgram(ir::ProgramIR& program);

  // Modules and imports (ModuleImports.cpp): the import maps, the scans of
  // every module and of the main program, and the names each module and the
  // main program take over from the modules they import.
  void BuildMainImportMaps(frontend::ProgramNode& main, const ModuleMap& modules);
  void BuildModuleImportMaps(const ModuleMap& modules);
  void ScanModules(const ModuleMap& modules);
  void CopyImportedModuleSymbols(const ModuleMap& modules);
  void ScanMainProgram(frontend::ProgramNode& main);
  void ImportMainGlobals(frontend::ProgramNode& main);
  void ImportModuleFunctions(const ModuleMap& modules);
  // The module that really defines `name` when `module` re-exports it by a
  // plain from-import; follows at most nine hops.
  static std::string ResolveReExport(const ModuleMap& modules, const std::string& module,
                                     const std::string& name, int depth);

  // Declaration scans (GlobalsScan.cpp, FunctionScan.cpp, ClassScan.cpp),
  // run with the position and prefix of the module scanned; `scope` is null
  // for the main program. A refusal points at the definition being read.
  void ScanGlobals(frontend::ProgramNode& program, ModuleScope* scope);
  void ScanFunctions(frontend::ProgramNode& program, ModuleScope* scope);
  void ScanTopLevelFunction(frontend::FunctionDef& def, ModuleScope* scope);
  void ScanClasses(frontend::ProgramNode& program);
  void ScanClass(frontend::ClassDef& cls);
  // A base listed as Exception or BaseException, or an exception class
  // registered before.
  bool IsExceptionBase(const std::string& base) const;
  // The prefix under which the methods of `base` are registered, seen from a
  // class declared under `outer`.
  std::string ResolveBase(const std::string& base, const std::string& outer) const;
  // The globals scan's steps (GlobalsScan.cpp, GlobalsPreparation.cpp).
  void ScanAnnotatedGlobal(const std::string& name, const std::string& type, frontend::Expression* init);
  void ScanClassAttributes(const frontend::ClassDef& cls);
  void ScanGlobalInitialiser(const std::string& name, const std::string& type, frontend::Expression* init,
                             const OrderedSet<std::string>& reassigned, ModuleScope* scope);
  // `name = bytearray(n)` or `bytearray([...])`: a RAM buffer of n bytes.
  void TryRegisterModuleBytearray(const std::string& name, const frontend::Expression* value);
  // A `const[uint8[N]]` table: N bytes in flash, from a list of constants.
  void RegisterFlashTable(const std::string& name, std::int32_t count, const frontend::Expression* init);
  // Array, flash-table and list names are bare, so one name may be declared
  // by one module only.
  void ClaimArrayName(const std::string& name);
  OrderedSet<std::string> CollectModuleReassignedNames(const frontend::ProgramNode& program) const;
  void CollectAssignedMemberNames(const frontend::Statement* stmt);
  void RecordMemberAssignTarget(const frontend::Expression* target);
  void CollectBoolNames(const frontend::Statement* stmt);
  void NoteBoolBinding(const std::string& name, const frontend::Expression* value);
  // A name only ever bound to True or False, in any module scanned so far.
  bool IsBoolName(const std::string& name) const;
  // Enters a function under `key`, keeping the index of expanded functions.
  void RegisterFunction(const std::string& key, FunctionInfo info);
  bool IsExpandedFunction(std::string_view key) const;
  std::vector<std::string> ExpandedKeysWithPrefix(std::string_view prefix) const;
  // Registers an inline function or method under `key`, or, once the name is
  // defined twice, under `key` + "___" + its overload suffix. True when it
  // went in under the plain key.
  bool RegisterByOverloadRule(const std::string& key, FunctionInfo info, bool method);
  // "uint8[4]" and the like: a fixed array, which cannot be a parameter.
  static bool IsFixedArrayParamType(std::string_view type);
  // A first parameter of a class type (not a buffer, flash string, string or
  // pointer): the function is an interrupt-handler template.
  static bool TakesInstance(const TypeAnnotation& first);
  // A nested @inline function, registered under its bare name.
  void RegisterNestedFunction(frontend::FunctionDef& def);
  // Records that a definition of the module being scanned owns `mangled`.
  void ClaimName(const std::string& mangled, std::string_view kind, std::string_view name,
                 const void* definition, std::int32_t line);

  // Function lowering (FunctionLowering.cpp).
  ir::Function VisitFunction(frontend::FunctionDef& def);
  // Registers the function's heap references with the collector for the
  // whole call and releases them before every return.
  void RegisterGcRoots();

  // Statement lowering (StatementLowering.cpp).
  void VisitBlock(frontend::Block& block);
  void VisitStatement(frontend::Statement& stmt);
  void VisitReturn(frontend::ReturnStmt& stmt);
  // The value a `return` gives back (the expression lowering's value).
  ir::ValPtr LowerReturnValue(frontend::ReturnStmt& stmt);
  // An import inside an inline expansion.
  void VisitInlineImport(const frontend::ImportStmt& import);
  // The return type text a function was declared with ("" when unknown).
  std::string DeclaredReturnType(const std::string& function) const;
  // The line marker for a statement, once per line.
  void EmitLineMarker(const frontend::Statement& stmt);
  [[noreturn]] void NotSupportedYet(const frontend::Statement& stmt) const;

  // Compile-time integers (ConstantEvaluation.cpp).
  // Folds an expression that must be a compile-time integer: literals,
  // constants and non-address symbols, ptr()/const()/PIORegister() of one,
  // + - * / // % & | ^ << >> and unary - and ~. Anything else is the user
  // error "Not a constant expression"; a zero divisor and INT_MIN / -1 are
  // ValueErrors.
  std::int32_t EvaluateConstantExpr(const frontend::Expression* expr);
  // The same, with every failure meaning "not a constant".
  std::optional<std::int32_t> TryEvalConstant(const frontend::Expression* expr);
  bool TryEvalElemConst(const frontend::Expression* expr, std::int32_t& value);
  // The value of a name as EvaluateConstantExpr reads it.
  std::optional<std::int32_t> ConstantOfName(const std::string& name) const;
  // An array count written in an annotation: decimal digits, a constant
  // name, or the product of two such; anything else is refused.
  std::int32_t ResolveArraySizeExpr(std::string_view text);
  std::int32_t ResolveArraySizeAtom(std::string_view text);
  // The type of a flash address on the target.
  ir::DataType FlashPtrType() const;
  // The line UserError reports.
  int ErrorLine() const;

  // Primitives every lowering step uses (Primitives.cpp).
  // The error every lowering step raises: "CompileError" at the statement
  // being lowered (else the last line marker, else line 1), column 1, length 1.
  common::CompilerError UserError(const std::string& message) const;
  // Appends to the body of the function being lowered. A label is a join
  // point: the aliases entered since the previous label are forgotten first.
  void Emit(ir::InstrPtr instruction);
  // A fresh temporary "tmp_<n>" of `type`; one counter for the whole program.
  ir::ValPtr MakeTemp(ir::DataType type);
  // A fresh label name "L_<n>"; one counter for the whole program.
  std::string MakeLabel();
  // Records that `name` now stands for `target`, forgotten at the next label.
  void SetAlias(const std::string& name, const std::string& target);
  // The compile-time string id of a text: one per distinct text, from 256.
  std::int32_t InternString(const std::string& text);
  // The source lines of the module whose prefix is in force.
  const std::vector<std::string>& SourceLinesForCurrentPrefix() const;
  // "const", or "const[...]".
  static bool IsConstType(std::string_view type);
  // The overload-suffix text of a type: "int8", "uint16", "int16", "uint32",
  // "int32"; "uint8" for every other type.
  static std::string_view DataTypeToSuffixStr(ir::DataType type);
  // The parameters' annotation texts (`self` left out, "uint8" where none is
  // written) joined with "_"; "void" when nothing remains.
  static std::string BuildOverloadSuffix(const std::vector<frontend::Param>& params);
  // A static guess of an expression's type, for choosing overloads and
  // output formats; it reads literals, names and binary operators only.
  ir::DataType InferExprType(const frontend::Expression* expr) const;

  // Name resolution and flash strings (NameResolution.cpp).
  // What a name read in the code in force stands for: a constant, an address,
  // a global, a function reference or a (new or aliased) local.
  ir::ValPtr ResolveBinding(const std::string& name);
  // Whether a local of the innermost inline expansion hides a global `name`.
  bool InlineScopeShadows(const std::string& name) const;
  // An inline-assembly operand: the scoped variable of that name.
  ir::ValPtr ResolveAsmOperand(const std::string& name) const;
  // The compile-time text a name (or what it aliases) holds.
  std::optional<std::string> ResolveStrConstant(const std::string& name) const;
  // The flash block holding `text` (ASCII, "?" for other characters, a
  // trailing 0), one per distinct text.
  std::string InternStringAsFlash(const std::string& text);
  // The qualified function name a call of `name` means.
  std::string ResolveCallee(const std::string& name) const;
  // The one class a generic (hardware) class name stands for, if any.
  std::optional<std::string> ResolveConcreteClass(const std::string& name) const;
  std::optional<std::string> UniqueClassEndingWith(const std::string& name, const std::string& suffix,
                                                   const std::optional<std::string>& prefix) const;
  // What a string literal of `text` lowers to: the character code of a
  // one-character text, else the text's compile-time string id.
  ir::ValPtr CompileTimeString(const std::string& text);
  // The code point of a one-character text.
  static std::optional<std::int32_t> SingleCharacterCode(std::string_view text);
  // `__name__` and `__CHIP__` where the program binds no such name itself;
  // null for any other name.
  ir::ValPtr ResolveCompileTimeName(const std::string& name);
  // `__CHIP__.<member>`: "arch", "chip" or "name"; any other member is refused.
  ir::ValPtr ResolveChipMember(const std::string& member);

  // Compile-time knowledge of names (CompileTimeState.cpp).
  // Every walk along AliasMap goes through here, so no alias chain can hang
  // the compiler: from `start`, follows at most `maxSteps` links, stopping on
  // a name without alias, on a name met before, or when `stop(next)` is true
  // for the name just reached. Returns the last name reached (`start` when it
  // has no alias).
  static constexpr int kAliasWalkLimit = 20;
  std::string WalkAliases(const std::string& start, int maxSteps,
                          const std::function<bool(const std::string&)>& stop) const;
  std::string WalkAliases(const std::string& start, int maxSteps = kAliasWalkLimit) const;
  // Enters what is known of `from`'s class and descendants ("from.x",
  // "from_x") again under `to`.
  void PropagateCtState(const std::string& from, const std::string& to);
  // Forgets `name`'s class and everything known of its descendants.
  void CleanCtState(const std::string& name);

  // ---- Heap lists, run-time for loops, declarations, arrays kept in memory
  // and class layouts (TypedLists.cpp, ForLoops.cpp, Declarations.cpp,
  // VariableIndexedArrays.cpp, ClassLayouts.cpp). ----

  // Arrays kept in memory (VariableIndexedArrays.cpp).
  // Enters in Fn.VarIndexedArrays the fixed arrays the statements declare
  // and subscript at run time, directly or through the inline functions they
  // are passed to; `prefix` is the local-name prefix of the body ("f.", or
  // the calling function's for an inline expansion). Also records the
  // element type of each typed list the statements declare.
  void ScanForVariableIndexedArrays(const frontend::StatementList& stmts, const std::string& prefix);
  // The parameters an inline function's body subscripts at run time,
  // directly or through its own inline callees (every bytearray parameter
  // among them).
  const std::vector<std::string>& GetInlineVarIndexedParams(const frontend::FunctionDef& f,
                                                            IndexedParamsCache& cache);
  void NoteArrayUse(frontend::Expression& e, IndexedArrayScan& scan);
  // Whether an annotation declares a fixed array: a size in digits, or one
  // the size reader resolves.
  bool IsDeclaredArrayType(std::string_view type);
  // The definition expanded under `key`; null for any other key.
  const frontend::FunctionDef* ExpandedDefinition(const std::string& key) const;
  // The expanded definitions of an overloaded name, in registration order.
  std::vector<const frontend::FunctionDef*> OverloadVariants(const std::string& name) const;

  // Class layouts and method lowering (ClassLayouts.cpp), run by the class
  // pass of the function scan.
  // The layout of a class: its own fields, or its base's (see the
  // definition), with the fields holding instances and the super() flag.
  void DeriveClassLayout(const frontend::ClassDef& cls, const std::string& outer,
                         const std::string& qualifiedClass);
  // Null for a class that is not laid out.
  const FieldLayout* ClassLayoutOf(const std::string& qualifiedClass) const;
  // A non-inline (or `@outline`) method: outlined as an IR function of its
  // own, or kept for expansion at its calls.
  void ChooseMethodLowering(frontend::FunctionDef& method, FunctionInfo record, const std::string& qualifiedClass,
                            const std::string& qm, const MethodTable& methods);
  void RegisterOutlinedMethod(frontend::FunctionDef& method, const std::string& qualifiedClass,
                              const FieldLayout& layout, const std::string& qm, const MethodTable& methods);
  // The methods of a class defined in a class body.
  void ScanNestedClassMembers(frontend::ClassDef& nested, const std::string& outerPrefix);
};

} // namespace tevko::irgen

// The program level of the IR generator: the tables that live for the
// whole program (classes, functions, globals, imports), the scans that fill
// them from every module, the work list of functions to lower and the
// assembly of the finished program. The function level (Generator) is one
// object per function being lowered, made by the work list (and by the
// interrupt-wrapper synthesis for the wrapper), holding this level by
// reference. What the program level asks of a function level (folding,
// callee names, errors at the position in force) it asks of the one in force:
// the object of the function being lowered, else a function level of its
// own with no function, kept for the scans.
//
// Internal to the generator library.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/GeneratorRecords.h"
#include "irgen/IRGenerator.h"
#include "irgen/NameBindings.h"
#include "irgen/Naming.h"
#include "irgen/OperandPool.h"
#include "ir/SymbolTable.h"
#include "irgen/ProgramState.h"
#include "irgen/SourcePosition.h"
#include "irgen/SymbolPairMap.h"

namespace tevko::irgen {

class Generator;
struct FunctionState;

class ProgramLowering final {
public:
  ProgramLowering();
  ProgramLowering(const ProgramLowering&) = delete;
  ProgramLowering& operator=(const ProgramLowering&) = delete;
  ~ProgramLowering();

  ProgramState State;
  SourcePosition Pos;
  Naming Names;
  // The compilation's interned names, which the program made holds too.
  std::shared_ptr<ir::SymbolTable> NameTable = std::make_shared<ir::SymbolTable>();
  // The IR name of `text`.
  ir::Symbol Sym(std::string_view text) const { return NameTable->Intern(text); }
  // A name of the syntax tree as it is: the tree's names are interned in the
  // compilation's table, this one; a tree parsed apart (tests) has its names
  // interned here again.
  ir::Symbol Sym(ir::Symbol name) const {
    return name.Table() == NameTable.get() ? name : NameTable->Intern(name.View());
  }
  // The temporary and the label of a number ("tmp_<n>", "L_<n>"), made by
  // number: one or two per instruction, they never enter the hash index.
  ir::Symbol TemporarySymbol(std::int32_t number) const {
    return NameTable->Numbered(TempStem, static_cast<std::uint32_t>(number));
  }
  ir::Symbol LabelSymbol(std::int32_t number) const {
    return NameTable->Numbered(LabelStem, static_cast<std::uint32_t>(number));
  }
  // Operand records shared between the instructions that name the same
  // constant or variable.
  OperandPool Operands{*NameTable};
  // The IR name of `function`'s local `variable` ("f.x"), composed and
  // interned the first time only: a call copies each argument into its
  // parameter by this name.
  ir::Symbol LocalSymbol(ir::Symbol function, ir::Symbol variable);
  // The IR name of field `field` of the flattened instance `instance`
  // (Naming::FieldName), composed and interned the first time only.
  ir::Symbol FieldSymbol(ir::Symbol instance, ir::Symbol field);

  // Program assembly (ProgramAssembly.cpp): the whole program, in a fixed
  // order. The trees must have been through coroutine lowering and type
  // inference; the generator reads them and adds nodes of its own (a
  // synthesised main, statements moved into main), which `arena` owns.
  std::unique_ptr<ir::ProgramIR> Generate(frontend::ProgramNode* main, const ModuleMap& modules,
                                          const ir::DeviceConfig& device,
                                          const SourceLines& mainLines,
                                          const LinesMap& moduleLines, common::Arena& arena,
                                          std::shared_ptr<ir::SymbolTable> symbols = nullptr);

  // The module that really defines `name` when `module` re-exports it by a
  // plain from-import; follows at most nine hops.
  static std::string ResolveReExport(const ModuleMap& modules, const std::string& module,
                                     const std::string& name, int depth);

  // Declaration scans (GlobalsScan.cpp, FunctionScan.cpp, ClassScan.cpp),
  // run with the position and prefix of the module scanned; `scope` is null
  // for the main program. A refusal points at the definition being read.
  void ScanGlobals(frontend::ProgramNode& program, ModuleScope* scope);
  void ScanFunctions(frontend::ProgramNode& program, ModuleScope* scope);
  // The bytes of a `const[uint8[N]]` table; a value that does not fold or does not fit a
  // byte, and more values than bytes, are refused naming the table.
  std::vector<std::int32_t> FlashTableBytes(const std::string& name, std::int32_t count,
                                            const frontend::Expression* init);
  // Module-level names bound more than once, and the names the `global`
  // statements of the given top-level definitions list.
  OrderedSet<std::string> CollectModuleReassignedNames(
      const frontend::ProgramNode& program, const std::vector<const frontend::FunctionDef*>& withGlobalStatements) const;
  // The attribute names ever assigned and the names bound to True or False
  // (or to anything else) in `stmt` and every body nested in it, `module`
  // being the scope of the module's own names. True when a `global`
  // statement is among them. With `storedFields` (a top-level definition
  // or class), the same walk enters in FunctionStoredFields the fields its
  // statements store by an instance's name, and in FunctionRebuiltInstances
  // the module globals a definition declares and assigns.
  bool CollectNameFacts(const frontend::Statement* stmt, BoolNames::Scope module, bool storedFields = false);
  // Enters in WidenedMemberNames the attributes some statement of `tree`
  // may take past a byte; every module and the main program are looked at
  // before any class is laid out, so a store from the main program reaches
  // a library's class.
  void NoteWidenedMembers(const frontend::ProgramNode& tree);
  // A name only ever bound to True or False, in any module or the main
  // program; asked once the main program's globals are scanned.
  bool IsBoolName(const std::string& name) const;
  // Whether `name` of `scope` (a definition, or a module's ModuleBoolScope)
  // is only ever bound to a bool there.
  bool IsBoolName(BoolNames::Scope scope, std::string_view name) const;
  BoolNames::Scope ModuleBoolScope(std::string_view prefix) const;
  bool IsBoolMember(std::string_view member) const {
    return State.BoolBoundMembers.Contains(member) ||
           (!State.AssignedMemberNames.contains(member) && State.BoolBoundNames.ReturnsBool(member));
  }
  // Enters a function under `key`, keeping the index of expanded functions.
  void RegisterFunction(ir::Symbol key, FunctionInfo info);
  bool IsExpandedFunction(std::string_view key) const;
  std::vector<std::string> ExpandedKeysWithPrefix(std::string_view prefix) const;
  // Registers an inline function or method under `key`, or, once the name is
  // defined twice, under `key` + "___" + its overload suffix. True when it
  // went in under the plain key.
  bool RegisterByOverloadRule(const std::string& key, FunctionInfo info, bool method);

  // Null for a class that is not laid out.
  const FieldLayout* ClassLayoutOf(const std::string& qualifiedClass) const;
  // The class a type text names, by qualified or resolved name; null when none.
  const ClassInfo* ClassNamed(const std::string& text) const;

  // ---- Queries of the program tables, whatever function is being lowered. ----
  // Functions.
  // The function record of a callee that is called as a function (a
  // registered name, or a module-dotted one with its first "." as "_").
  const FunctionInfo* CalleeInfo(ir::Symbol callee) const;
  // The definition expanded under `key`; null for any other key.
  const frontend::FunctionDef* ExpandedDefinition(const std::string& key) const;
  // The return type text a function was declared with ("" when unknown).
  std::string DeclaredReturnType(const std::string& function) const;
  std::string DeclaredReturnType(const FunctionInfo& info) const;
  // Classes and their fields.
  // The class name a (possibly module-prefixed) class name ends with, among
  // the known class names; the name itself when none.
  std::string ShortClassName(const std::string& name) const;
  // The one class a generic (hardware) class name stands for, if any.
  std::optional<std::string> ResolveConcreteClass(const std::string& name) const;
  // Whether `cls` has an __init__ (plain or overloaded).
  bool HasConstructor(const std::string& cls) const;
  // Some class's own methods include `m`.
  bool IsKnownMethodName(std::string_view m);
  // The key of operator method `dunder` of `cls`, its own or inherited; ""
  // when the class has none.
  std::string OperatorMethodKey(const std::string& cls, std::string_view dunder) const;
  // The class (c or one of its bases) whose body defines method m; c when none.
  std::string ResolveMROMethod(const std::string& c, const std::string& m) const;
  // The qualified name of a class the program from-imports as `name`.
  std::optional<std::string> ImportedClassName(const std::string& name) const;
  // The registered class a field of `cls` holds; null when a number.
  const std::string* FieldClassOf(const std::string& cls, const std::string& field) const;
  std::optional<irgen::SlotField> TryGetSlotFieldOffset(const std::string& cls, const std::string& field) const;
  // The type of a field as the outlined method `method` sees it.
  ir::DataType SlotMethodFieldType(const OutlinedMethod& method, const std::string& field) const;
  // Texts and flash.
  // The compile-time string id of a text: one per distinct text, from 256.
  std::int32_t InternString(const std::string& text);
  // The flash block holding `text` (ASCII, "?" for other characters, a
  // trailing 0), one per distinct text.
  std::string InternStringAsFlash(const std::string& text);
  // The type of a flash address on the target.
  ir::DataType FlashPtrType() const;

  // The exception classes every program knows, as a list for messages.
  static std::string BuiltinExceptionNames();

  // What the program level asks of the function level in force
  // (FunctionLevelHooks.cpp): folding constants and array sizes, resolving a
  // callee, and errors at the position in force.
  common::CompilerError UserError(const std::string& message) const;
  int ErrorLine() const;
  std::int32_t ResolveArraySizeExpr(std::string_view text);
  std::string ResolveCallee(const std::string& name) const;
  std::optional<std::int32_t> TryEvalConstant(const frontend::Expression* expr);
  std::optional<std::int64_t> TryEvalValue(const frontend::Expression* expr);
  bool TryEvalElemConst(const frontend::Expression* expr, std::int32_t& value);
  // The module prefix in force ("" for the main program).
  std::string& ModulePrefix();

  // Used by the function level's own steps only.
  // A nested @inline function, registered under its bare name.
  void RegisterNestedFunction(frontend::FunctionDef& def);
  // The expanded definitions of an overloaded name, in registration order.
  std::vector<const frontend::FunctionDef*> OverloadVariants(const std::string& name) const;

private:
  // A function level made or destroyed enters or leaves `InForce`.
  friend class Generator;
  // The function level in force: the innermost living one. Declared ahead
  // of ScanLevel, which enters it when made.
  Generator* InForce = nullptr;
  // The state the last function level left, handed to the next one made:
  // its tables and body buffer grow to the largest function once instead of
  // being made afresh in every one. Declared ahead of ScanLevel, which takes
  // it when made.
  std::unique_ptr<FunctionState> KeptFunctionState;
  // The function level with no function, serving the scans and the assembly.
  std::unique_ptr<Generator> ScanLevel;
  // The families of NameTable that TemporarySymbol and LabelSymbol use.
  // UseNameTable sets them, and keys the tables by symbol, when NameTable is
  // set.
  std::uint32_t TempStem = 0;
  std::uint32_t LabelStem = 0;
  void UseNameTable() {
    TempStem = NameTable->Stem("tmp_");
    LabelStem = NameTable->Stem("L_");
    State.VarTypes.UseTable(*NameTable);
    State.ArrayOwners.UseTable(*NameTable);
    State.GlobalTypes.UseTable(*NameTable);
    State.Symbols.UseTable(*NameTable);
    State.ArraySizes.UseTable(*NameTable);
    State.ArrayElemTypes.UseTable(*NameTable);
    State.TypedListVars.UseTable(*NameTable);
    State.BufferPointers.UseTable(*NameTable);
    State.ImportedFrom.UseTable(*NameTable);
    State.Functions.UseTable(*NameTable);
    State.OverloadedNames.UseTable(*NameTable);
    State.ConstructorKeys.UseTable(*NameTable);
    State.ClassMethods.UseTable(*NameTable);
    State.OutlinedMethods.UseTable(*NameTable);
  }
  // LocalSymbol's names, keyed by the two names.
  SymbolPairMap LocalSymbols;
  // FieldSymbol's names, keyed by the instance and the field.
  SymbolPairMap FieldSymbols;
  // CollectNameFacts's lists, reused by each of its calls.
  struct NameFactBinding {
    std::string_view Name;
    const frontend::Expression* Value;  // null: no value to judge (a parameter, a loop, an update)
    bool EachOf = false;  // given each element of the list `Value` names (a loop)
    int Result = -1;      // given this value of the several the call `Value` returns
  };
  struct {
    std::vector<NameFactBinding> Bindings;
    std::vector<std::string_view> Globals;
    // Each definition met, with whether it is defined in another's body.
    std::vector<std::pair<const frontend::FunctionDef*, bool>> Defs;
    std::vector<BoolNames::Operand> FormOperands;
    bool Walruses = false;  // the program being scanned binds names in expressions
    // An attribute given a local's value in the definition being walked:
    // (attribute, local).
    std::vector<std::pair<std::string_view, std::string_view>> MemberCopies;
    // The plain names the walk's statements assign, with `storedFields`.
    std::vector<const frontend::VariableExpr*> AssignedNames;
    // BoolLocalsByForm's table, sorted by name.
    std::vector<std::pair<std::string_view, bool>> BoolLocals;
  } NameFactScratch;
  static void BoolLocalsByForm(const std::vector<NameFactBinding>& bindings, const std::vector<std::string_view>& globals,
                               std::vector<std::pair<std::string_view, bool>>& boolLocals);
  // Refuses an initialiser nested past the expression depth limit.
  void CheckExpressionDepth(const frontend::Expression& e);

  // The steps of Generate and the scans they run, used only by the program
  // level itself.
  void SeedBuiltins();
  void AddTypesModuleBuiltins(bool withFuncref);
  // What becomes `main`: the user's main with the top-level code at its
  // head, or a main made of that code, or none.
  void DecideMain(frontend::ProgramNode& main, common::Arena& arena, const frontend::StatementList& moduleCode);
  // Imported modules' top-level code (ModuleCode.cpp): the block of what a
  // module's top level runs, gathered at the end of its globals scan
  // (`valueCopies`: its statements whose constant value the prologue copies,
  // by the copy's index); and the blocks in the order they run.
  void CollectModuleCode(frontend::ProgramNode& module,
                         const std::unordered_map<const frontend::Statement*, std::size_t>& valueCopies);
  frontend::StatementList ModuleCodeInImportOrder(const frontend::ProgramNode& main, const ModuleMap& modules);
  // Top-level statements that declare rather than run (imports, classes,
  // compile-time dicts and sets, constant arrays, symbol declarations).
  bool IsTopLevelPureDeclaration(const frontend::Statement& stmt) const;
  // `pass`, or a call of a plain name starting with "_tevko_": statements a
  // tool puts at the head of main, ahead of which nothing is inserted.
  static bool IsInjectedPreamble(const frontend::Statement& stmt);
  // `main()`, bare or as the whole of `if __name__ == "__main__":`.
  static bool IsMainCallStatement(const frontend::Statement& stmt);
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
  // Refuses a module variable the user's main writes without `global`
  // where Python's local of main would compute something else.
  void RefuseMainGlobalWrites(const frontend::ProgramNode& main, const frontend::FunctionDef& userMain);
  void ImportMainGlobals(frontend::ProgramNode& main);
  void ImportModuleFunctions(const ModuleMap& modules);
  void ScanTopLevelFunction(frontend::FunctionDef& def, ModuleScope* scope);
  void ScanClasses(frontend::ProgramNode& program);
  void ScanClass(frontend::ClassDef& cls);
  // A base listed as Exception or BaseException, or an exception class
  // registered before.
  bool IsExceptionBase(const std::string& base) const;
  // The prefix under which the methods of `base` are registered, seen from a
  // class declared under `outer`.
  std::string ResolveBase(const std::string& base, const std::string& outer) const;
  // Whether the module being scanned defines a function of this name.
  bool ModuleDefinesFunction(const std::string& name) const;
  // The globals scan's steps (GlobalsScan.cpp, GlobalsPreparation.cpp).
  void ScanAnnotatedGlobal(std::string_view name, const std::string& type, frontend::Expression* init);
  void ScanClassAttributes(const frontend::ClassDef& cls);
  void ScanGlobalInitialiser(std::string_view name, const std::string& type, frontend::Expression* init,
                             const OrderedSet<std::string>& reassigned, ModuleScope* scope,
                             const OrderedMap<std::string, ir::DataType>& constantTypes,
                             const OrderedSet<std::string>& unbounded);
  // `name = bytearray(n)` or `bytearray([...])`: a RAM buffer of n bytes.
  void TryRegisterModuleBytearray(std::string_view name, const frontend::Expression* value);
  // A `const[uint8[N]]` table: N bytes in flash, from a list of constants.
  void RegisterFlashTable(const std::string& name, std::int32_t count, const frontend::Expression* init);
  // Array, flash-table and list names are bare, so one name may be declared
  // by one module only.
  void ClaimArrayName(const std::string& name);
  // Per module-level name, the smallest type holding every integer constant
  // assigned to it: in the module's own code, and in the given definitions
  // under their `global` statements (range loops over it included).
  // `unbounded` gets the names stepped by amounts or numbers of times not
  // known while compiling, which are int32.
  OrderedMap<std::string, ir::DataType> CollectConstantAssignedTypes(
      const frontend::ProgramNode& program, const std::vector<const frontend::FunctionDef*>& withGlobalStatements,
      OrderedSet<std::string>& unbounded);
  void RecordMemberAssignTarget(const frontend::Expression* target, bool augmented = false);
  void NoteBoolBinding(BoolNames& names, std::string_view name, const frontend::Expression* value,
                       BoolNames::Scope scope = nullptr);
  // A first parameter of a class type (not a buffer, flash string, string or
  // pointer): the function is an interrupt-handler template.
  static bool TakesInstance(const TypeAnnotation& first);
  // Records that a definition of the module being scanned owns `mangled`.
  void ClaimName(std::string_view mangled, NameKind kind, std::string_view name, const void* definition,
                 std::int32_t line);
  // Class layouts and method lowering (ClassLayouts.cpp), run by the class
  // pass of the function scan.
  // The layout of a class: its own fields, or its base's (see the
  // definition), with the fields holding instances and the super() flag,
  // entered in the class's record.
  void DeriveClassLayout(const frontend::ClassDef& cls, const std::string& outer, ClassInfo& info);
  // A non-inline (or `@outline`) method: outlined as an IR function of its
  // own, or kept for expansion at its calls.
  void ChooseMethodLowering(frontend::FunctionDef& method, FunctionInfo record, const std::string& qualifiedClass,
                            const std::string& qm, const MethodTable& methods);
  void RegisterOutlinedMethod(frontend::FunctionDef& method, const std::string& qualifiedClass,
                              const FieldLayout& layout, const std::string& qm, const MethodTable& methods);
  // The methods of a class defined in a class body.
  void ScanNestedClassMembers(frontend::ClassDef& nested, const std::string& outerPrefix);
  std::optional<std::string> UniqueClassEndingWith(const std::string& name, const std::string& suffix,
                                                   const std::optional<std::string>& prefix) const;
};

} // namespace tevko::irgen

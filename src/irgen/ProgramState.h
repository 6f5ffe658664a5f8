// The generator's program-wide state, held by the program level
// (ProgramLowering): the inputs of the compilation and every table that
// outlives the lowering of one function (what lives only as long as one is
// FunctionState). Tables describing one thing (a function, a class, a
// module) hold one record per thing. A generator serves one compilation, so
// the tables start empty and are never reset.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Arena.h"
#include "common/LineTable.h"
#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/BoolNames.h"
#include "irgen/ClassInfo.h"
#include "irgen/FunctionEntry.h"
#include "irgen/FunctionInfo.h"
#include "irgen/InstanceClassTable.h"
#include "irgen/LineTexts.h"
#include "irgen/ModuleScope.h"
#include "irgen/NameHash.h"
#include "irgen/NameTable.h"
#include "irgen/OrderedSymbolMap.h"
#include "irgen/OutlinedMethodTable.h"
#include "irgen/SignatureStore.h"
#include "irgen/SortedNameSet.h"
#include "irgen/SymbolMap.h"
#include "irgen/SparseSymbolSet.h"
#include "irgen/SymbolInfo.h"
#include "irgen/UnorderedNameSet.h"
#include "irgen/UnorderedNameTable.h"
#include "irgen/ValueRange.h"

#include "pio/AssembledPioProgram.h"

namespace tevko::irgen {

// A non-inline function whose first parameter is a class instance, kept so an
// interrupt wrapper bound to one instance can be made from it.
struct InstanceHandlerTemplate {
  frontend::FunctionDef* Definition = nullptr;
  std::string ModulePrefix;
};

// A module whose top level raises CompileError: calls of its functions are
// refused with the message.
struct UnsupportedModule {
  std::string Message;
  std::string File;
  std::int32_t Line = 0;
};

// An imported module's top-level code that runs at the head of main, lowered
// there with the module's own prefix, file and names.
struct ModuleCodeBlock {
  std::string Prefix;
  std::string ModuleName;
  std::string File;
  const frontend::ProgramNode* Module = nullptr;
};

struct ProgramState {
  // Inputs of the compilation. The line lists are the caller's, read in place
  // for the length of Generate.
  ir::DeviceConfig Device;
  const common::LineTable* MainSourceLines = nullptr;
  const OrderedMap<std::string, common::LineTable>* ModuleSourceLines = nullptr;
  // The same lines by module symbol prefix (the first module with a prefix
  // wins), so a line marker finds its file's lines without a scan.
  NameMap<const common::LineTable*> ModuleLinesByPrefix;
  // What the line markers carry, shared between them.
  LineTexts MarkerTexts;

  // Functions: every registered function by qualified name (its symbol), the
  // work list of those to lower, and what lowering adds.
  OrderedSymbolMap<FunctionInfo> Functions;
  // What the records in Functions (and in the module scopes) share.
  SignatureStore Signatures;
  FunctionQueue FunctionWorkList;
  std::vector<ir::Function> SynthesizedFunctions;
  NameMap<std::string> ExternFunctions;  // qualified name -> C symbol
  NameMap<std::int32_t> CompileIsrTable;  // handler -> vector
  NameMap<std::string> IrqHandlerInstances;  // handler -> instance
  NameMap<InstanceHandlerTemplate> InstanceHandlerTemplates;

  // Classes.
  NameMap<ClassInfo> Classes;
  // Qualified base class name -> its direct subclasses; a base need not be a
  // class of the program ("object").
  NameMap<ir::StringSet> ClassChildren;
  // Every method name some class defines, made when first asked from the
  // classes' DirectMethods; MethodsEntered counts the names those tables were
  // given, so the set is made again only after more were entered.
  UnorderedNameSet MethodNames;
  std::size_t MethodsEntered = 0;
  std::size_t MethodNamesMadeAt = static_cast<std::size_t>(-1);
  NameSet ExceptionNames;
  // A user exception class -> the exception class it derives from.
  NameMap<std::string> ExceptionBases;

  // Modules and imports.
  NameMap<std::shared_ptr<ModuleScope>> ModuleScopes;  // module name or alias
  // Local name -> dotted module, in the order the imports were met.
  OrderedSymbolMap<std::string> ImportedFrom;
  NameMap<std::string> ImportAliasOriginal;  // alias -> imported name
  NameSet BuiltinNames;
  NameSet TopLevelCallTargets;

  // Symbols, globals and variables, by symbol. The .mir lists the globals
  // in the order they were first entered.
  OrderedSymbolMap<SymbolInfo> Symbols;
  OrderedSymbolMap<ir::DataType> GlobalTypes;
  // The type of each function's local ("f.x") and of other names stored
  // to, by symbol.
  SymbolMap<ir::DataType> VarTypes;
  SparseSymbolSet BufferPointers;  // names holding a pointer to a byte buffer
  UnorderedNameSet FlashStrParams;  // parameters holding a flash string address

  // Arrays.
  // Arrays by symbol: what they hold and how many (bytes for a byte array).
  SymbolMap<std::int32_t> ArraySizes;
  SymbolMap<ir::DataType> ArrayElemTypes;
  NameSet GlobalArrayNames;
  NameSet FlashArrayNames;  // arrays placed in flash
  NameMap<std::string> FlashStrings;  // text -> its flash block

  // Compile-time knowledge of names, sorted by name so that a name's
  // descendants ("n.x", "n_x") are found without a walk over the table.
  NameTable<std::int32_t> Constants;
  NameTable<std::string> StringValues;
  // Names whose text depends on the path taken at run time (different texts
  // on the paths of a branch, or a text given in a loop): no read can say
  // which text they hold, since texts exist only at compile time.
  UnorderedNameSet VaryingTexts;
  // Module-level names given a text and bound more than once: a function
  // cannot tell which of the texts they hold when it runs.
  UnorderedNameSet ReassignedTexts;
  NameTable<double> FloatValues;
  NameTable<std::int32_t> KnownAddresses;  // pointer name -> address it holds
  InstanceClassTable InstanceClass;  // name -> class of the instance it holds
  UnorderedNameSet FlattenedInstances;  // instances whose fields live as separate names
  NameMap<std::int32_t> StringIds;
  OrderedMap<std::int32_t, std::string> StringTexts;
  std::int32_t NextStringId = 256;
  std::int32_t NextUserExceptionCode = 32;

  // Calls and errors (CallDispatch.cpp, InlineExpansion.cpp, Errors.cpp).
  // Tuple literals passed to inline parameters, turned into list literals;
  // the deque keeps them in place.
  std::deque<frontend::ListExpr> TupleArgumentLists;
  // Functions whose @warning was already printed, by qualified name.
  NameSet WarnedFunctions;
  // Tables call dispatch reads that the class scans fill.
  NameMap<std::string> FieldClasses;  // "C|field" -> class the field holds
  NameMap<ir::DataType> PointerElemTypes;  // pointer -> element type
  // The inline function a delay name falls back to, per unit (ms, us), as
  // found when the function table had FunctionCount entries.
  struct DelayRoutine {
    std::size_t FunctionCount = static_cast<std::size_t>(-1);
    ir::Symbol Name;
  };
  DelayRoutine DelayRoutines[2];
  // One value per try statement of the program: names its code variable.
  std::int32_t TryCounter = 0;
  // Instances made by constructor calls without a target, and hoisted
  // constructor arguments; counted from 1.
  std::int32_t ConstructorTempCounter = 0;

  // ---- Expressions, operators, assignments and compile-time dicts
  // (Expressions.cpp, BinaryOperators.cpp, Assignments.cpp,
  // CompileTimeDicts.cpp). ----
  // List literals passed to inline parameters.
  NameMap<frontend::ListExpr*> ListLiteralParams;
  // Lambdas met as values, "__lambda_" and a counter shared with lambda calls.
  NameMap<frontend::LambdaExpr*> Lambdas;
  std::int32_t LambdaCounter = 0;
  NameMap<std::string> LambdaBindings;  // name -> lambda
  // Lines already warned about for true division of integers.
  std::unordered_set<std::int32_t> WarnedDivisionLines;
  // Names (and instance fields, name_field) known to hold None.
  UnorderedNameSet NoneValuedNames;
  // How deep in run-time branches and loops each of those was given None.
  NameMap<std::size_t> NoneStoreDepths;
  // Names given None on some paths and a number on others: which one they
  // hold is known only at run time, and nothing holds that.
  NameSet MaybeNoneNames;
  // The main program's tree and, indexed on first use, its top-level
  // statements (stores there define names rather than rebind them).
  const frontend::ProgramNode* MainProgram = nullptr;
  std::unordered_set<const frontend::Statement*> MainTopLevel;
  bool MainTopLevelIndexed = false;

  // Function, class and globals scans (FunctionScan.cpp, ClassScan.cpp,
  // GlobalsScan.cpp).
  // The keys of the functions expanded at their call sites, sorted, so that
  // the members of a class or module prefix are found without a walk over
  // every function. Kept in step with State.Functions by
  // Generator::RegisterFunction.
  SortedNameSet ExpandedFunctionKeys;
  // Inline functions and methods defined more than once: their definitions
  // live under the name, "___" and each one's overload suffix.
  SparseSymbolSet OverloadedNames;
  // The key of each constructor entered among the functions,
  // "<class>___init__", by the class's qualified name.
  SymbolMap<ir::Symbol> ConstructorKeys;
  // Assembled @asm_pio programs by qualified function name.
  NameMap<pio::AssembledPioProgram> PioPrograms;
  // Bare names of the classes with a body (not enums or exceptions).
  NameSet ClassNames;
  // Qualified method name -> its definition (setters excluded).
  SymbolMap<frontend::FunctionDef*> ClassMethods;
  // "Class.method" of every property getter.
  NameSet PropertyGetters;
  // "Class.property" -> the key of its setter among the functions.
  NameMap<std::string> PropertySetters;
  // The member names of the properties, gathered from the first entries of
  // the setter and getter tables (the tables only grow), for PropertySetters.
  UnorderedNameSet PropertyMembers;
  std::size_t PropertySettersSeen = 0;
  std::size_t PropertyGettersSeen = 0;
  // Module symbol prefix -> why the module refuses to be used on the target.
  NameMap<UnsupportedModule> UnsupportedModules;
  NameSet UntypedGlobals;  // qualified
  // Those of them stepped by amounts or times not known while compiling:
  // int32 once their first value is an integer.
  NameSet UnboundedGlobals;  // qualified
  // Module variables given a number for certain (a constant, an integer
  // annotation): a member of one is refused.
  NameSet NumberGlobals;  // qualified
  NameSet UnannotatedGlobals;  // qualified
  // Module-level names given a list without a declared type and size: the
  // module's code holds the elements one by one, which no function reaches.
  struct UnsizedList {
    std::int32_t Count;
    ir::DataType Element;  // a type that holds the constant elements
  };
  NameMap<UnsizedList> UnsizedModuleLists;  // qualified
  UnorderedNameSet ConstGlobalNames;  // bare
  SymbolMap<ir::DataType> TypedListVars;  // list name -> element type
  NameMap<frontend::DictExpr*> DictBindings;  // qualified
  NameMap<frontend::SetExpr*> SetBindings;  // qualified
  NameMap<std::string> ClassDeclPrefix;  // bare class name -> prefix
  UnorderedNameSet AssignedMemberNames;
  // Those of them stored by something other than an augmented assignment:
  // `o.q += 1` alone reads an attribute nothing gave a value.
  UnorderedNameSet StoredMemberNames;
  // Those some store may take past a byte (`c.count += 300`, `o.v = n`): a
  // field given a number stays a byte only when its name is not here.
  UnorderedNameSet WidenedMemberNames;
  BoolNames BoolBoundNames;
  // The same for attributes, by bare attribute name (`self.on = False`).
  BoolNames BoolBoundMembers;
  // Parameters given a bool somewhere, with whether their function's body
  // may show them (BoolValues.cpp): each body is looked at once.
  std::unordered_map<const frontend::Param*, bool> ShownParameters;
  // Bare array, flash-table and typed-list name -> the dotted name of the
  // module that declared it ("" for the main program): the names are shared
  // by the whole program. By symbol: a program may declare thousands.
  SymbolMap<ir::Symbol> ArrayOwners;

  // Name resolution (NameResolution.cpp, ModuleImports.cpp).
  // A name bound to a function by an unrolled loop -> that function.
  NameMap<std::string> FunctionRefBindings;
  // Module symbol prefix -> the dotted name the module was first loaded
  // under (a prefix cannot be turned back into a dotted name).
  NameMap<std::string> ModuleNamesByPrefix;

  // Instructions placed at the head of main: flash data first, then the
  // prologue.
  std::vector<ir::Instr> MainPrologue;
  std::vector<ir::Instr> FlashDataList;
  // Imported modules' top-level code (ModuleCode.cpp): each module's block
  // by dotted name, as the scans make them; what a block placed in main is
  // lowered under; and the from-import copies, which run once every block
  // has run, after the last one (module variable, the main program's name).
  OrderedMap<std::string, frontend::Block*> ModuleCode;
  std::unordered_map<const frontend::Statement*, ModuleCodeBlock> ModuleCodeBlocks;
  // The source line of a statement built without one (a line would place a
  // line marker in the output), for the errors raised while lowering it.
  std::unordered_map<const frontend::Statement*, std::int32_t> DiagnosticLines;
  const frontend::Statement* LastModuleCode = nullptr;
  std::vector<std::pair<std::string, std::string>> AfterModuleCode;
  // A module's from-imports of other modules' variables, as (source
  // variable, the module's own variable) by the importing module's dotted
  // name; then, placed in import order, the copies each block makes first.
  OrderedMap<std::string, std::vector<std::pair<std::string, std::string>>> ModuleImportCopies;
  std::unordered_map<const frontend::Statement*, std::vector<std::pair<std::string, std::string>>> BlockImportCopies;

  // ---- Heap lists, declarations and class layouts (TypedLists.cpp,
  // Declarations.cpp, ClassLayouts.cpp). ----
  // Methods lowered as IR functions of their own, by qualified name.
  OutlinedMethodTable OutlinedMethods;
  // Methods without an outlined version, expanded where they are called.
  NameMap<frontend::FunctionDef*> DeferredInlineMethods;
  // Methods that call a method of their own instance.
  NameSet SelfCallingMethods;
  // A FUNCREF variable declared from a function -> what that function returns.
  NameMap<ir::DataType> FuncrefReturnTypes;
  // Numbers the "__slci" indexes of slice loops with run-time bounds.
  std::int32_t SliceIndexCounter = 0;
  // Nodes the generator makes itself (the definitions of outlined methods,
  // rewritten loops); they live as long as the generator.
  common::Arena GeneratedNodes;

  // ---- Member stores and instance fields (MemberStores.cpp,
  // SlotFields.cpp, InstanceLookup.cpp). ----
  // Flattened fields assigned different constants (or stored under a
  // run-time branch): their values are known only at run time from then on.
  NameSet RuntimeFieldVars;
  // Fields of module-level instances ("p_v") that a function or method
  // stores to by the instance's name: what the top-level code gave them
  // does not hold once such a function may have run.
  NameSet FunctionStoredFields;
  // Module-level names a function assigns under `global`: an instance they
  // hold may be built anew there, every field with it.
  NameSet FunctionRebuiltInstances;
  // Names standing for the only field of their class's instance.
  NameSet SingleValueInstances;

  // ---- Instances held in byte arrays (SlotConstruction.cpp). ----
  // Instance key -> the byte array ("<key>__slot") holding its fields.
  NameTable<std::string> InstanceSlots;
  // Array of instances -> the class of its elements, and the bytes of one
  // element; the array's ArraySizes entry counts bytes.
  NameMap<std::string> InstanceArrayClasses;
  NameMap<std::int32_t> InstanceArrayStrides;

  // ---- String buffers (StringBuffers.cpp, Print.cpp). ----
  // Scope-qualified name of a run-time string buffer -> the source name of
  // its length variable and its size in bytes, fixed by the first
  // assignment.
  struct StringBuffer {
    std::string LengthVar;
    std::int32_t Size = 0;
  };
  NameMap<StringBuffer> StringBuffers;
  // Writer routines found by the key search (Print.cpp), with the size of
  // the function table they were searched in.
  struct WriterRoutine {
    std::size_t FunctionCount = 0;
    std::optional<std::string> Found;
  };
  NameMap<WriterRoutine> WriterRoutines;
};

} // namespace tevko::irgen

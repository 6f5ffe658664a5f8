// The generator's program-wide state: the inputs of the compilation and every
// table that outlives the lowering of one function. Tables describing one
// thing (a function, a class, a module) hold one record per thing. A
// generator serves one compilation, so the tables start empty and are never
// reset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/ClassInfo.h"
#include "irgen/FunctionEntry.h"
#include "irgen/FunctionInfo.h"
#include "irgen/ModuleScope.h"
#include "irgen/NameTable.h"
#include "irgen/SymbolInfo.h"

namespace tevko::irgen {

// A non-inline function whose first parameter is a class instance, kept so an
// interrupt wrapper bound to one instance can be made from it.
struct InstanceHandlerTemplate {
  frontend::FunctionDef* Definition = nullptr;
  std::string ModulePrefix;
};

struct ProgramState {
  // Inputs of the compilation. The line lists are the caller's, read in place
  // for the length of Generate.
  ir::DeviceConfig Device;
  const std::vector<std::string>* MainSourceLines = nullptr;
  const OrderedMap<std::string, std::vector<std::string>>* ModuleSourceLines = nullptr;
  // The same lines by module symbol prefix (the first module with a prefix
  // wins), so a line marker finds its file's lines without a scan.
  OrderedMap<std::string, const std::vector<std::string>*> ModuleLinesByPrefix;

  // Functions: every registered function by qualified name, the work list of
  // those to lower, and what lowering adds.
  OrderedMap<std::string, FunctionInfo> Functions;
  std::vector<FunctionEntry> FunctionWorkList;
  std::vector<ir::Function> SynthesizedFunctions;
  OrderedMap<std::string, std::string> ExternFunctions;  // qualified name -> C symbol
  OrderedMap<std::string, std::int32_t> CompileIsrTable;  // handler -> vector
  OrderedMap<std::string, std::string> IrqHandlerInstances;  // handler -> instance
  OrderedMap<std::string, InstanceHandlerTemplate> InstanceHandlerTemplates;

  // Classes.
  OrderedMap<std::string, ClassInfo> Classes;
  // Qualified base class name -> its direct subclasses; a base need not be a
  // class of the program ("object").
  OrderedMap<std::string, ir::StringSet> ClassChildren;
  OrderedSet<std::string> ExceptionNames;

  // Modules and imports.
  OrderedMap<std::string, std::shared_ptr<ModuleScope>> ModuleScopes;  // module name or alias
  OrderedMap<std::string, std::string> ImportedFrom;  // local name -> dotted module
  OrderedMap<std::string, std::string> ImportAliasOriginal;  // alias -> imported name
  OrderedSet<std::string> BuiltinNames;
  OrderedSet<std::string> TopLevelCallTargets;

  // Symbols, globals and variables.
  OrderedMap<std::string, SymbolInfo> Symbols;
  OrderedMap<std::string, ir::DataType> GlobalTypes;
  OrderedMap<std::string, ir::DataType> VarTypes;
  OrderedSet<std::string> BufferPointers;  // names holding a pointer to a byte buffer
  OrderedSet<std::string> FlashStrParams;  // parameters holding a flash string address

  // Arrays.
  OrderedMap<std::string, std::int32_t> ArraySizes;
  OrderedMap<std::string, ir::DataType> ArrayElemTypes;
  OrderedSet<std::string> GlobalArrayNames;
  OrderedSet<std::string> FlashArrayNames;  // arrays placed in flash
  OrderedMap<std::string, std::string> FlashStrings;  // text -> its flash block

  // Compile-time knowledge of names, sorted by name so that a name's
  // descendants ("n.x", "n_x") are found without a walk over the table.
  NameTable<std::int32_t> Constants;
  NameTable<std::string> StringValues;
  NameTable<double> FloatValues;
  NameTable<std::int32_t> KnownAddresses;  // pointer name -> address it holds
  NameTable<std::string> InstanceClass;  // name -> class of the instance it holds
  OrderedSet<std::string> FlattenedInstances;  // instances whose fields live as separate names
  // A name that currently stands for another; the entries made since the last
  // label are forgotten at the next one. Walk it with Generator::WalkAliases.
  NameTable<std::string> AliasMap;
  OrderedSet<std::string> AliasesSinceLabel;
  OrderedMap<std::string, std::int32_t> StringIds;
  OrderedMap<std::int32_t, std::string> StringTexts;
  std::int32_t NextStringId = 256;
  std::int32_t NextUserExceptionCode = 32;

  // Name resolution (NameResolution.cpp, ModuleImports.cpp).
  // A name bound to a function by an unrolled loop -> that function.
  OrderedMap<std::string, std::string> FunctionRefBindings;
  // Module symbol prefix -> the dotted name the module was first loaded
  // under (a prefix cannot be turned back into a dotted name).
  OrderedMap<std::string, std::string> ModuleNamesByPrefix;

  // Instructions placed at the head of main: flash data first, then the
  // prologue.
  std::vector<ir::InstrPtr> MainPrologue;
  std::vector<ir::InstrPtr> FlashDataList;

  // ---- Heap lists, declarations and class layouts (TypedLists.cpp,
  // Declarations.cpp, ClassLayouts.cpp). ----
  // Qualified name of a typed heap list -> its element type.
  OrderedMap<std::string, ir::DataType> TypedListVars;
  // Inline functions and methods defined more than once.
  OrderedSet<std::string> OverloadedNames;
};

} // namespace tevko::irgen

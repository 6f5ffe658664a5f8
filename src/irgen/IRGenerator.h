// Lowers the analysed syntax trees of the main program and of every loaded
// module into one ProgramIR.
//
// One generator serves one compilation: construct it, call Generate once,
// drop it. Generate runs in a fixed order: reset the tables, lower coroutines
// and infer integer types, build the import maps, scan every module and then
// the main program for declarations, decide what becomes `main`, lower every
// queued function and assemble the program. Errors in the program are
// CompilerErrors ("CompileError" unless a narrower class fits); the first one
// ends generation and nothing partial is returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "ir/DataType.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/OrderedMap.h"
#include "ir/ProgramIR.h"
#include "irgen/FunctionEntry.h"
#include "irgen/InlineContext.h"
#include "irgen/LoopLabels.h"
#include "irgen/ModuleScope.h"
#include "irgen/SymbolInfo.h"

namespace tevko::irgen {

using ModuleMap = OrderedMap<std::string, frontend::ProgramNode*>;
using LinesMap = OrderedMap<std::string, std::vector<std::string>>;

class IRGenerator {
public:
  IRGenerator();
  IRGenerator(const IRGenerator&) = delete;
  IRGenerator& operator=(const IRGenerator&) = delete;

  // The whole program. `modules` maps dotted module names to their trees in
  // load order (a tree may appear under two names); the trees are changed in
  // place. `arena` owns the nodes the generator builds (the synthesised main
  // and the statements moved into it), which outlive the generator.
  // The caller sets DataTypeExtensions::PointerSize first.
  std::unique_ptr<ir::ProgramIR> Generate(frontend::ProgramNode* main, const ModuleMap& modules,
                                          const ir::DeviceConfig& device,
                                          const std::vector<std::string>& mainLines,
                                          const LinesMap& moduleLines, common::Arena& arena);

  // Declaration scans of one module (scope present) or of the main program
  // (scope null), run with CurrentPrefix and CurrentSourceFile set.
  void ScanGlobals(frontend::ProgramNode& program, ModuleScope* scope);
  void ScanFunctions(frontend::ProgramNode& program, ModuleScope* scope);

  // Function lowering.
  ir::Function VisitFunction(frontend::FunctionDef& def);
  void VisitBlock(frontend::Block& block);
  void VisitStatement(frontend::Statement& stmt);
  void VisitReturn(frontend::ReturnStmt& stmt);

  // The module tree whose code was being transformed, scanned or lowered when
  // Generate last stopped (null for the main program), so the caller can
  // report an error against that module's file.
  const frontend::ProgramNode* ModuleInProgress() const { return CurrentModule; }

  // The error every lowering step raises: "CompileError" at the statement
  // being lowered (else the last line marker, else line 1), column 1, length 1.
  common::CompilerError UserError(const std::string& message) const;

  // Appends to the body of the function being lowered.
  void Emit(ir::InstrPtr instruction);

  // The module that really defines `name` when `module` re-exports it by a
  // plain from-import; follows at most nine hops.
  static std::string ResolveReExport(const ModuleMap& modules, const std::string& module,
                                     const std::string& name, int depth);
  // Top-level statements that declare rather than run (imports, classes,
  // compile-time dicts and sets, constant arrays, symbol declarations).
  bool IsTopLevelPureDeclaration(const frontend::Statement& stmt) const;
  // `pass`, or a call of a plain name starting with "_tevko_": statements a
  // tool puts at the head of main, ahead of which nothing is inserted.
  static bool IsInjectedPreamble(const frontend::Statement& stmt);

  // "a.b" -> "a_b_".
  static std::string ModulePrefix(std::string_view moduleName);
  // "a.b" -> "b.py".
  static std::string ModuleSourceFile(std::string_view moduleName);

private:
  void ClearTables();
  void SeedBuiltins();
  void AddTypesModuleBuiltins(bool withFuncref);
  void BuildMainImportMaps(frontend::ProgramNode& main, const ModuleMap& modules);
  void BuildModuleImportMaps(const ModuleMap& modules);
  void ScanModules(const ModuleMap& modules);
  void CopyImportedModuleSymbols(const ModuleMap& modules);
  void ScanMainProgram(frontend::ProgramNode& main);
  void DecideMain(frontend::ProgramNode& main, common::Arena& arena);
  void ImportMainGlobals(frontend::ProgramNode& main);
  void ImportModuleFunctions(const ModuleMap& modules);
  void LowerWorkList(ir::ProgramIR& program);
  void AssembleProgram(ir::ProgramIR& program);
  const std::vector<std::string>& SourceLinesForCurrentPrefix() const;
  std::int32_t InternString(const std::string& text);
  [[noreturn]] void NotSupportedYet(const frontend::Statement& stmt) const;

  // Inputs of the current compilation.
  ir::DeviceConfig Device;
  std::vector<std::string> MainSourceLines;
  LinesMap ModuleSourceLines;
  // The same lines by module symbol prefix (the first module with a prefix
  // wins), so a line marker finds its file's lines without a scan.
  OrderedMap<std::string, const std::vector<std::string>*> ModuleLinesByPrefix;

  // Where lowering stands.
  const frontend::ProgramNode* CurrentModule = nullptr;
  std::string CurrentPrefix;
  std::string CurrentSourceFile;
  std::string CurrentFunction;
  std::string InlinePrefix;
  std::vector<ir::InstrPtr> CurrentBody;
  std::int32_t CurrentLine = 0;
  std::int32_t LastDebugLine = -1;
  int InlineDepth = 0;
  int GuardDepth = 0;

  // Work lists and the pieces added to main.
  std::vector<FunctionEntry> FunctionWorkList;
  std::vector<ir::Function> SynthesizedFunctions;
  std::vector<ir::InstrPtr> MainPrologue;
  std::vector<ir::InstrPtr> FlashDataList;

  // Function tables.
  OrderedMap<std::string, frontend::FunctionDef*> Functions;
  OrderedMap<std::string, std::string> FunctionReturnTypes;
  OrderedMap<std::string, std::vector<std::string>> FunctionParamNames;
  OrderedMap<std::string, std::vector<ir::DataType>> FunctionParamTypes;
  OrderedMap<std::string, std::vector<frontend::Expression*>> FunctionParamDefaults;
  OrderedMap<std::string, std::string> MethodOwnerClass;
  OrderedMap<std::string, std::string> FunctionModulePrefix;
  OrderedMap<std::string, std::string> ExternFunctions;
  OrderedMap<std::string, std::int32_t> CompileIsrTable;
  OrderedMap<std::string, std::string> IrqHandlerInstances;
  OrderedMap<std::string, std::pair<frontend::FunctionDef*, std::string>> InstanceHandlerTemplates;

  // Symbols, globals and compile-time values.
  OrderedMap<std::string, SymbolInfo> Symbols;
  OrderedMap<std::string, ir::DataType> GlobalTypes;
  OrderedMap<std::string, ir::DataType> VarTypes;
  OrderedMap<std::string, std::int32_t> Constants;
  OrderedMap<std::string, std::int32_t> StringIds;
  OrderedMap<std::int32_t, std::string> StringTexts;
  OrderedSet<std::string> BufferPointers;
  OrderedSet<std::string> FlashStrParams;
  OrderedSet<std::string> GlobalDecls;
  OrderedMap<std::string, std::string> InstanceClass;

  // Modules and imports.
  OrderedMap<std::string, std::shared_ptr<ModuleScope>> ModuleScopes;
  OrderedMap<std::string, std::string> ImportedFrom;
  OrderedMap<std::string, std::string> ImportAliasOriginal;
  OrderedSet<std::string> BuiltinNames;
  OrderedSet<std::string> TopLevelCallTargets;

  // Classes and arrays.
  OrderedMap<std::string, ir::StringSet> ClassChildren;
  OrderedMap<std::string, ir::StringSet> ClassDirectMethods;
  OrderedMap<std::string, std::int32_t> ArraySizes;
  OrderedMap<std::string, ir::DataType> ArrayElemTypes;
  OrderedSet<std::string> GlobalArrayNames;
  OrderedSet<std::string> ExceptionNames;

  // Enclosing constructs of the statement being lowered.
  std::vector<LoopLabels> LoopStack;
  std::vector<InlineContext> InlineStack;

  // Counters; never reset, the generator serves one compilation.
  std::int32_t TempCounter = 0;
  std::int32_t LabelCounter = 0;
  std::int32_t FlashStringCounter = 0;
  std::int32_t NextStringId = 256;
  std::int32_t NextUserExceptionCode = 32;
};

} // namespace tevko::irgen

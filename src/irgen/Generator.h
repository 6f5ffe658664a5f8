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
#include <memory>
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

  // Declaration scans and registration (DeclarationScans.cpp), run with the
  // position and prefix of the module scanned; `scope` is null for the main
  // program.
  void ScanGlobals(frontend::ProgramNode& program, ModuleScope* scope);
  void ScanFunctions(frontend::ProgramNode& program, ModuleScope* scope);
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
  // The line marker for a statement, once per line.
  void EmitLineMarker(const frontend::Statement& stmt);
  [[noreturn]] void NotSupportedYet(const frontend::Statement& stmt) const;

  // Primitives every lowering step uses (Primitives.cpp).
  // The error every lowering step raises: "CompileError" at the statement
  // being lowered (else the last line marker, else line 1), column 1, length 1.
  common::CompilerError UserError(const std::string& message) const;
  // Appends to the body of the function being lowered.
  void Emit(ir::InstrPtr instruction);
  // The compile-time string id of a text: one per distinct text, from 256.
  std::int32_t InternString(const std::string& text);
  // The source lines of the module whose prefix is in force.
  const std::vector<std::string>& SourceLinesForCurrentPrefix() const;
};

} // namespace tevko::irgen

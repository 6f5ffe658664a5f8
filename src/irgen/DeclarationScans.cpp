// The declaration scans run over every module before any body is lowered.
// Only the function registration needed to queue plain top-level functions
// exists so far; globals, classes, exceptions and PIO programs are not
// scanned yet, and a program that needs them fails when its code is lowered.
#include "irgen/IRGenerator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

void IRGenerator::ScanGlobals(ProgramNode&, ModuleScope*) {}

void IRGenerator::ScanFunctions(ProgramNode& program, ModuleScope* scope) {
  for (FunctionDef* def : program.Functions) {
    const std::string qualified = CurrentPrefix + def->Name;
    // Not lowered here: assembled PIO programs have no IR function.
    if (def->IsPio) continue;

    FunctionReturnTypes[qualified] = def->ReturnType;
    std::vector<std::string> names;
    std::vector<ir::DataType> types;
    std::vector<Expression*> defaults;
    for (const Param& p : def->Params) {
      names.push_back(p.Name);
      types.push_back(ir::DataTypeExtensions::StringToDataType(p.Type));
      defaults.push_back(p.Default);
    }
    FunctionParamNames[qualified] = names;
    FunctionParamTypes[qualified] = std::move(types);
    FunctionParamDefaults[qualified] = std::move(defaults);
    FunctionModulePrefix[qualified] = CurrentPrefix;
    if (scope != nullptr) {
      scope->ReturnTypes[def->Name] = def->ReturnType;
      scope->ParamNames[def->Name] = std::move(names);
    }

    if (def->IsExtern) {
      ExternFunctions[qualified] = def->ExternSymbol;
      continue;
    }
    if (def->IsInline) {
      Functions[qualified] = def;
      if (scope != nullptr) scope->Functions[def->Name] = def;
      continue;
    }
    FunctionWorkList.push_back(FunctionEntry{CurrentPrefix, def, CurrentSourceFile, CurrentModule});
  }
}

} // namespace tevko::irgen

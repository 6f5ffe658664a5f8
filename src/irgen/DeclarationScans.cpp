// The declaration scans run over every module, then the main program, before
// any body is lowered, and register what they find. Only the function
// registration needed to queue plain top-level functions exists so far;
// globals, classes, exceptions and PIO programs are not scanned yet, and a
// program that needs them fails when its code is lowered.
#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

void Generator::ClaimName(const std::string& mangled, std::string_view kind, std::string_view name,
                          const void* definition, std::int32_t line) {
  Names.Claim(mangled, NameOwner{std::string(kind), Pos.ModuleName, std::string(name), definition},
              line >= 1 ? line : 1);
}

void Generator::ScanGlobals(ProgramNode&, ModuleScope*) {}

void Generator::ScanFunctions(ProgramNode& program, ModuleScope* scope) {
  for (FunctionDef* def : program.Functions) {
    const std::string qualified = Fn.Prefix + def->Name;
    ClaimName(qualified, "function", def->Name, def, def->Line);
    // Not lowered here: assembled PIO programs have no IR function.
    if (def->IsPio) continue;

    FunctionInfo info = FunctionInfo::Of(*def);
    for (const Param& p : def->Params) info.ParamDefaults.push_back(p.Default);
    info.ModulePrefix = Fn.Prefix;
    info.Expanded = def->IsInline && !def->IsExtern;
    if (scope != nullptr) scope->Functions[def->Name] = info;
    State.Functions[qualified] = std::move(info);

    if (def->IsExtern) {
      State.ExternFunctions[qualified] = def->ExternSymbol;
      continue;
    }
    if (def->IsInline) continue;
    State.FunctionWorkList.push_back(FunctionEntry{Fn.Prefix, def, Pos.File, Pos.Module, Pos.ModuleName});
  }
}

void Generator::RegisterNestedFunction(FunctionDef& def) {
  FunctionInfo info = FunctionInfo::Of(def);
  info.Expanded = true;
  State.Functions[def.Name] = std::move(info);
}

} // namespace tevko::irgen

// Modules and imports: where each imported name comes from, the declaration
// scans of every module and of the main program, and the symbols and
// functions a module or the main program takes over from what it imports.
#include <algorithm>

#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

std::string LocalNameOf(const ImportStmt& import, const std::string& name) {
  const std::string* alias = import.Aliases.find(name);
  return alias != nullptr && !alias->empty() ? *alias : name;
}

bool HasAlias(const ImportStmt& import, const std::string& name) {
  const std::string* alias = import.Aliases.find(name);
  return alias != nullptr && !alias->empty();
}

} // namespace

std::string ProgramLowering::ResolveReExport(const ModuleMap& modules, const std::string& module,
                                       const std::string& name, int depth) {
  std::string current = module;
  for (; depth < 9; ++depth) {
    ProgramNode* const* found = modules.find(current);
    if (found == nullptr) return current;
    const ProgramNode& tree = **found;
    for (const FunctionDef* def : tree.Functions)
      if (def->Name == name) return current;
    for (const Statement* stmt : tree.Statements) {
      if (const auto* cls = As<ClassDef>(stmt); cls && cls->Name == name) return current;
      if (const auto* assign = As<AssignStmt>(stmt)) {
        const auto* target = As<VariableExpr>(assign->Target);
        if (target != nullptr && target->Name == name) return current;
      }
      if (const auto* ann = As<AnnAssign>(stmt); ann && ann->Name == name) return current;
      if (const auto* decl = As<VarDecl>(stmt); decl && decl->Name == name) return current;
    }
    const ImportStmt* via = nullptr;
    for (const ImportStmt* import : tree.Imports) {
      if (std::find(import->Names.begin(), import->Names.end(), name) != import->Names.end() &&
          !HasAlias(*import, name)) {
        via = import;
        break;
      }
    }
    if (via == nullptr) return current;
    current = via->Module;
  }
  return current;
}

void ProgramLowering::BuildMainImportMaps(ProgramNode& main, const ModuleMap& modules) {
  for (ImportStmt* import : main.Imports) {
    if (import->Module == "tevko.types") AddTypesModuleBuiltins(true);
    if (import->Names.empty()) {
      std::string key = import->ModuleAlias.empty() ? import->Module : import->ModuleAlias;
      State.ModuleScopes[key] = std::make_shared<ModuleScope>();
      State.ImportedFrom[key] = import->Module;
      continue;
    }
    for (const std::string& name : import->Names) {
      std::string local = LocalNameOf(*import, name);
      State.ImportedFrom[local] = ResolveReExport(modules, import->Module, name, 0);
      if (HasAlias(*import, name)) State.ImportAliasOriginal[local] = name;
    }
  }
}

void ProgramLowering::BuildModuleImportMaps(const ModuleMap& modules) {
  for (const auto& [moduleName, tree] : modules) {
    for (ImportStmt* import : tree->Imports) {
      if (import->Module == "tevko.types") AddTypesModuleBuiltins(false);
      for (const std::string& name : import->Names) {
        std::string local = LocalNameOf(*import, name);
        if (State.ImportedFrom.contains(local)) continue;
        State.ImportedFrom[local] = import->Module;
        if (HasAlias(*import, name)) State.ImportAliasOriginal[local] = name;
      }
      if (import->Names.empty()) {
        std::string key = import->ModuleAlias.empty() ? import->Module : import->ModuleAlias;
        if (!State.ImportedFrom.contains(key)) State.ImportedFrom[key] = import->Module;
        if (!State.ModuleScopes.contains(key)) {
          const std::shared_ptr<ModuleScope>* registered = State.ModuleScopes.find(import->Module);
          State.ModuleScopes[key] = registered != nullptr ? *registered : std::make_shared<ModuleScope>();
        }
      }
    }
  }
}

void ProgramLowering::ScanModules(const ModuleMap& modules) {
  // A tree loaded under two names is scanned once; the second name gets the
  // first one's scope and its inline functions and symbols under its own
  // prefix.
  OrderedMap<const ProgramNode*, std::pair<std::string, std::string>> firstSeen; // prefix, name
  for (const auto& [moduleName, tree] : modules) {
    std::string prefix = Naming::ModulePrefix(moduleName);
    Pos.Module = tree;
    Pos.ModuleName = moduleName;
    Pos.File = Naming::ModuleSourceFile(moduleName);
    ModulePrefix() = prefix;
    State.ModuleNamesByPrefix.insert(prefix, moduleName);
    const auto* seen = firstSeen.find(tree);
    if (seen == nullptr) {
      firstSeen.insert(tree, {prefix, moduleName});
      auto scope = std::make_shared<ModuleScope>();
      State.ModuleScopes[moduleName] = scope;
      ScanGlobals(*tree, scope.get());
      ScanFunctions(*tree, scope.get());
      continue;
    }
    const std::string earlierPrefix = seen->first;
    State.ModuleScopes[moduleName] = State.ModuleScopes.at(seen->second);
    auto renamed = [&](const std::string& key) { return prefix + key.substr(earlierPrefix.size()); };
    for (const std::string& key : ExpandedKeysWithPrefix(earlierPrefix)) {
      const FunctionInfo& info = State.Functions.at(key);
      std::string newKey = renamed(key);
      ClaimName(newKey, NameKind::Function, newKey.substr(prefix.size()), info.Definition, info.Definition->Line);
      if (!State.Functions.contains(newKey)) RegisterFunction(Sym(newKey), info);
    }
    std::vector<std::pair<std::string, SymbolInfo>> symbolCopies;
    for (const auto& [key, info] : State.Symbols)
      if (key.View().starts_with(earlierPrefix) && !State.Symbols.contains(renamed(std::string(key.Text()))))
        symbolCopies.emplace_back(renamed(std::string(key.Text())), info);
    for (const auto& [key, info] : symbolCopies) State.Symbols[key] = info;
  }
}

void ProgramLowering::CopyImportedModuleSymbols(const ModuleMap& modules) {
  for (const auto& [moduleName, tree] : modules) {
    std::shared_ptr<ModuleScope>* scopeRef = State.ModuleScopes.find(moduleName);
    if (scopeRef == nullptr) continue;
    ModuleScope& scope = **scopeRef;
    for (ImportStmt* import : tree->Imports) {
      std::shared_ptr<ModuleScope>* sourceRef = State.ModuleScopes.find(import->Module);
      if (sourceRef == nullptr) continue;
      const ModuleScope& source = **sourceRef;
      // An aliased name answers to its alias in the importing module.
      for (const std::string& name : import->Names) {
        if (const SymbolInfo* info = source.Symbols.find(name)) {
          scope.Symbols[LocalNameOf(*import, name)] = *info;
        } else if (const ir::DataType* type = source.MutableGlobals.find(name)) {
          const std::string local = LocalNameOf(*import, name);
          scope.MutableGlobals[local] = *type;
          // The import binds the variable's value when the module is
          // imported: from then on the module's name is a variable of its
          // own, which the source module's later stores do not change.
          std::string from = Naming::ModulePrefix(import->Module) + name;
          std::string own = Naming::ModulePrefix(moduleName) + local;
          if (!State.GlobalTypes.contains(from) || State.InstanceClass.contains(from) ||
              State.GlobalTypes.contains(own))
            continue;
          State.GlobalTypes[own] = *type;
          // A store the type cannot hold is refused as for the source.
          if (State.UnannotatedGlobals.contains(from)) State.UnannotatedGlobals.insert(own);
          State.ModuleImportCopies[moduleName].emplace_back(std::move(from), std::move(own));
        }
      }
    }
  }
}

void ProgramLowering::ScanMainProgram(ProgramNode& main) {
  Pos.Module = nullptr;
  Pos.ModuleName.clear();
  Pos.File = "main.py";
  ModulePrefix().clear();
  // Instance classes of the main program's from-imports.
  for (ImportStmt* import : main.Imports) {
    std::string prefix = Naming::ModulePrefix(import->Module);
    for (const std::string& name : import->Names)
      if (const std::string* cls = State.InstanceClass.find(prefix + name))
        State.InstanceClass[LocalNameOf(*import, name)] = *cls;
  }
  for (Statement* stmt : main.Statements) {
    const auto* assign = As<AssignStmt>(stmt);
    if (assign == nullptr) continue;
    const auto* target = As<VariableExpr>(assign->Target);
    if (target != nullptr && Is<CallExpr>(assign->Value)) State.TopLevelCallTargets.insert(std::string(target->Name.Text()));
  }
  ScanGlobals(main, nullptr);
  // Every module and the main program have bound their names.
  // An attribute is a bool when only True or False is stored in it, or when
  // it is never stored and every function of its name (a property) returns
  // bool; the functions are the names' table's.
  auto returnsBool = [&](std::string_view function) { return State.BoolBoundNames.ReturnsBool(function); };
  State.BoolBoundMembers.Settle(returnsBool);
  State.BoolBoundNames.Settle(nullptr, [&](std::string_view member) { return IsBoolMember(member); });
  ScanFunctions(main, nullptr);
}

void ProgramLowering::ImportMainGlobals(ProgramNode& main) {
  for (ImportStmt* import : main.Imports) {
    std::shared_ptr<ModuleScope>* scopeRef = State.ModuleScopes.find(import->Module);
    if (scopeRef == nullptr) continue;
    const ModuleScope& scope = **scopeRef;
    for (const std::string& name : import->Names) {
      // The program knows the name by its alias, when it has one.
      const std::string local = LocalNameOf(*import, name);
      if (State.Constants.contains(local)) continue;
      if (const SymbolInfo* info = scope.Symbols.find(name))
        State.Symbols[local] = *info;
      else if (const ir::DataType* type = scope.MutableGlobals.find(name)) {
        State.GlobalTypes[local] = *type;
        // The import binds the module variable's value at the head of main,
        // after the module's own initial values: from then on the name is a
        // variable of its own, as Python's from-import makes it. (An
        // instance is reached through its fields, not copied.)
        const std::string source = Naming::ModulePrefix(import->Module) + name;
        // A name the module itself imported from elsewhere has no variable
        // under the module's prefix to copy from.
        // Once modules' code runs, the copy follows it, made when the
        // variable's type is settled.
        if (State.GlobalTypes.contains(source) && !State.InstanceClass.contains(source) &&
            State.LastModuleCode != nullptr)
          State.AfterModuleCode.emplace_back(source, local);
        else if (State.GlobalTypes.contains(source) && !State.InstanceClass.contains(source))
          State.MainPrologue.push_back(ir::Make<ir::Copy>(ir::Make<ir::Variable>(Sym(source), *type),
                                                          ir::Make<ir::Variable>(Sym(local), *type)));
      }
    }
  }
}

void ProgramLowering::ImportModuleFunctions(const ModuleMap& modules) {
  for (const auto& [moduleName, tree] : modules) {
    const std::string modulePrefix = Naming::ModulePrefix(moduleName);
    Pos.ModuleName = moduleName;
    for (ImportStmt* import : tree->Imports) {
      if (!State.ModuleScopes.contains(import->Module)) continue;
      const std::string sourcePrefix = Naming::ModulePrefix(import->Module);
      // A refusal points at the imported definition, in its own file (a
      // top-level import records no line).
      ProgramNode* const* source = modules.find(import->Module);
      Pos.Module = source != nullptr ? *source : tree;
      for (const std::string& name : import->Names) {
        if (HasAlias(*import, name)) continue;
        // An imported inline function answers to the importing module's
        // prefix too.
        const std::string from = sourcePrefix + name;
        const std::string to = modulePrefix + name;
        if (IsExpandedFunction(from) && !IsExpandedFunction(to)) {
          const FunctionInfo& imported = State.Functions.at(from);
          ClaimName(to, NameKind::Function, name, imported.Definition, imported.Definition->Line);
          RegisterFunction(Sym(to), imported);
        }
        // So do the inline methods and the symbols of an imported class.
        const std::string memberFrom = from + "_";
        const std::string memberTo = to + "_";
        for (const std::string& key : ExpandedKeysWithPrefix(memberFrom)) {
          const FunctionInfo& info = State.Functions.at(key);
          std::string newKey = memberTo + key.substr(memberFrom.size());
          ClaimName(newKey, NameKind::Function, newKey.substr(modulePrefix.size()), info.Definition,
                    info.Definition->Line);
          RegisterFunction(Sym(newKey), info);
        }
        std::vector<std::pair<std::string, SymbolInfo>> symbols;
        for (const auto& [key, info] : State.Symbols)
          if (key.View().starts_with(memberFrom))
            symbols.emplace_back(memberTo + std::string(key.View().substr(memberFrom.size())), info);
        for (const auto& [key, info] : symbols) State.Symbols[key] = info;
      }
    }
  }
  Pos.Module = nullptr;
  Pos.ModuleName.clear();
}

} // namespace tevko::irgen

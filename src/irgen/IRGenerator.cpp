#include "irgen/IRGenerator.h"

#include <algorithm>
#include <stdexcept>

#include "frontend/AsyncTransform.h"
#include "frontend/TypeInference.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// The exception names every program knows, with their error codes.
constexpr std::pair<const char*, std::int32_t> kBuiltinExceptions[] = {
    {"ValueError", 1}, {"TypeError", 2},           {"IndexError", 3},
    {"KeyError", 4},   {"NotImplementedError", 5}, {"ZeroDivisionError", 6},
};

std::string LocalNameOf(const ImportStmt& import, const std::string& name) {
  const std::string* alias = import.Aliases.find(name);
  return alias != nullptr && !alias->empty() ? *alias : name;
}

bool HasAlias(const ImportStmt& import, const std::string& name) {
  const std::string* alias = import.Aliases.find(name);
  return alias != nullptr && !alias->empty();
}

} // namespace

IRGenerator::IRGenerator() {
  for (const auto& [name, code] : kBuiltinExceptions) ExceptionNames.insert(name);
}

std::string IRGenerator::ModulePrefix(std::string_view moduleName) {
  std::string prefix(moduleName);
  std::replace(prefix.begin(), prefix.end(), '.', '_');
  prefix += '_';
  return prefix;
}

std::string IRGenerator::ModuleSourceFile(std::string_view moduleName) {
  std::size_t dot = moduleName.rfind('.');
  std::string_view last = dot == std::string_view::npos ? moduleName : moduleName.substr(dot + 1);
  return std::string(last) + ".py";
}

void IRGenerator::ClearTables() {
  Symbols.clear();
  GlobalTypes.clear();
  FunctionReturnTypes.clear();
  FunctionParamNames.clear();
  Functions.clear();
  ModuleScopes.clear();
  FunctionWorkList.clear();
  BuiltinNames.clear();
  CompileIsrTable.clear();
  IrqHandlerInstances.clear();
  InstanceHandlerTemplates.clear();
  SynthesizedFunctions.clear();
  ExternFunctions.clear();
  MainPrologue.clear();
}

void IRGenerator::SeedBuiltins() {
  for (const char* name : {"uint8", "uint16", "uint32", "int8", "int16", "int32", "int", "print",
                           "input", "len", "sum", "any", "all", "hex", "bin", "str", "pow", "zip",
                           "reversed", "divmod", "bitcast", "gc_alloc"})
    BuiltinNames.insert(name);
}

void IRGenerator::AddTypesModuleBuiltins(bool withFuncref) {
  for (const char* name : {"ptr", "const", "device_info", "inline", "naked", "interrupt", "asm",
                           "compile_isr", "_set_irq_zca_arg"})
    BuiltinNames.insert(name);
  if (withFuncref) BuiltinNames.insert("funcref");
}

std::unique_ptr<ir::ProgramIR> IRGenerator::Generate(ProgramNode* main, const ModuleMap& modules,
                                                     const ir::DeviceConfig& device,
                                                     const std::vector<std::string>& mainLines,
                                                     const LinesMap& moduleLines,
                                                     common::Arena& arena) {
  if (main == nullptr) throw std::invalid_argument("IRGenerator::Generate needs the main program");

  // 1. Inputs and a clean slate.
  Device = device;
  MainSourceLines = mainLines;
  ModuleSourceLines = moduleLines;
  ModuleLinesByPrefix.clear();
  for (const auto& [moduleName, lines] : ModuleSourceLines)
    ModuleLinesByPrefix.insert(ModulePrefix(moduleName), &lines);
  LastDebugLine = -1;
  CurrentSourceFile.clear();
  auto program = std::make_unique<ir::ProgramIR>();
  ClearTables();

  // 2-3. Builtins and the clock constants.
  SeedBuiltins();
  if (Device.Frequency != 0) {
    auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(Device.Frequency & 0xFFFFFFFFu));
    Constants["__FREQ__"] = low;
    Constants["__FREQUENCY__"] = low;
  }

  // 4. Coroutines become classes before anything reads the trees; types are
  // inferred on the rewritten trees.
  CurrentModule = nullptr;
  AsyncTransform::TransformProgram(*main, arena);
  std::vector<ProgramNode*> moduleTrees;
  for (const auto& [name, tree] : modules) {
    CurrentModule = tree;
    AsyncTransform::TransformProgram(*tree, arena);
    moduleTrees.push_back(tree);
  }
  CurrentModule = nullptr;
  TypeInference::InferProgram(main, moduleTrees);

  // 5. Error codes of the builtin exceptions.
  for (const auto& [name, code] : kBuiltinExceptions) Constants[name] = code;

  // 6-14.
  BuildMainImportMaps(*main, modules);
  BuildModuleImportMaps(modules);
  ScanModules(modules);
  CopyImportedModuleSymbols(modules);
  ScanMainProgram(*main);
  DecideMain(*main, arena);
  ImportMainGlobals(*main);
  ImportModuleFunctions(modules);

  // 15-26.
  LowerWorkList(*program);
  AssembleProgram(*program);
  return program;
}

void IRGenerator::BuildMainImportMaps(ProgramNode& main, const ModuleMap& modules) {
  for (ImportStmt* import : main.Imports) {
    if (import->Module == "tevko.types") AddTypesModuleBuiltins(true);
    if (import->Names.empty()) {
      std::string key = import->ModuleAlias.empty() ? import->Module : import->ModuleAlias;
      ModuleScopes[key] = std::make_shared<ModuleScope>();
      ImportedFrom[key] = import->Module;
      continue;
    }
    for (const std::string& name : import->Names) {
      std::string local = LocalNameOf(*import, name);
      ImportedFrom[local] = ResolveReExport(modules, import->Module, name, 0);
      if (HasAlias(*import, name)) ImportAliasOriginal[local] = name;
    }
  }
}

void IRGenerator::BuildModuleImportMaps(const ModuleMap& modules) {
  for (const auto& [moduleName, tree] : modules) {
    for (ImportStmt* import : tree->Imports) {
      if (import->Module == "tevko.types") AddTypesModuleBuiltins(false);
      for (const std::string& name : import->Names) {
        std::string local = LocalNameOf(*import, name);
        if (ImportedFrom.contains(local)) continue;
        ImportedFrom[local] = import->Module;
        if (HasAlias(*import, name)) ImportAliasOriginal[local] = name;
      }
      if (import->Names.empty()) {
        std::string key = import->ModuleAlias.empty() ? import->Module : import->ModuleAlias;
        if (!ImportedFrom.contains(key)) ImportedFrom[key] = import->Module;
        if (!ModuleScopes.contains(key)) {
          const std::shared_ptr<ModuleScope>* registered = ModuleScopes.find(import->Module);
          ModuleScopes[key] = registered != nullptr ? *registered : std::make_shared<ModuleScope>();
        }
      }
    }
  }
}

void IRGenerator::ScanModules(const ModuleMap& modules) {
  // A tree loaded under two names is scanned once; the second name gets the
  // first one's scope and its functions and symbols under its own prefix.
  OrderedMap<const ProgramNode*, std::pair<std::string, std::string>> firstSeen; // prefix, name
  for (const auto& [moduleName, tree] : modules) {
    std::string prefix = ModulePrefix(moduleName);
    const auto* seen = firstSeen.find(tree);
    if (seen == nullptr) {
      firstSeen.insert(tree, {prefix, moduleName});
      auto scope = std::make_shared<ModuleScope>();
      ModuleScopes[moduleName] = scope;
      CurrentModule = tree;
      CurrentPrefix = prefix;
      CurrentSourceFile = ModuleSourceFile(moduleName);
      ScanGlobals(*tree, scope.get());
      ScanFunctions(*tree, scope.get());
      continue;
    }
    const std::string earlierPrefix = seen->first;
    ModuleScopes[moduleName] = ModuleScopes.at(seen->second);
    auto renamed = [&](const std::string& key) { return prefix + key.substr(earlierPrefix.size()); };
    std::vector<std::pair<std::string, FunctionDef*>> functionCopies;
    for (const auto& [key, def] : Functions)
      if (key.starts_with(earlierPrefix) && !Functions.contains(renamed(key)))
        functionCopies.emplace_back(key, def);
    for (const auto& [key, def] : functionCopies) {
      std::string newKey = renamed(key);
      Functions[newKey] = def;
      if (const auto* names = FunctionParamNames.find(key); names && !FunctionParamNames.contains(newKey))
        FunctionParamNames[newKey] = *names;
      if (const auto* ret = FunctionReturnTypes.find(key); ret && !FunctionReturnTypes.contains(newKey))
        FunctionReturnTypes[newKey] = *ret;
      if (const auto* types = FunctionParamTypes.find(key); types && !FunctionParamTypes.contains(newKey))
        FunctionParamTypes[newKey] = *types;
    }
    std::vector<std::pair<std::string, SymbolInfo>> symbolCopies;
    for (const auto& [key, info] : Symbols)
      if (key.starts_with(earlierPrefix) && !Symbols.contains(renamed(key)))
        symbolCopies.emplace_back(renamed(key), info);
    for (const auto& [key, info] : symbolCopies) Symbols[key] = info;
  }
}

void IRGenerator::CopyImportedModuleSymbols(const ModuleMap& modules) {
  for (const auto& [moduleName, tree] : modules) {
    std::shared_ptr<ModuleScope>* scopeRef = ModuleScopes.find(moduleName);
    if (scopeRef == nullptr) continue;
    ModuleScope& scope = **scopeRef;
    for (ImportStmt* import : tree->Imports) {
      std::shared_ptr<ModuleScope>* sourceRef = ModuleScopes.find(import->Module);
      if (sourceRef == nullptr) continue;
      const ModuleScope& source = **sourceRef;
      for (const std::string& name : import->Names) {
        if (const SymbolInfo* info = source.Symbols.find(name))
          scope.Symbols[name] = *info;
        else if (const ir::DataType* type = source.MutableGlobals.find(name))
          scope.MutableGlobals[name] = *type;
      }
    }
  }
}

void IRGenerator::ScanMainProgram(ProgramNode& main) {
  CurrentModule = nullptr;
  CurrentPrefix.clear();
  CurrentSourceFile = "main.py";
  // Instance classes of the main program's from-imports.
  for (ImportStmt* import : main.Imports) {
    std::string prefix = ModulePrefix(import->Module);
    for (const std::string& name : import->Names)
      if (const std::string* cls = InstanceClass.find(prefix + name))
        InstanceClass[LocalNameOf(*import, name)] = *cls;
  }
  for (Statement* stmt : main.Statements) {
    const auto* assign = As<AssignStmt>(stmt);
    if (assign == nullptr) continue;
    const auto* target = As<VariableExpr>(assign->Target);
    if (target != nullptr && Is<CallExpr>(assign->Value)) TopLevelCallTargets.insert(target->Name);
  }
  ScanGlobals(main, nullptr);
  ScanFunctions(main, nullptr);
}

void IRGenerator::DecideMain(ProgramNode& main, common::Arena& arena) {
  FunctionDef* userMain = nullptr;
  for (FunctionDef* def : main.Functions)
    if (def->Name == "main") {
      userMain = def;
      break;
    }

  if (userMain == nullptr) {
    StatementList code;
    for (Statement* stmt : main.Statements)
      if (!IsTopLevelPureDeclaration(*stmt)) code.push_back(stmt);
    if (code.empty()) return;
    Block* body = arena.Make<Block>();
    body->Statements = std::move(code);
    FunctionDef* synthesized = arena.Make<FunctionDef>("main", std::vector<Param>{}, "None", body,
                                                       false, false, 0);
    FunctionWorkList.insert(FunctionWorkList.begin(), FunctionEntry{"", synthesized, "main.py"});
    FunctionReturnTypes["main"] = "None";
    FunctionParamNames["main"] = {};
    FunctionParamTypes["main"] = {};
    return;
  }

  // Top-level code runs at the start of the user's main, after its preamble.
  StatementList code;
  for (Statement* stmt : main.Statements) {
    if (auto* decl = As<VarDecl>(stmt)) {
      if (decl->Init == nullptr || !GlobalTypes.contains(decl->Name) || Symbols.contains(decl->Name))
        continue;
      auto* assign = arena.Make<AnnAssign>();
      assign->Name = decl->Name;
      assign->TypeName = decl->TypeName;
      assign->Init = decl->Init;
      code.push_back(assign);
      continue;
    }
    if (!IsTopLevelPureDeclaration(*stmt)) code.push_back(stmt);
  }
  if (code.empty()) return;
  if (userMain->Body == nullptr) userMain->Body = arena.Make<Block>();
  StatementList& body = userMain->Body->Statements;
  std::size_t at = 0;
  while (at < body.size() && IsInjectedPreamble(*body[at])) ++at;
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), code.begin(), code.end());
}

void IRGenerator::ImportMainGlobals(ProgramNode& main) {
  for (ImportStmt* import : main.Imports) {
    std::shared_ptr<ModuleScope>* scopeRef = ModuleScopes.find(import->Module);
    if (scopeRef == nullptr) continue;
    const ModuleScope& scope = **scopeRef;
    for (const std::string& name : import->Names) {
      if (Constants.contains(name)) continue;
      if (const SymbolInfo* info = scope.Symbols.find(name))
        Symbols[name] = *info;
      else if (const ir::DataType* type = scope.MutableGlobals.find(name))
        GlobalTypes[name] = *type;
    }
  }
}

void IRGenerator::ImportModuleFunctions(const ModuleMap& modules) {
  for (const auto& [moduleName, tree] : modules) {
    const std::string modulePrefix = ModulePrefix(moduleName);
    for (ImportStmt* import : tree->Imports) {
      if (!ModuleScopes.contains(import->Module)) continue;
      const std::string sourcePrefix = ModulePrefix(import->Module);
      for (const std::string& name : import->Names) {
        if (HasAlias(*import, name)) continue;
        const std::string from = sourcePrefix + name;
        const std::string to = modulePrefix + name;
        if (Functions.contains(from) && !Functions.contains(to)) {
          Functions[to] = Functions.at(from);
          if (const auto* v = FunctionParamNames.find(from)) FunctionParamNames[to] = *v;
          if (const auto* v = FunctionReturnTypes.find(from)) FunctionReturnTypes[to] = *v;
          if (const auto* v = FunctionParamTypes.find(from)) FunctionParamTypes[to] = *v;
          if (const auto* v = MethodOwnerClass.find(from)) MethodOwnerClass[to] = *v;
          if (const auto* v = FunctionModulePrefix.find(from)) FunctionModulePrefix[to] = *v;
        }
        // Members of an imported class.
        const std::string memberFrom = from + "_";
        const std::string memberTo = to + "_";
        std::vector<std::pair<std::string, FunctionDef*>> members;
        for (const auto& [key, def] : Functions)
          if (key.starts_with(memberFrom)) members.emplace_back(key, def);
        for (const auto& [key, def] : members) {
          std::string newKey = memberTo + key.substr(memberFrom.size());
          Functions[newKey] = def;
          if (const auto* v = FunctionParamNames.find(key)) FunctionParamNames[newKey] = *v;
          if (const auto* v = FunctionReturnTypes.find(key)) FunctionReturnTypes[newKey] = *v;
          if (const auto* v = FunctionParamTypes.find(key)) FunctionParamTypes[newKey] = *v;
          if (const auto* v = MethodOwnerClass.find(key)) MethodOwnerClass[newKey] = *v;
        }
        std::vector<std::pair<std::string, SymbolInfo>> symbols;
        for (const auto& [key, info] : Symbols)
          if (key.starts_with(memberFrom)) symbols.emplace_back(memberTo + key.substr(memberFrom.size()), info);
        for (const auto& [key, info] : symbols) Symbols[key] = info;
      }
    }
  }
}

void IRGenerator::LowerWorkList(ir::ProgramIR& program) {
  // Lowering may queue further functions, so walk by index.
  for (std::size_t i = 0; i < FunctionWorkList.size(); ++i) {
    FunctionEntry entry = FunctionWorkList[i];
    CurrentModule = entry.Module;
    CurrentPrefix = entry.Prefix;
    CurrentSourceFile = entry.SourceFile;
    if (entry.Definition->IsInline) continue;
    program.Functions.push_back(VisitFunction(*entry.Definition));
  }
  CurrentModule = nullptr;
}

void IRGenerator::AssembleProgram(ir::ProgramIR& program) {
  auto findMain = [&]() -> ir::Function* {
    for (ir::Function& f : program.Functions)
      if (f.Name == "main") return &f;
    return nullptr;
  };

  // 16. The prologue heads main.
  if (ir::Function* mainFn = findMain(); mainFn != nullptr && !MainPrologue.empty())
    mainFn->Body.insert(mainFn->Body.begin(), MainPrologue.begin(), MainPrologue.end());

  // 17. Functions made while lowering (interrupt wrappers).
  for (ir::Function& f : SynthesizedFunctions) program.Functions.push_back(std::move(f));
  SynthesizedFunctions.clear();

  // 18. compile_isr registrations; a handler may be named without its prefix.
  for (const auto& [handler, vector] : CompileIsrTable) {
    ir::Function* target = nullptr;
    for (ir::Function& f : program.Functions) {
      bool suffixMatch = f.Name.size() > handler.size() &&
                         f.Name.compare(f.Name.size() - handler.size(), handler.size(), handler) == 0 &&
                         f.Name[f.Name.size() - handler.size() - 1] == '_';
      if (f.Name == handler || suffixMatch) {
        target = &f;
        break;
      }
    }
    if (target == nullptr)
      throw std::runtime_error("compile_isr(): function '" + handler +
                               "' not found. Ensure the handler is a top-level function defined in "
                               "the same translation unit.");
    target->IsInterrupt = true;
    target->InterruptVector = vector;
  }
  CompileIsrTable.clear();

  // 19-21. Globals, global arrays, extern symbols.
  for (const auto& [name, type] : GlobalTypes) program.Globals.push_back(ir::Make<ir::Variable>(name, type));
  for (const std::string& name : GlobalArrayNames) {
    std::optional<std::int32_t> count;
    std::optional<ir::DataType> elem;
    if (const auto* c = ArraySizes.find(name)) count = *c;
    if (const auto* e = ArrayElemTypes.find(name)) elem = *e;
    program.GlobalArrays[name] = ir::GlobalArrayBytes(count, elem);
  }
  OrderedSet<std::string> externs;
  for (const auto& [name, symbol] : ExternFunctions)
    if (externs.insert(symbol)) program.ExternSymbols.push_back(symbol);

  // 22.
  LoopStack.clear();
  ExternFunctions.clear();

  // 23. Flash data goes ahead of everything else in main.
  if (!FlashDataList.empty()) {
    if (ir::Function* mainFn = findMain())
      mainFn->Body.insert(mainFn->Body.begin(), FlashDataList.begin(), FlashDataList.end());
    FlashDataList.clear();
  }

  // 24. Two IR functions may not share a name.
  OrderedMap<std::string, int> counts;
  for (const ir::Function& f : program.Functions) ++counts[f.Name];
  for (const auto& [name, count] : counts)
    if (count > 1)
      throw common::CompilerError("CompileError",
                                  "duplicate function definition: '" + name +
                                      "' is defined more than once (give the overloads different "
                                      "parameter types, or rename one)",
                                  1, 1, 1);

  // 25. Class tables, copied.
  for (const auto& [cls, children] : ClassChildren) program.ClassChildren[cls] = children;
  for (const auto& [cls, methods] : ClassDirectMethods) program.ClassDirectMethods[cls] = methods;
}

std::string IRGenerator::ResolveReExport(const ModuleMap& modules, const std::string& module,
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

bool IRGenerator::IsTopLevelPureDeclaration(const Statement& stmt) const {
  switch (stmt.Kind) {
    case NodeKind::ImportStmt:
    case NodeKind::ClassDef:
      return true;
    case NodeKind::AssignStmt: {
      const auto& assign = *Cast<AssignStmt>(&stmt);
      return Is<VariableExpr>(assign.Target) &&
             (Is<DictExpr>(assign.Value) || Is<SetExpr>(assign.Value));
    }
    case NodeKind::VarDecl: {
      const auto& decl = *Cast<VarDecl>(&stmt);
      return Is<DictExpr>(decl.Init) || Is<SetExpr>(decl.Init) || Symbols.contains(decl.Name);
    }
    case NodeKind::AnnAssign: {
      const auto& ann = *Cast<AnnAssign>(&stmt);
      std::string_view type = ann.TypeName;
      bool constArray = type.starts_with("const[") && type.back() == ']' &&
                        type.substr(6, type.size() - 7).find('[') != std::string_view::npos;
      return constArray || Symbols.contains(ann.Name);
    }
    default:
      return false;
  }
}

bool IRGenerator::IsInjectedPreamble(const Statement& stmt) {
  if (Is<PassStmt>(&stmt)) return true;
  const auto* expr = As<ExprStmt>(&stmt);
  if (expr == nullptr) return false;
  const auto* call = As<CallExpr>(expr->Expr);
  if (call == nullptr) return false;
  const auto* callee = As<VariableExpr>(call->Callee);
  return callee != nullptr && callee->Name.starts_with("_tevko_");
}

} // namespace tevko::irgen

// Generate: the order of the whole program's lowering, what becomes `main`,
// the work list, and the assembly of the ProgramIR once every function is
// lowered.
#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ir/NameHash.h"
#include "frontend/NodeChildren.h"
#include "irgen/Generator.h"
#include "irgen/GlobalStores.h"
#include "irgen/LoopWrites.h"
#include "irgen/InstanceRenaming.h"
#include "irgen/NameBinder.h"
#include "irgen/ProgramChecks.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// The exception names every program knows, with their error codes.
constexpr std::pair<const char*, std::int32_t> kBuiltinExceptions[] = {
    {"ValueError", 1}, {"TypeError", 2},           {"IndexError", 3},
    {"KeyError", 4},   {"NotImplementedError", 5}, {"ZeroDivisionError", 6},
};

} // namespace

std::string ProgramLowering::BuiltinExceptionNames() {
  std::string list;
  for (const auto& [name, code] : kBuiltinExceptions) list.append(list.empty() ? "" : ", ").append(name);
  return list;
}

ProgramLowering::ProgramLowering() : ScanLevel(std::make_unique<Generator>(*this)) {
  UseNameTable();
  for (const auto& [name, code] : kBuiltinExceptions) State.ExceptionNames.insert(name);
}

void ProgramLowering::SeedBuiltins() {
  for (const char* name : {"uint8", "uint16", "uint32", "int8", "int16", "int32", "int", "print",
                           "input", "len", "sum", "any", "all", "hex", "bin", "str", "pow", "zip",
                           "reversed", "divmod", "bitcast", "gc_alloc"})
    State.BuiltinNames.insert(name);
}

void ProgramLowering::AddTypesModuleBuiltins(bool withFuncref) {
  for (const char* name : {"ptr", "const", "device_info", "inline", "naked", "interrupt", "asm",
                           "compile_isr", "_set_irq_zca_arg"})
    State.BuiltinNames.insert(name);
  if (withFuncref) State.BuiltinNames.insert("funcref");
}

std::unique_ptr<ir::ProgramIR> ProgramLowering::Generate(ProgramNode* main, const ModuleMap& modules,
                                                   const ir::DeviceConfig& device,
                                                   const SourceLines& mainLines,
                                                   const LinesMap& moduleLines, common::Arena& arena,
                                                   std::shared_ptr<ir::SymbolTable> symbols) {
  if (main == nullptr) throw std::invalid_argument("IRGenerator::Generate needs the main program");
  if (State.MainSourceLines != nullptr)
    throw std::logic_error("a Generator lowers one program; make a new one for the next");

  // The inputs, and each module's lines by its prefix for the line markers.
  State.Device = device;
  State.MainSourceLines = &mainLines;
  State.ModuleSourceLines = &moduleLines;
  for (const auto& [moduleName, lines] : moduleLines)
    State.ModuleLinesByPrefix.insert(Naming::ModulePrefix(moduleName), &lines);
  auto program = std::make_unique<ir::ProgramIR>();
  if (symbols) {
    NameTable = std::move(symbols);
    Operands.UseTable(*NameTable);
    UseNameTable();
    ScanLevel->Aliases().UseTable(*NameTable);
  }
  program->Symbols = NameTable;

  // Builtins, the clock constants and the builtin exception codes.
  SeedBuiltins();
  if (State.Device.Frequency != 0) {
    auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(State.Device.Frequency & 0xFFFFFFFFu));
    State.Constants["__FREQ__"] = low;
    State.Constants["__FREQUENCY__"] = low;
    State.Constants["F_CPU"] = low;
  }
  for (const auto& [name, code] : kBuiltinExceptions) State.Constants[name] = code;

  // A flattened instance whose fields would share a variable with another
  // name is renamed before anything records its names.
  InstanceRenaming::ProgramNames programNames = InstanceRenaming::Apply(*main, modules, Pos.Module);

  // Where each imported name comes from, then the declarations of every
  // module and of the main program; then what becomes main, and the names
  // the main program and the modules take over from what they import.
  BuildMainImportMaps(*main, modules);
  BuildModuleImportMaps(modules);
  for (const auto& [moduleName, tree] : modules) NoteWidenedMembers(*tree);
  NoteWidenedMembers(*main);
  ScanModules(modules);
  CopyImportedModuleSymbols(modules);
  State.MainProgram = main;
  ScanMainProgram(*main);
  // Every name the program reads, bound to what it names while the trees
  // still hold only what the user wrote; a name nothing binds is refused.
  std::set<std::string, std::less<>> readNames = NameBinder::BindProgram(
      *main, modules, mainLines, moduleLines,
      [this](std::string_view text) {
        const HashedName name(text);
        return State.BuiltinNames.contains(name) || State.ExceptionNames.contains(name) ||
               State.Constants.contains(name) || State.Symbols.contains(name);
      },
      Pos.Module, programNames.AssignmentExpressions);
  // The dunder names hidden instances avoid: those the statements write,
  // and those the binder met in expressions.
  programNames.DunderNames.merge(readNames);
  Names.KeepProgramNames(std::move(programNames.DunderNames));
  DecideMain(*main, arena, ModuleCodeInImportOrder(*main, modules));
  ImportMainGlobals(*main);
  ImportModuleFunctions(modules);

  // Every queued function, then the program around them.
  LowerWorkList(*program);
  AssembleProgram(*program);
  return program;
}

void ProgramLowering::DecideMain(ProgramNode& main, common::Arena& arena, const StatementList& moduleCode) {
  FunctionDef* userMain = nullptr;
  for (FunctionDef* def : main.Functions)
    if (def->Name == "main") {
      userMain = def;
      break;
    }

  // The imported modules' code runs first.
  if (userMain == nullptr) {
    StatementList code = moduleCode;
    for (Statement* stmt : main.Statements)
      if (!IsTopLevelPureDeclaration(*stmt)) code.push_back(stmt);
    if (code.empty()) return;
    Block* body = arena.Make<Block>();
    body->Statements = std::move(code);
    FunctionDef* synthesized = arena.Make<FunctionDef>(Sym("main"), std::vector<Param>{}, Sym("None"), body,
                                                       false);
    State.FunctionWorkList.push_front(synthesized, "", "main.py", nullptr, "");
    State.Functions["main"] = FunctionInfo::Of(*synthesized, State.Signatures);
    return;
  }

  RefuseMainGlobalWrites(main, *userMain);
  // Top-level code runs at the start of the user's main, after its preamble.
  StatementList code = moduleCode;
  for (Statement* stmt : main.Statements) {
    if (auto* decl = As<VarDecl>(stmt)) {
      if (decl->Init == nullptr || !State.GlobalTypes.contains(decl->Name) ||
          State.Symbols.contains(decl->Name))
        continue;
      auto* assign = arena.Make<AnnAssign>();
      assign->Name = decl->Name;
      assign->TypeName = decl->TypeName;
      assign->Init = decl->Init;
      // Its errors point at the declaration; it places no line marker.
      State.DiagnosticLines.emplace(assign, decl->Line);
      code.push_back(assign);
      continue;
    }
    if (!IsTopLevelPureDeclaration(*stmt)) code.push_back(stmt);
  }
  // `main()` as the last top-level statement, bare or under
  // `if __name__ == "__main__":`, is what running main after that code
  // already does; anywhere else main would run inside itself.
  if (!code.empty() && IsMainCallStatement(*code.back())) code.pop_back();
  for (const Statement* stmt : code)
    if (IsMainCallStatement(*stmt)) {
      Pos.Line = stmt->Line;
      throw UserError(
          "main() is called before the end of the top-level code, which runs at the start of main; call it only "
          "as the last top-level statement, as in if __name__ == \"__main__\": main()");
    }
  if (code.empty()) return;
  if (userMain->Body == nullptr) userMain->Body = arena.Make<Block>();
  StatementList& body = userMain->Body->Statements;
  std::size_t at = 0;
  while (at < body.size() && IsInjectedPreamble(*body[at])) ++at;
  body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), code.begin(), code.end());
}

namespace {

// Whether main's write of the module name `name` makes a local Python reads
// as this program does: written first by a plain assignment among main's own
// statements, whose value and the statements before it never read the name.
bool WrittenBeforeAnyRead(const StatementList& body, const std::string& name) {
  for (const Statement* stmt : body) {
    const std::size_t uses = CountNameUses(stmt, name);
    if (uses == 0) continue;
    const std::vector<std::string> writes = CollectLoopWrites(nullptr, stmt);
    const bool plain = Is<AssignStmt>(stmt) || Is<AnnAssign>(stmt) || Is<VarDecl>(stmt);
    return plain && uses == 1 && std::find(writes.begin(), writes.end(), name) != writes.end();
  }
  return true;
}

// The names read in the lambdas of the top-level code, which main may call.
std::vector<std::string> TopLevelLambdaReads(const ProgramNode& main) {
  constexpr NodeKindSet kExpressions = NodeKindSet::Family(NodeFamily::Expression);
  std::vector<std::string> names;
  for (const Statement* top : main.Statements)
    ForEachNestedStatement(top, kSameScopeBodies, [&](Statement* stmt) {
      ForEachChildExpression(stmt, [&](Expression* child) {
        ForEachNestedExpression(child, kExpressions, [&](Expression* e) {
          if (const auto* lambda = As<LambdaExpr>(e))
            ForEachNestedExpression(lambda->Body, kExpressions, [&](Expression* read) {
              if (const auto* name = As<VariableExpr>(read)) names.emplace_back(name->Name.Text());
            });
        });
      });
    });
  return names;
}

} // namespace

void ProgramLowering::RefuseMainGlobalWrites(const ProgramNode& main, const FunctionDef& userMain) {
  if (userMain.Body == nullptr || State.GlobalTypes.empty()) return;
  // main's own statements are lowered with the top-level code, where a name
  // is the module's. A module name main writes without `global` is main's
  // own local in Python: it is taken so only where that cannot show (no other
  // function reads the module name, and main reads it only after writing it),
  // and refused otherwise, as in any other function.
  std::vector<std::string> declared;
  ForEachNestedStatement(userMain.Body, kSameScopeBodies, [&](Statement* stmt) {
    if (const auto* global = As<GlobalStmt>(stmt))
      declared.insert(declared.end(), global->Names.begin(), global->Names.end());
  });
  // The names the other functions, the methods and the top-level lambdas
  // use, gathered at the first name that needs them.
  std::vector<NameUseCounts> others;
  std::vector<std::string> lambdaReads;
  bool gathered = false;
  for (const std::string& name : CollectLoopWrites(nullptr, userMain.Body)) {
    if (!State.GlobalTypes.contains(name) || std::find(declared.begin(), declared.end(), name) != declared.end())
      continue;
    if (!gathered) {
      gathered = true;
      for (const FunctionDef* def : main.Functions)
        if (def != &userMain) others.push_back(CountNameUses(def));
      for (const Statement* stmt : main.Statements)
        if (Is<ClassDef>(stmt)) others.push_back(CountNameUses(stmt));
      lambdaReads = TopLevelLambdaReads(main);
    }
    const bool readElsewhere =
        std::any_of(others.begin(), others.end(), [&](const NameUseCounts& uses) { return uses.contains(name); }) ||
        std::find(lambdaReads.begin(), lambdaReads.end(), name) != lambdaReads.end();
    if (!readElsewhere && WrittenBeforeAnyRead(userMain.Body->Statements, name)) continue;
    // The innermost statement that writes it gives the line.
    const Statement* at = userMain.Body;
    for (bool deeper = true; deeper;) {
      deeper = false;
      ForEachChildStatement(at, [&](Statement* child) {
        if (deeper || !kSameScopeBodies.Contains(child->Kind)) return;
        const std::vector<std::string> writes = CollectLoopWrites(nullptr, child);
        if (std::find(writes.begin(), writes.end(), name) == writes.end()) return;
        at = child;
        deeper = true;
      });
    }
    throw common::NameError(GlobalStores::UndeclaredGlobalWrite(name, "main"), at->Line >= 1 ? at->Line : userMain.Line,
                            1, 1);
  }
}

namespace {

bool IsMainCall(const Statement& stmt) {
  const auto* expr = As<ExprStmt>(&stmt);
  const auto* call = expr != nullptr ? As<CallExpr>(expr->Expr) : nullptr;
  const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
  return callee != nullptr && callee->Name == "main" && call->Args.empty();
}

bool IsNameIsMainTest(const Expression* e) {
  const auto* test = As<BinaryExpr>(e);
  if (test == nullptr || test->Op != BinaryOp::Equal) return false;
  auto isName = [](const Expression* x) {
    const auto* v = As<VariableExpr>(x);
    return v != nullptr && v->Name == "__name__";
  };
  auto isMain = [](const Expression* x) {
    const auto* text = As<StringLiteral>(x);
    return text != nullptr && text->Value == "__main__";
  };
  return (isName(test->Left) && isMain(test->Right)) || (isMain(test->Left) && isName(test->Right));
}

} // namespace

bool ProgramLowering::IsMainCallStatement(const Statement& stmt) {
  if (IsMainCall(stmt)) return true;
  const auto* test = As<IfStmt>(&stmt);
  return test != nullptr && test->Elifs.empty() && test->Else == nullptr && test->Then != nullptr &&
         test->Then->Statements.size() == 1 && IsMainCall(*test->Then->Statements.front()) &&
         IsNameIsMainTest(test->Condition);
}

bool ProgramLowering::IsTopLevelPureDeclaration(const Statement& stmt) const {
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
      return Is<DictExpr>(decl.Init) || Is<SetExpr>(decl.Init) || State.Symbols.contains(decl.Name);
    }
    case NodeKind::AnnAssign: {
      const auto& ann = *Cast<AnnAssign>(&stmt);
      std::string_view type = ann.TypeName;
      bool constArray = type.starts_with("const[") && type.back() == ']' &&
                        type.substr(6, type.size() - 7).find('[') != std::string_view::npos;
      return constArray || State.Symbols.contains(ann.Name);
    }
    default:
      return false;
  }
}

bool ProgramLowering::IsInjectedPreamble(const Statement& stmt) {
  if (Is<PassStmt>(&stmt)) return true;
  const auto* expr = As<ExprStmt>(&stmt);
  if (expr == nullptr) return false;
  const auto* call = As<CallExpr>(expr->Expr);
  if (call == nullptr) return false;
  const auto* callee = As<VariableExpr>(call->Callee);
  return callee != nullptr && callee->Name.Text().starts_with("_tevko_");
}

void ProgramLowering::LowerWorkList(ir::ProgramIR& program) {
  // One function per queued entry that is not inline, so the list is sized
  // once instead of doubling (a Function is a large record). Lowering may
  // queue further functions, so walk by index and copy the entry.
  std::size_t lowered = 0;
  for (const FunctionEntry& entry : State.FunctionWorkList)
    if (!entry.Definition->IsInline) ++lowered;
  program.Functions.reserve(program.Functions.size() + lowered);
  for (std::size_t i = 0; i < State.FunctionWorkList.size(); ++i) {
    const FunctionEntry entry = State.FunctionWorkList[i];
    const FunctionOrigin& origin = State.FunctionWorkList.Origin(entry);
    Pos.Module = origin.Module;
    Pos.ModuleName = origin.ModuleName;
    Pos.File = origin.SourceFile;
    ModulePrefix() = origin.Prefix;
    // Inline functions are expanded at their call sites instead.
    if (entry.Definition->IsInline) continue;
    // Each function has a function level of its own, in force while it is
    // lowered; the prefix set for the entry carries over.
    Generator function(*this, ModulePrefix());
    program.Functions.push_back(function.VisitFunction(*entry.Definition));
  }
  Pos.Module = nullptr;
  Pos.ModuleName.clear();
}

void ProgramLowering::AssembleProgram(ir::ProgramIR& program) {
  auto findMain = [&]() -> ir::Function* {
    for (ir::Function& f : program.Functions)
      if (f.Name == "main") return &f;
    return nullptr;
  };

  // The prologue heads main.
  if (ir::Function* mainFn = findMain(); mainFn != nullptr && !State.MainPrologue.empty())
    mainFn->Body.insert(mainFn->Body.begin(), State.MainPrologue.begin(), State.MainPrologue.end());

  // Functions made while lowering (interrupt wrappers) follow the others.
  for (ir::Function& f : State.SynthesizedFunctions) program.Functions.push_back(std::move(f));
  State.SynthesizedFunctions.clear();

  // compile_isr registrations mark their handlers as interrupts; a handler
  // may be named without its module prefix.
  for (const auto& [handler, vector] : State.CompileIsrTable) {
    ir::Function& target = FindIsrHandler(program.Functions, handler);
    target.IsInterrupt = true;
    target.InterruptVector = vector;
  }
  State.CompileIsrTable.clear();

  // Globals, global arrays (in bytes) and the C symbols of extern functions.
  for (const auto& [name, type] : State.GlobalTypes)
    program.Globals.push_back(ir::Make<ir::Variable>(Sym(name), type));
  for (const std::string& name : State.GlobalArrayNames) {
    std::optional<std::int32_t> count;
    std::optional<ir::DataType> elem;
    if (const auto* c = State.ArraySizes.find(name)) count = *c;
    if (const auto* e = State.ArrayElemTypes.find(name)) elem = *e;
    program.GlobalArrays[name] = ir::GlobalArrayBytes(count, elem);
  }
  OrderedSet<std::string> externs;
  for (const auto& [name, symbol] : State.ExternFunctions)
    if (externs.insert(symbol)) program.ExternSymbols.push_back(symbol);

  // Flash data goes ahead of everything else in main; without a main it is
  // dropped, which no function may then read.
  if (ir::Function* mainFn = findMain()) {
    mainFn->Body.insert(mainFn->Body.begin(), State.FlashDataList.begin(), State.FlashDataList.end());
  } else {
    OrderedSet<std::string> dropped;
    for (const std::vector<ir::Instr>* list : {&State.FlashDataList, &State.MainPrologue})
      for (const ir::Instr& instr : *list)
        if (const auto* data = ir::As<ir::FlashData>(instr)) dropped.insert(std::string(data->Name.Text()));
    CheckNoDroppedFlashData(program.Functions, dropped);
  }
  State.FlashDataList.clear();

  // Two IR functions may not share a name; of several such names, the one
  // defined first is reported. The functions are sorted through a list of
  // their positions rather than entered into a table of names: this runs when
  // the generator holds the most memory. The list is ordered by each name's
  // hash first, so most comparisons are of two numbers; equal names still sit
  // together (names of one hash by text), each run in definition order.
  struct Keyed {
    std::uint64_t Hash;
    std::uint32_t At;
  };
  std::vector<Keyed> byName(program.Functions.size());
  for (std::size_t i = 0; i < byName.size(); ++i)
    byName[i] = Keyed{ir::NameHash::Of(program.Functions[i].Name), static_cast<std::uint32_t>(i)};
  auto nameAt = [&](std::size_t i) -> std::string_view { return program.Functions[i].Name; };
  std::sort(byName.begin(), byName.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.Hash != b.Hash) return a.Hash < b.Hash;
    if (const int order = nameAt(a.At).compare(nameAt(b.At)); order != 0) return order < 0;
    return a.At < b.At;
  });
  std::size_t duplicate = byName.size();
  for (std::size_t i = 1; i < byName.size(); ++i)
    if (byName[i].Hash == byName[i - 1].Hash && nameAt(byName[i].At) == nameAt(byName[i - 1].At))
      duplicate = std::min<std::size_t>(duplicate, byName[i - 1].At);
  if (duplicate < byName.size())
    throw common::CompilerError("CompileError",
                                "duplicate function definition: '" + std::string(nameAt(duplicate)) +
                                    "' is defined more than once (give the overloads different "
                                    "parameter types, or rename one)",
                                1, 1, 1);

  // The class tables, handed over: nothing reads them once the program is
  // assembled.
  for (auto& [cls, children] : State.ClassChildren) program.ClassChildren[cls] = std::move(children);
  for (auto& [cls, info] : State.Classes) program.ClassDirectMethods[cls] = std::move(info.DirectMethods);
}

} // namespace tevko::irgen

// Imported modules' top-level code: which statements of a module run rather
// than declare, the order the modules' code runs in, and the lowering of a
// module's block inside main under the module's own prefix and file.
#include "irgen/ModuleCode.h"

#include <algorithm>
#include <unordered_set>

#include "irgen/Generator.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// What a statement of a module's top level does when the module is loaded.
enum class TopLevelRole : std::uint8_t {
  Declares,        // nothing to run: the scans took it in
  StoresConstant,  // stores a value the compiler computed
  Runs,            // computes at run time
};

} // namespace

void ProgramLowering::CollectModuleCode(ProgramNode& module,
                                        const std::unordered_map<const Statement*, std::size_t>& valueCopies) {
  const std::string& prefix = ModulePrefix();
  // A name the scan made a constant, a symbol, a text, a table or an array
  // is declared; a variable of the module is stored.
  auto namedRole = [&](const std::string& name, const Expression* init) {
    if (init == nullptr || Is<DictExpr>(init) || Is<SetExpr>(init)) return TopLevelRole::Declares;
    const std::string qualified = prefix + name;
    if (State.Symbols.contains(qualified) || !State.GlobalTypes.contains(qualified)) return TopLevelRole::Declares;
    if (Is<StringLiteral>(init) && State.StringValues.contains(qualified)) return TopLevelRole::Declares;
    return TopLevelRole::Runs;
  };
  auto roleOf = [&](const Statement& s) {
    if (valueCopies.contains(&s)) return TopLevelRole::StoresConstant;
    switch (s.Kind) {
      case NodeKind::ImportStmt:
      case NodeKind::ClassDef:
      case NodeKind::FunctionDef:
      case NodeKind::PassStmt:
      case NodeKind::GlobalStmt:
        return TopLevelRole::Declares;
      case NodeKind::ExprStmt: {
        // A docstring, or the device a module declares (read before lowering).
        const Expression* e = Cast<ExprStmt>(&s)->Expr;
        const auto* call = As<CallExpr>(e);
        const auto* callee = call != nullptr ? As<VariableExpr>(call->Callee) : nullptr;
        return Is<StringLiteral>(e) || (callee != nullptr && callee->Name == "device_info") ? TopLevelRole::Declares
                                                                                           : TopLevelRole::Runs;
      }
      case NodeKind::RaiseStmt:
        return Cast<RaiseStmt>(&s)->ExcType == "CompileError" ? TopLevelRole::Declares : TopLevelRole::Runs;
      case NodeKind::AssignStmt: {
        const auto& assign = *Cast<AssignStmt>(&s);
        const auto* target = As<VariableExpr>(assign.Target);
        return target != nullptr ? namedRole(std::string(target->Name.Text()), assign.Value) : TopLevelRole::Runs;
      }
      case NodeKind::AnnAssign: {
        const auto& ann = *Cast<AnnAssign>(&s);
        if (IsConstType(ann.TypeName)) return TopLevelRole::Declares;
        return namedRole(ann.Name.Str(), ann.Init);
      }
      case NodeKind::VarDecl: {
        const auto& decl = *Cast<VarDecl>(&s);
        if (IsConstType(decl.TypeName)) return TopLevelRole::Declares;
        return namedRole(std::string(decl.Name.Text()), decl.Init);
      }
      default:
        return TopLevelRole::Runs;
    }
  };

  StatementList code;
  bool runs = false;
  for (Statement* s : module.Statements) {
    const TopLevelRole role = roleOf(*s);
    if (role == TopLevelRole::Declares) continue;
    runs = runs || role == TopLevelRole::Runs;
    code.push_back(s);
    // A module-level instance its code constructs.
    if (const auto* assign = As<AssignStmt>(s); assign != nullptr && Is<CallExpr>(assign->Value))
      if (const auto* target = As<VariableExpr>(assign->Target)) State.TopLevelCallTargets.insert(prefix + target->Name);
  }
  // A module that only declares and stores constants keeps them as copies
  // at the head of main.
  if (!runs) return;
  // Otherwise every store runs in its place among the code: a value copied
  // ahead of the code would be there before the code that reads the
  // variable's earlier value.
  std::vector<std::size_t> dropped;
  for (const Statement* s : code)
    if (const auto found = valueCopies.find(s); found != valueCopies.end()) dropped.push_back(found->second);
  std::sort(dropped.begin(), dropped.end());
  for (auto at = dropped.rbegin(); at != dropped.rend(); ++at)
    State.MainPrologue.erase(State.MainPrologue.begin() + static_cast<std::ptrdiff_t>(*at));

  Block* block = State.GeneratedNodes.Make<Block>();
  block->Statements = std::move(code);
  State.ModuleCode[Pos.ModuleName] = block;
  State.ModuleCodeBlocks[block] = ModuleCodeBlock{prefix, Pos.ModuleName, Pos.File, Pos.Module};
}

StatementList ProgramLowering::ModuleCodeInImportOrder(const ProgramNode& main, const ModuleMap& modules) {
  StatementList order;
  if (State.ModuleCode.empty() && State.ModuleImportCopies.empty()) return order;
  // Modules' from-import copies not yet placed: each runs where its module's
  // code would, at the head of the next block in the order.
  std::vector<std::pair<std::string, std::string>> copies;
  // Depth first along the imports, as Python runs them: a module's code
  // after the code of every module it imports, each module once.
  std::unordered_set<std::string> visited;
  std::vector<std::pair<const std::string*, std::size_t>> stack;
  auto visit = [&](const std::string& root) {
    if (!visited.insert(root).second) return;
    stack.emplace_back(&root, 0);
    while (!stack.empty()) {
      const std::string& name = *stack.back().first;
      ProgramNode* const* tree = modules.find(name);
      if (tree != nullptr && stack.back().second < (*tree)->Imports.size()) {
        const std::string& imported = (*tree)->Imports[stack.back().second++]->Module;
        if (visited.insert(imported).second) stack.emplace_back(&imported, 0);
        continue;
      }
      if (auto* own = State.ModuleImportCopies.find(name))
        copies.insert(copies.end(), std::make_move_iterator(own->begin()), std::make_move_iterator(own->end()));
      if (frontend::Block* const* block = State.ModuleCode.find(name)) {
        order.push_back(*block);
        if (!copies.empty()) State.BlockImportCopies[*block] = std::move(copies);
        copies.clear();
      }
      stack.pop_back();
    }
  };
  // The main program's imports in the order written: an import below the
  // main program's own code would run its module's code after that code,
  // which here runs before it.
  const Statement* firstCode = nullptr;
  for (const Statement* s : main.Statements)
    if (!Is<ImportStmt>(s) && !IsTopLevelPureDeclaration(*s) && !IsMainCallStatement(*s) && s->Line > 0) {
      firstCode = s;
      break;
    }
  for (const ImportStmt* import : main.Imports) {
    const std::size_t before = order.size();
    visit(import->Module);
    if (firstCode != nullptr && import->Line > firstCode->Line && order.size() != before) {
      const ModuleCodeBlock& runs = State.ModuleCodeBlocks.at(order.back());
      Pos.Line = import->Line;
      throw UserError("module '" + runs.ModuleName +
                      "' has top-level code, which runs when the program starts, before the main program's "
                      "own top-level code (line " + std::to_string(firstCode->Line) +
                      "); move the import above that code");
    }
  }
  for (const auto& [name, tree] : modules) visit(name);
  if (!order.empty()) State.LastModuleCode = order.back();
  // Copies after the last block run with the main program's, before them;
  // with no block at all, at the head of main.
  for (auto& [source, own] : copies) {
    if (!order.empty()) {
      State.AfterModuleCode.emplace_back(std::move(source), std::move(own));
      continue;
    }
    const ir::DataType type = State.GlobalTypes.at(source);
    State.MainPrologue.push_back(ir::Make<ir::Copy>(ir::Make<ir::Variable>(Sym(source), type),
                                                    ir::Make<ir::Variable>(Sym(own), type)));
  }
  return order;
}

bool ModuleCode::TryLower(Block& block) {
  const auto found = Gen.State.ModuleCodeBlocks.find(&block);
  if (found == Gen.State.ModuleCodeBlocks.end()) return false;
  const ModuleCodeBlock& module = found->second;
  // The module's names, lines and file are in force for its code; a refusal
  // leaves them in force, so that it points into the module's file.
  const std::string prefix = Gen.ModulePrefix();
  SourcePosition position = Gen.Pos;
  Gen.ModulePrefix() = module.Prefix;
  Gen.Pos.Module = module.Module;
  Gen.Pos.ModuleName = module.ModuleName;
  Gen.Pos.File = module.File;
  Gen.ForgetLastLineMarker();
  // The module's from-imports bind what the modules before it left.
  if (const auto copies = Gen.State.BlockImportCopies.find(&block); copies != Gen.State.BlockImportCopies.end())
    for (const auto& [source, name] : copies->second) {
      const ir::DataType type = Gen.State.GlobalTypes.at(source);
      Gen.State.GlobalTypes[name] = type;
      Gen.Emit(ir::Make<ir::Copy>(Gen.Operands.Variable(source, type), Gen.Operands.Variable(name, type)));
    }
  Gen.VisitBlock(block);
  Gen.ModulePrefix() = prefix;
  position.Line = Gen.Pos.Line;
  Gen.Pos = std::move(position);
  Gen.ForgetLastLineMarker();
  // The main program's from-imports read what the modules' code left, a
  // name taking the type its module's code settled.
  if (&block == Gen.State.LastModuleCode)
    for (const auto& [source, name] : Gen.State.AfterModuleCode) {
      const ir::DataType type = Gen.State.GlobalTypes.at(source);
      Gen.State.GlobalTypes[name] = type;
      Gen.Emit(ir::Make<ir::Copy>(Gen.Operands.Variable(source, type), Gen.Operands.Variable(name, type)));
    }
  return true;
}

} // namespace tevko::irgen

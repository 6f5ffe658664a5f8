#include "irgen/InstanceRenaming.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/CompilerError.h"
#include "frontend/Ast.h"
#include "frontend/NodeChildren.h"
#include "irgen/Naming.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

using NameSet = std::set<std::string, std::less<>>;

constexpr NodeKindSet kEveryBody = NodeKindSet::Family(NodeFamily::Statement);
constexpr NodeKindSet kEveryExpression = NodeKindSet::Family(NodeFamily::Expression);
// Lambdas are entered by hand: a parameter of one hides the name.
constexpr NodeKindSet kExpressionsOutsideLambdas = kEveryExpression.Without({NodeKind::LambdaExpr});

std::string_view Head(std::string_view name) { return name.substr(0, name.find('.')); }

// A name that may hold an instance, and the expression it takes it from.
struct Candidate {
  std::string Name;
  const Expression* Source = nullptr;
  bool Elements = false;  // Source is what a loop walks: the instance is one of its elements
  int Line = 1;
};

// An instance to rename: where it is bound, the name its fields meet, and
// the name it is given.
struct Rename {
  Candidate Instance;
  std::string Met;
  std::string Fresh;
};

// The names one scope (a function body, or a module's own code) binds and uses.
struct Scope {
  NameSet Names;   // every name bound or read
  NameSet Bound;   // bound here, parameters included
  NameSet Globals; // declared global
  NameSet Params;
  std::vector<Candidate> Instances;
  std::map<std::string, const Expression*, std::less<>> Displays;  // names bound to a list or tuple display
};

// What the whole program knows before lowering: which fields each class may
// have, which classes a function's results are, and every name written.
class ProgramFacts {
public:
  void AddModule(const ProgramNode& program) {
    for (const FunctionDef* def : program.Functions) AddTree(def);
    for (const Statement* stmt : program.Statements) AddTree(stmt);
    for (const ImportStmt* import : program.Imports) AddImport(*import);
  }

  // Adds the fields of each class's bases to its own, a few levels deep.
  void InheritFields() {
    for (int round = 0; round < 8; ++round)
      for (const auto& [name, bases] : ClassBases)
        for (const std::string& base : bases)
          if (const auto found = ClassFields.find(base); found != ClassFields.end() && base != name) {
            const NameSet inherited = found->second;
            ClassFields[name].insert(inherited.begin(), inherited.end());
          }
  }

  // The fields an instance made by `value` may have; empty when `value`
  // makes no instance the walk can see.
  NameSet FieldsOfValue(const Expression* value) const {
    NameSet fields;
    const auto* call = As<CallExpr>(value);
    if (call == nullptr) return fields;
    std::string_view callee;
    if (const auto* name = As<VariableExpr>(call->Callee)) callee = name->Name;
    else if (const auto* member = As<MemberAccessExpr>(call->Callee)) callee = member->Member;
    if (callee.empty()) return fields;
    if (const auto cls = ClassFields.find(callee); cls != ClassFields.end()) return cls->second;
    if (const auto made = FactoryClasses.find(callee); made != FactoryClasses.end())
      for (const std::string& cls : made->second)
        if (const auto found = ClassFields.find(cls); found != ClassFields.end())
          fields.insert(found->second.begin(), found->second.end());
    return fields;
  }

  // The fields of the instances a loop over `iterable` may take: the
  // elements of a display, written there or bound to the name looped over.
  NameSet FieldsOfElements(const Expression* iterable, const Scope& scope, const Scope* module) const {
    if (const auto* name = As<VariableExpr>(iterable)) {
      const Expression* display = nullptr;
      if (const auto found = scope.Displays.find(name->Name); found != scope.Displays.end())
        display = found->second;
      else if (module != nullptr)
        if (const auto global = module->Displays.find(name->Name); global != module->Displays.end())
          display = global->second;
      iterable = display;
    }
    NameSet fields;
    const ExpressionList* elements = nullptr;
    if (const auto* list = As<ListExpr>(iterable)) elements = &list->Elements;
    else if (const auto* tuple = As<TupleExpr>(iterable)) elements = &tuple->Elements;
    if (elements == nullptr) return fields;
    for (const Expression* element : *elements) {
      NameSet own = FieldsOfValue(element);
      fields.insert(own.begin(), own.end());
    }
    return fields;
  }

  NameSet AllNames;

private:
  void AddImport(const ImportStmt& import) {
    for (const std::string& name : import.Names) AllNames.insert(name);
    for (const auto& [alias, original] : import.Aliases) {
      AllNames.insert(alias);
      AllNames.insert(original);
    }
    if (!import.ModuleAlias.empty()) AllNames.insert(import.ModuleAlias);
    AllNames.insert(std::string(Head(import.Module)));
  }

  void AddTree(const Statement* root) {
    ForEachNestedStatement(root, kEveryBody, [&](const Statement* s) {
      if (const auto* cls = As<ClassDef>(s)) AddClass(*cls);
      if (const auto* def = As<FunctionDef>(s)) AddFunction(*def);
      if (const auto* import = As<ImportStmt>(s)) AddImport(*import);
      AddStatementNames(*s);
      ForEachChildExpression(s, [&](const Expression* e) {
        ForEachNestedExpression(e, kEveryExpression, [&](const Expression* x) { AddExpressionNames(*x); });
      });
    });
  }

  void AddStatementNames(const Statement& s) {
    switch (s.Kind) {
      case NodeKind::VarDecl: AllNames.insert(Cast<VarDecl>(&s)->Name); return;
      case NodeKind::AnnAssign: AllNames.insert(std::string(Head(Cast<AnnAssign>(&s)->Name))); return;
      case NodeKind::TupleUnpackStmt:
        for (const std::string& name : Cast<TupleUnpackStmt>(&s)->Names) AllNames.insert(std::string(Head(name)));
        return;
      case NodeKind::ForStmt:
        AllNames.insert(std::string(Head(Cast<ForStmt>(&s)->Var)));
        AllNames.insert(std::string(Head(Cast<ForStmt>(&s)->Var2)));
        return;
      case NodeKind::WithStmt: AllNames.insert(Cast<WithStmt>(&s)->AsName); return;
      case NodeKind::GlobalStmt:
        for (const std::string& name : Cast<GlobalStmt>(&s)->Names) AllNames.insert(name);
        return;
      case NodeKind::MatchStmt:
        for (const CaseBranch& branch : Cast<MatchStmt>(&s)->Cases) AllNames.insert(branch.CaptureName);
        return;
      case NodeKind::ClassDef: AllNames.insert(Cast<ClassDef>(&s)->Name); return;
      case NodeKind::FunctionDef:
        AllNames.insert(Cast<FunctionDef>(&s)->Name);
        for (const Param& p : Cast<FunctionDef>(&s)->Params) AllNames.insert(p.Name);
        return;
      default: return;
    }
  }

  void AddExpressionNames(const Expression& e) {
    switch (e.Kind) {
      case NodeKind::VariableExpr: AllNames.insert(Cast<VariableExpr>(&e)->Name); return;
      case NodeKind::WalrusExpr: AllNames.insert(Cast<WalrusExpr>(&e)->Name); return;
      case NodeKind::ListCompExpr:
        AllNames.insert(Cast<ListCompExpr>(&e)->Var);
        AllNames.insert(Cast<ListCompExpr>(&e)->Var2);
        return;
      case NodeKind::LambdaExpr:
        for (const Param& p : Cast<LambdaExpr>(&e)->Params) AllNames.insert(p.Name);
        return;
      default: return;
    }
  }

  // A class's fields: what its methods assign to `self.<field>`, and what its
  // body declares.
  void AddClass(const ClassDef& cls) {
    NameSet& fields = ClassFields[cls.Name];
    for (const std::string& base : cls.Bases) ClassBases[cls.Name].insert(base);
    if (cls.Body == nullptr) return;
    for (const Statement* s : cls.Body->Statements) {
      if (const auto* decl = As<VarDecl>(s)) fields.insert(decl->Name);
      if (const auto* ann = As<AnnAssign>(s); ann != nullptr && ann->Name.find('.') == std::string::npos)
        fields.insert(ann->Name);
    }
    ForEachNestedStatement(cls.Body, kEveryBody, [&](const Statement* s) {
      switch (s->Kind) {
        case NodeKind::AssignStmt: AddSelfTarget(Cast<AssignStmt>(s)->Target, fields); return;
        case NodeKind::AugAssignStmt: AddSelfTarget(Cast<AugAssignStmt>(s)->Target, fields); return;
        case NodeKind::AnnAssign: AddSelfText(Cast<AnnAssign>(s)->Name, fields); return;
        case NodeKind::ForStmt: AddSelfText(Cast<ForStmt>(s)->Var, fields); return;
        case NodeKind::TupleUnpackStmt:
          for (const std::string& name : Cast<TupleUnpackStmt>(s)->Names) AddSelfText(name, fields);
          return;
        default: return;
      }
    });
  }

  static void AddSelfText(std::string_view text, NameSet& fields) {
    if (!text.starts_with("self.")) return;
    fields.insert(std::string(Head(text.substr(5))));
  }

  static void AddSelfTarget(const Expression* target, NameSet& fields) {
    if (const auto* tuple = As<TupleExpr>(target)) {
      for (const Expression* e : tuple->Elements) AddSelfTarget(e, fields);
      return;
    }
    const auto* member = As<MemberAccessExpr>(target);
    const auto* owner = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
    if (owner != nullptr && owner->Name == "self") fields.insert(member->Member);
  }

  // A function whose returns construct an instance, or whose annotation
  // names a class, makes instances of those classes.
  void AddFunction(const FunctionDef& def) {
    NameSet& made = FactoryClasses[def.Name];
    made.insert(def.ReturnType);
    if (def.Body == nullptr) return;
    ForEachNestedStatement(def.Body, kSameScopeBodies, [&](const Statement* s) {
      const auto* ret = As<ReturnStmt>(s);
      const auto* call = ret != nullptr ? As<CallExpr>(ret->Value) : nullptr;
      if (call == nullptr) return;
      if (const auto* callee = As<VariableExpr>(call->Callee)) made.insert(callee->Name);
      else if (const auto* member = As<MemberAccessExpr>(call->Callee)) made.insert(member->Member);
    });
  }

  std::map<std::string, NameSet, std::less<>> ClassFields;
  std::map<std::string, NameSet, std::less<>> ClassBases;
  std::map<std::string, NameSet, std::less<>> FactoryClasses;
};

void NoteExpressionNames(const Expression* root, Scope& scope) {
  ForEachNestedExpression(root, kEveryExpression, [&](const Expression* e) {
    switch (e->Kind) {
      case NodeKind::VariableExpr: scope.Names.insert(Cast<VariableExpr>(e)->Name); return;
      case NodeKind::WalrusExpr: {
        const auto* walrus = Cast<WalrusExpr>(e);
        scope.Names.insert(walrus->Name);
        scope.Bound.insert(walrus->Name);
        scope.Instances.push_back({walrus->Name, walrus->Value, false, walrus->Line});
        return;
      }
      case NodeKind::ListCompExpr:
        for (const std::string* var : {&Cast<ListCompExpr>(e)->Var, &Cast<ListCompExpr>(e)->Var2})
          if (!var->empty()) {
            scope.Names.insert(*var);
            scope.Bound.insert(*var);
          }
        return;
      case NodeKind::LambdaExpr:
        for (const Param& p : Cast<LambdaExpr>(e)->Params) scope.Names.insert(p.Name);
        return;
      default: return;
    }
  });
}

void Bind(Scope& scope, std::string_view name) {
  if (name.empty()) return;
  scope.Names.insert(std::string(Head(name)));
  if (name.find('.') == std::string_view::npos) scope.Bound.insert(std::string(name));
}

void BindValue(Scope& scope, const std::string& name, const Expression* value, int line) {
  Bind(scope, name);
  if (value == nullptr || name.find('.') != std::string::npos) return;
  if (Is<ListExpr>(value) || Is<TupleExpr>(value)) scope.Displays[name] = value;
  scope.Instances.push_back({name, value, false, line});
}

void NoteBindings(const Statement& s, Scope& scope) {
  const int line = s.Line;
  switch (s.Kind) {
    case NodeKind::AssignStmt: {
      const auto* assign = Cast<AssignStmt>(&s);
      if (const auto* target = As<VariableExpr>(assign->Target)) {
        BindValue(scope, target->Name, assign->Value, line);
      } else if (const auto* targets = As<TupleExpr>(assign->Target)) {
        const auto* values = As<TupleExpr>(assign->Value);
        const bool paired = values != nullptr && values->Elements.size() == targets->Elements.size();
        for (std::size_t i = 0; i < targets->Elements.size(); ++i)
          if (const auto* element = As<VariableExpr>(targets->Elements[i]))
            BindValue(scope, element->Name, paired ? values->Elements[i] : nullptr, line);
      }
      return;
    }
    case NodeKind::AugAssignStmt:
      if (const auto* target = As<VariableExpr>(Cast<AugAssignStmt>(&s)->Target)) Bind(scope, target->Name);
      return;
    case NodeKind::VarDecl: BindValue(scope, Cast<VarDecl>(&s)->Name, Cast<VarDecl>(&s)->Init, line); return;
    case NodeKind::AnnAssign: BindValue(scope, Cast<AnnAssign>(&s)->Name, Cast<AnnAssign>(&s)->Init, line); return;
    case NodeKind::TupleUnpackStmt: {
      const auto* unpack = Cast<TupleUnpackStmt>(&s);
      const auto* values = As<TupleExpr>(unpack->Value);
      const bool paired = values != nullptr && unpack->StarIndex < 0 && values->Elements.size() == unpack->Names.size();
      for (std::size_t i = 0; i < unpack->Names.size(); ++i)
        BindValue(scope, unpack->Names[i], paired ? values->Elements[i] : nullptr, line);
      return;
    }
    case NodeKind::ForStmt: {
      const auto* loop = Cast<ForStmt>(&s);
      Bind(scope, loop->Var);
      Bind(scope, loop->Var2);
      if (loop->Iterable != nullptr && !loop->Var.empty() && loop->Var.find('.') == std::string::npos)
        scope.Instances.push_back({loop->Var, loop->Iterable, true, line});
      return;
    }
    case NodeKind::WithStmt: {
      const auto* with = Cast<WithStmt>(&s);
      if (!with->AsName.empty()) BindValue(scope, with->AsName, with->Context, line);
      return;
    }
    case NodeKind::MatchStmt:
      for (const CaseBranch& branch : Cast<MatchStmt>(&s)->Cases) Bind(scope, branch.CaptureName);
      return;
    case NodeKind::GlobalStmt:
      for (const std::string& name : Cast<GlobalStmt>(&s)->Names) {
        scope.Globals.insert(name);
        scope.Names.insert(name);
      }
      return;
    case NodeKind::NonlocalStmt:
      for (const std::string& name : Cast<NonlocalStmt>(&s)->Names) scope.Names.insert(name);
      return;
    case NodeKind::FunctionDef: Bind(scope, Cast<FunctionDef>(&s)->Name); return;
    case NodeKind::ClassDef: Bind(scope, Cast<ClassDef>(&s)->Name); return;
    case NodeKind::ImportStmt: {
      const auto* import = Cast<ImportStmt>(&s);
      for (const std::string& name : import->Names) Bind(scope, name);
      for (const auto& [alias, original] : import->Aliases) Bind(scope, alias);
      if (!import->ModuleAlias.empty()) Bind(scope, import->ModuleAlias);
      return;
    }
    default: return;
  }
}

// The names of the statements of one scope, not entering the definitions in it.
void Gather(const Statement* root, Scope& scope) {
  ForEachNestedStatement(root, kSameScopeBodies, [&](const Statement* s) {
    NoteBindings(*s, scope);
    ForEachChildExpression(s, [&](const Expression* e) { NoteExpressionNames(e, scope); });
  });
}

Scope GatherFunction(const FunctionDef& def) {
  Scope scope;
  for (const Param& p : def.Params) {
    scope.Names.insert(p.Name);
    scope.Bound.insert(p.Name);
    scope.Params.insert(p.Name);
  }
  if (def.Body != nullptr) Gather(def.Body, scope);
  return scope;
}

// Renames `from` to `to` wherever the statements of one scope name it.
class Renamer {
public:
  Renamer(std::string from, std::string to) : From(std::move(from)), To(std::move(to)) {}

  void InScope(Statement* root) {
    ForEachNestedStatement(root, kSameScopeBodies, [&](Statement* s) {
      InBindings(*s);
      ForEachChildExpression(s, [&](Expression* e) { InExpression(e); });
    });
  }

  void InExpression(Expression* root) {
    ForEachNestedExpression(root, kExpressionsOutsideLambdas, [&](Expression* e) {
      switch (e->Kind) {
        case NodeKind::VariableExpr: Rename(Cast<VariableExpr>(e)->Name); return;
        case NodeKind::WalrusExpr: Rename(Cast<WalrusExpr>(e)->Name); return;
        case NodeKind::ListCompExpr:
          Rename(Cast<ListCompExpr>(e)->Var);
          Rename(Cast<ListCompExpr>(e)->Var2);
          return;
        case NodeKind::LambdaExpr: {
          auto* lambda = Cast<LambdaExpr>(e);
          for (Param& p : lambda->Params)
            if (p.Default != nullptr) InExpression(p.Default);
          for (const Param& p : lambda->Params)
            if (p.Name == From) return;
          if (lambda->Body != nullptr) InExpression(lambda->Body);
          return;
        }
        default: return;
      }
    });
  }

private:
  // The name itself, or the head of "name.member".
  void Rename(std::string& name) const {
    if (name.size() < From.size() || !name.starts_with(From)) return;
    if (name.size() == From.size()) name = To;
    else if (name[From.size()] == '.') name = To + name.substr(From.size());
  }

  void InBindings(Statement& s) const {
    switch (s.Kind) {
      case NodeKind::VarDecl: Rename(Cast<VarDecl>(&s)->Name); return;
      case NodeKind::AnnAssign: Rename(Cast<AnnAssign>(&s)->Name); return;
      case NodeKind::TupleUnpackStmt:
        for (std::string& name : Cast<TupleUnpackStmt>(&s)->Names) Rename(name);
        return;
      case NodeKind::ForStmt:
        Rename(Cast<ForStmt>(&s)->Var);
        Rename(Cast<ForStmt>(&s)->Var2);
        return;
      case NodeKind::WithStmt: Rename(Cast<WithStmt>(&s)->AsName); return;
      case NodeKind::MatchStmt:
        for (CaseBranch& branch : Cast<MatchStmt>(&s)->Cases) Rename(branch.CaptureName);
        return;
      case NodeKind::GlobalStmt:
        for (std::string& name : Cast<GlobalStmt>(&s)->Names) Rename(name);
        return;
      default: return;
    }
  }

  std::string From;
  std::string To;
};

class ProgramRenaming {
public:
  explicit ProgramRenaming(ProgramFacts& facts) : Facts(facts) {}

  // The instances of one scope whose fields meet another of its names, with
  // the name each is given instead, in the order the scope binds them.
  std::vector<Rename> Decide(Scope& scope, const Scope* module) {
    std::vector<Rename> renames;
    // Each instance with the fields of every value bound to it.
    std::map<std::string, NameSet, std::less<>> fields;
    std::vector<const Candidate*> order;
    for (const Candidate& c : scope.Instances) {
      if (scope.Globals.contains(c.Name) || scope.Params.contains(c.Name)) continue;
      NameSet own = c.Elements ? Facts.FieldsOfElements(c.Source, scope, module) : Facts.FieldsOfValue(c.Source);
      if (own.empty()) continue;
      auto [entry, added] = fields.try_emplace(c.Name);
      if (added) order.push_back(&c);
      entry->second.insert(own.begin(), own.end());
    }
    for (const Candidate* c : order) {
      const NameSet& own = fields[c->Name];
      std::string met = Meets(c->Name, own, scope, fields);
      if (met.empty()) continue;
      std::string fresh;
      for (std::int32_t number = 1;; ++number) {
        fresh = Naming::RenamedInstance(c->Name, number);
        if (!Facts.AllNames.contains(fresh) && !scope.Names.contains(fresh) && Meets(fresh, own, scope, fields).empty())
          break;
      }
      Facts.AllNames.insert(fresh);
      scope.Names.insert(fresh);
      NameSet moved = fields[c->Name];
      fields[fresh] = std::move(moved);
      renames.push_back({*c, std::move(met), std::move(fresh)});
    }
    return renames;
  }

private:
  // The name of the scope with which the instance `name` with `own` fields
  // would share a variable, either way round; "" when there is none.
  static std::string Meets(const std::string& name, const NameSet& own, const Scope& scope,
                    const std::map<std::string, NameSet, std::less<>>& instances) {
    const std::string below = name + "_";
    for (auto it = scope.Names.lower_bound(below); it != scope.Names.end() && it->starts_with(below); ++it)
      if (Naming::FieldStorageMeets(name, *it, own, instances.contains(*it))) return *it;
    for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1))
      if (const auto outer = instances.find(std::string_view(name).substr(0, at)); outer != instances.end())
        if (Naming::FieldStorageMeets(outer->first, name, outer->second, true)) return outer->first;
    return {};
  }

  ProgramFacts& Facts;
};

void CollectFunctions(const Statement* root, std::vector<FunctionDef*>& out) {
  ForEachNestedStatement(root, kEveryBody, [&](Statement* s) {
    if (auto* def = As<FunctionDef>(s)) out.push_back(def);
  });
}

std::vector<FunctionDef*> FunctionsOf(ProgramNode& program) {
  std::vector<FunctionDef*> functions;
  for (FunctionDef* def : program.Functions) CollectFunctions(def, functions);
  for (Statement* stmt : program.Statements) CollectFunctions(stmt, functions);
  return functions;
}

void RenameModuleInstances(ProgramNode& program, const std::string& moduleName, ProgramRenaming& renaming) {
  std::vector<FunctionDef*> functions = FunctionsOf(program);
  std::vector<Scope> scopes;
  scopes.reserve(functions.size());
  for (const FunctionDef* def : functions) scopes.push_back(GatherFunction(*def));

  // The module's own code binds its globals; a function reads a global
  // under its own name, and the main program's `main` runs the top-level
  // code among its own names.
  Scope module;
  for (const Statement* stmt : program.Statements) Gather(stmt, module);
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const Scope& scope = scopes[i];
    module.Names.insert(functions[i]->Name);
    const bool runsTopLevel = moduleName.empty() && functions[i]->Name == "main";
    for (const std::string& name : scope.Names)
      if (runsTopLevel || !scope.Bound.contains(name) || scope.Globals.contains(name)) module.Names.insert(name);
  }
  for (const ImportStmt* import : program.Imports) {
    for (const std::string& name : import->Names) module.Names.insert(name);
    for (const auto& [alias, original] : import->Aliases) module.Names.insert(alias);
    if (!import->ModuleAlias.empty()) module.Names.insert(import->ModuleAlias);
  }

  for (const Rename& rename : renaming.Decide(module, nullptr)) {
    const Candidate& instance = rename.Instance;
    if (!moduleName.empty())
      throw common::CompilerError("CompileError",
                                  "a field of the instance '" + instance.Name + "' of module '" + moduleName +
                                      "' would share its variable with '" + rename.Met + "'; rename one of them",
                                  instance.Line, 1, 1);
    Renamer renamer(instance.Name, rename.Fresh);
    for (Statement* stmt : program.Statements) renamer.InScope(stmt);
    for (std::size_t i = 0; i < functions.size(); ++i) {
      FunctionDef& def = *functions[i];
      // Defaults are evaluated where the definition stands.
      for (Param& p : def.Params)
        if (p.Default != nullptr) renamer.InExpression(p.Default);
      const Scope& scope = scopes[i];
      if (scope.Bound.contains(instance.Name) && !scope.Globals.contains(instance.Name)) continue;
      if (def.Body != nullptr) renamer.InScope(def.Body);
    }
  }

  for (std::size_t i = 0; i < functions.size(); ++i) {
    FunctionDef& def = *functions[i];
    if (def.Body == nullptr) continue;
    // The names gathered before the module's renames may be stale: gather again.
    Scope scope = GatherFunction(def);
    for (const Rename& rename : renaming.Decide(scope, &module)) {
      Renamer renamer(rename.Instance.Name, rename.Fresh);
      renamer.InScope(def.Body);
    }
  }
}

} // namespace

std::set<std::string, std::less<>> InstanceRenaming::Apply(ProgramNode& main, const ModuleMap& modules,
                                                           const ProgramNode*& failing) {
  ProgramFacts facts;
  facts.AddModule(main);
  for (const auto& [name, module] : modules) facts.AddModule(*module);
  facts.InheritFields();
  ProgramRenaming renaming(facts);
  // A module loaded under two names is renamed once.
  std::set<const ProgramNode*> done{&main};
  failing = nullptr;
  RenameModuleInstances(main, "", renaming);
  for (const auto& [name, module] : modules) {
    if (!done.insert(module).second) continue;
    failing = module;
    RenameModuleInstances(*module, name, renaming);
  }
  failing = nullptr;
  std::set<std::string, std::less<>> dunder;
  for (auto it = facts.AllNames.lower_bound("__"); it != facts.AllNames.end() && it->starts_with("__"); ++it)
    dunder.insert(*it);
  return dunder;
}

} // namespace tevko::irgen

#include "irgen/InstanceRenaming.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/CompilerError.h"
#include "ir/NameHash.h"
#include "ir/SymbolTable.h"
#include "frontend/Ast.h"
#include "frontend/NodeChildren.h"
#include "irgen/Naming.h"
#include "irgen/RenamingNamePool.h"
#include "irgen/RenamingSortedNames.h"
#include "irgen/ScopeRenamer.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

using NameSet = std::set<std::string, std::less<>>;

constexpr NodeKindSet kEveryBody = NodeKindSet::Family(NodeFamily::Statement);
constexpr NodeKindSet kEveryExpression = NodeKindSet::Family(NodeFamily::Expression);

std::string_view Head(std::string_view name) { return name.substr(0, name.find('.')); }

// The elements of a list or tuple display; null for anything else.
const ExpressionList* DisplayElements(const Expression* e) {
  if (const auto* list = As<ListExpr>(e)) return &list->Elements;
  const auto* tuple = As<TupleExpr>(e);
  return tuple != nullptr ? &tuple->Elements : nullptr;
}

// A name that may hold an instance, and the expression it takes it from.
struct Candidate {
  std::string_view Name;  // pooled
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

// The names one scope (a function body, or a module's own code) binds and
// uses, pooled; the sets are sealed once the scope is gathered.
struct Scope {
  explicit Scope(RenamingNamePool& pool) : Pool(&pool) {}

  void Clear() {
    Names.Clear();
    Bound.Clear();
    Globals.Clear();
    Params.Clear();
    Instances.clear();
    Displays.clear();
  }

  void Seal() {
    Names.Seal();
    Bound.Seal();
    Globals.Seal();
    Params.Seal();
  }

  RenamingNamePool* Pool;
  RenamingSortedNames Names;   // every name bound or read
  RenamingSortedNames Bound;   // bound here, parameters included
  RenamingSortedNames Globals; // declared global
  RenamingSortedNames Params;
  std::vector<Candidate> Instances;
  std::map<std::string_view, const Expression*, std::less<>> Displays;  // names bound to a list or tuple display
};

// What the whole program knows before lowering: which fields each class may
// have, which classes a function's results are, and every name written.
class ProgramFacts {
public:
  explicit ProgramFacts(const ir::SymbolTable* symbols) : Names(symbols) {}

  void AddModule(const ProgramNode& program) {
    Programs.push_back(&program);
    const std::size_t first = Functions.size();
    AddNames(program, true);
    FunctionRanges.try_emplace(&program, first, Functions.size());
  }

  // Every function definition of `program`, nested ones too, in the order
  // of the walk (a definition before those inside it).
  std::vector<FunctionDef*> FunctionsOf(const ProgramNode& program) const {
    const auto [first, end] = FunctionRanges.at(&program);
    const auto begin = Functions.begin();
    return {begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(end)};
  }

  // Whether the program writes `name`. The table of every name written is
  // made on the first question, which comes before any rename: most
  // programs rename nothing and never ask.
  bool Written(std::string_view name) {
    if (!AllNoted) {
      AllNoted = true;
      for (const ProgramNode* program : Programs) AddNames(*program, false);
    }
    return Names.Written(name);
  }
  void NoteWritten(std::string_view name) {
    Written(name);
    Names.NoteWritten(name);
  }
  // The names written that start with "__".
  std::set<std::string, std::less<>> DunderNames() const {
    return AllNoted ? Names.WrittenStartingWith("__") : Dunders;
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

  // Whether some class has a field: else no value has fields, and no
  // instance is renamed.
  bool AnyClassFields() const {
    return std::any_of(ClassFields.begin(), ClassFields.end(),
                       [](const auto& entry) { return !entry.second.empty(); });
  }

  // Notes which classes each function makes; asked only once some class
  // has fields, before any value's fields are.
  void NoteFactories() {
    for (const FunctionDef* def : Functions) AddFunction(*def);
  }

  // The name a call `value` calls (`f` of `f(...)`, `C` of `m.C(...)`);
  // empty for anything else.
  static std::string_view CalleeName(const Expression* value) {
    const auto* call = As<CallExpr>(value);
    if (call == nullptr) return {};
    if (const auto* name = As<VariableExpr>(call->Callee)) return name->Name;
    if (const auto* member = As<MemberAccessExpr>(call->Callee)) return member->Member;
    return {};
  }

  // Whether `value` makes an instance with fields: FieldsOfValue is not
  // empty, asked without building the set.
  bool MakesInstance(const Expression* value) const {
    const std::string_view callee = CalleeName(value);
    if (callee.empty()) return false;
    if (const auto cls = ClassFields.find(callee); cls != ClassFields.end()) return !cls->second.empty();
    if (const auto made = FactoryClasses.find(callee); made != FactoryClasses.end())
      for (const std::string& cls : made->second)
        if (const auto found = ClassFields.find(cls); found != ClassFields.end() && !found->second.empty())
          return true;
    return false;
  }

  // Whether some statement of the program binds a name to an instance with
  // fields, or loops over a name (which may be a display of them): else no
  // scope holds an instance, and none needs gathering. Assignment
  // expressions may bind one anywhere. Asked only once some class has
  // fields: a walk of the statements, not of their expressions.
  // The walk that made the facts kept the statements that may bind one
  // (AddStatement); `everyStatement`
  // walks the trees again instead (for tests that compare the two).
  bool AnyInstanceBound(bool everyStatement) const {
    if (AssignmentExpressions) return true;
    auto binds = [&](const Statement* s) {
      const auto* loop = As<ForStmt>(s);
      return (loop != nullptr && Is<VariableExpr>(loop->Iterable)) || BindsInstance(*s);
    };
    if (!everyStatement) return std::any_of(MayBind.begin(), MayBind.end(), binds);
    auto any = [&](const Statement* root) { return AnyNestedStatement(root, kEveryBody, binds); };
    return std::any_of(Programs.begin(), Programs.end(), [&](const ProgramNode* program) {
      return std::any_of(program->Functions.begin(), program->Functions.end(), any) ||
             std::any_of(program->Statements.begin(), program->Statements.end(), any);
    });
  }

  // Whether the statements of one scope under `root` may bind a name to an
  // instance with fields: a value one of them binds makes one, or a loop
  // walks a name (which may be a display of the module's) or a display
  // making one. Where the program has assignment expressions, which bind
  // anywhere in an expression, or with `everyExpression`, any expression
  // making one counts.
  bool MayHoldInstance(const Statement* root, bool everyExpression) const {
    return AnyNestedStatement(root, kSameScopeBodies, [&](const Statement* s) {
      if (const auto* loop = As<ForStmt>(s); loop != nullptr && Is<VariableExpr>(loop->Iterable)) return true;
      if (!AssignmentExpressions && !everyExpression) return BindsInstance(*s);
      bool makes = false;
      ForEachChildExpression(s, [&](const Expression* e) {
        if (!makes)
          ForEachNestedExpression(e, kEveryExpression, [&](const Expression* x) { makes = makes || MakesInstance(x); });
      });
      return makes;
    });
  }

  // Whether `s` binds a name to a value that makes an instance with fields,
  // or loops over a display of which an element does (NoteBindings' cases).
  bool BindsInstance(const Statement& s) const {
    auto anyElement = [&](const Expression* display) {
      const ExpressionList* elements = DisplayElements(display);
      return elements != nullptr &&
             std::any_of(elements->begin(), elements->end(), [&](const Expression* e) { return MakesInstance(e); });
    };
    switch (s.Kind) {
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(&s);
        return Is<TupleExpr>(assign->Target) ? anyElement(assign->Value) : MakesInstance(assign->Value);
      }
      case NodeKind::VarDecl: return MakesInstance(Cast<VarDecl>(&s)->Init);
      case NodeKind::AnnAssign: return MakesInstance(Cast<AnnAssign>(&s)->Init);
      case NodeKind::TupleUnpackStmt: return anyElement(Cast<TupleUnpackStmt>(&s)->Value);
      case NodeKind::WithStmt: return MakesInstance(Cast<WithStmt>(&s)->Context);
      case NodeKind::ForStmt: return anyElement(Cast<ForStmt>(&s)->Iterable);
      default: return false;
    }
  }

  // The fields an instance made by `value` may have; empty when `value`
  // makes no instance the walk can see.
  NameSet FieldsOfValue(const Expression* value) const {
    NameSet fields;
    const std::string_view callee = CalleeName(value);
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
    const ExpressionList* elements = DisplayElements(iterable);
    if (elements == nullptr) return fields;
    for (const Expression* element : *elements) {
      NameSet own = FieldsOfValue(element);
      fields.insert(own.begin(), own.end());
    }
    return fields;
  }

  RenamingNamePool Names;  // once asked about, every name the program writes is noted

private:
  // The table of every name written looks at every expression. The facts
  // need from expressions only the dunder names the name binder does not
  // meet as it reads (ProgramAssembly adds those it meets); a tree with
  // assignment expressions, which bind anywhere, is looked at whole.
  void AddNames(const ProgramNode& program, bool facts) {
    if (facts) AssignmentExpressions = AssignmentExpressions || program.AssignmentExpressions;
    const bool everyExpression = !facts || program.AssignmentExpressions;
    for (const FunctionDef* def : program.Functions) AddTree(def, facts, everyExpression);
    for (const Statement* stmt : program.Statements) AddTree(stmt, facts, everyExpression);
    for (const ImportStmt* import : program.Imports) AddImport(*import);
  }

  // Most names, before the table of every name is asked for, are no
  // dunder: two character tests, with no call.
  void NoteName(std::string_view name) {
    if (AllNoted) Names.NoteWritten(name);
    else if (name.size() >= 2 && name[0] == '_' && name[1] == '_') NoteDunder(name);
  }
  [[gnu::noinline]] void NoteDunder(std::string_view name) {
    if (!Dunders.contains(name)) Dunders.emplace(name);
  }

  void AddImport(const ImportStmt& import) {
    for (const std::string& name : import.Names) NoteName(name);
    for (const auto& [alias, original] : import.Aliases) {
      NoteName(alias);
      NoteName(original);
    }
    if (!import.ModuleAlias.empty()) NoteName(import.ModuleAlias);
    NoteName(Head(import.Module));
  }

  // The names `root` writes, and with `facts` its classes and functions.
  void AddTree(const Statement* root, bool facts, bool everyExpression) {
    ForEachNestedStatement(root, kEveryBody, [&](Statement* s) {
      AddStatement(*s, facts);
      if (everyExpression) AddExpressionsNames(s);
      else AddUnreadNames(*s);
    });
  }

  void AddExpressionsNames(const Statement* s) {
    ForEachChildExpression(s, [&](const Expression* e) { AddNestedNames(e); });
  }
  void AddNestedNames(const Expression* root) {
    ForEachNestedExpression(root, kEveryExpression, [&](const Expression* x) { AddExpressionNames(*x); });
  }

  // The names in the expressions of `s` that the name binder does not
  // read: what an assignment stores to, a match's patterns, a PIO program
  // (another language) and its decorator's arguments.
  void AddUnreadNames(const Statement& s) {
    switch (s.Kind) {
      case NodeKind::AssignStmt: AddTargetNames(Cast<AssignStmt>(&s)->Target); return;
      case NodeKind::MatchStmt:
        for (const CaseBranch& branch : Cast<MatchStmt>(&s)->Cases) AddNestedNames(branch.Pattern);
        return;
      case NodeKind::FunctionDef: {
        const auto* def = Cast<FunctionDef>(&s);
        if (!def->IsPio && def->PioArgs.empty()) return;
        AddExpressionsNames(def);
        if (def->IsPio && def->Body != nullptr)
          ForEachNestedStatement(def->Body, kEveryBody, [&](const Statement* x) { AddExpressionsNames(x); });
        return;
      }
      default: return;
    }
  }

  void AddTargetNames(const Expression* target) {
    if (const auto* name = As<VariableExpr>(target)) return NoteName(name->Name);
    if (const ExpressionList* elements = DisplayElements(target))
      for (const Expression* e : *elements) AddTargetNames(e);
  }

  // The names `s` binds, and with `facts` its class, function or import
  // and, where the shape of its value says it may bind an instance (a call
  // or a display, or a loop over a name: BindsInstance's cases before the
  // classes' fields are known), `s` itself, for AnyInstanceBound.
  void AddStatement(Statement& s, bool facts) {
    auto mayBind = [&](bool shape) {
      if (facts && shape) MayBind.push_back(&s);
    };
    auto made = [](const Expression* value) { return Is<CallExpr>(value); };
    auto display = [](const Expression* value) { return DisplayElements(value) != nullptr; };
    switch (s.Kind) {
      case NodeKind::AssignStmt: {
        const auto* assign = Cast<AssignStmt>(&s);
        mayBind(Is<TupleExpr>(assign->Target) ? display(assign->Value) : made(assign->Value));
        return;
      }
      case NodeKind::VarDecl:
        mayBind(made(Cast<VarDecl>(&s)->Init));
        NoteName(Cast<VarDecl>(&s)->Name);
        return;
      case NodeKind::AnnAssign:
        mayBind(made(Cast<AnnAssign>(&s)->Init));
        NoteName(Head(Cast<AnnAssign>(&s)->Name));
        return;
      case NodeKind::TupleUnpackStmt:
        mayBind(display(Cast<TupleUnpackStmt>(&s)->Value));
        for (const std::string& name : Cast<TupleUnpackStmt>(&s)->Names) NoteName(Head(name));
        return;
      case NodeKind::ForStmt: {
        const auto* loop = Cast<ForStmt>(&s);
        mayBind(Is<VariableExpr>(loop->Iterable) || display(loop->Iterable));
        NoteName(Head(loop->Var));
        NoteName(Head(loop->Var2));
        return;
      }
      case NodeKind::WithStmt:
        mayBind(made(Cast<WithStmt>(&s)->Context));
        NoteName(Cast<WithStmt>(&s)->AsName);
        return;
      case NodeKind::ImportStmt: AddImport(*Cast<ImportStmt>(&s)); return;
      case NodeKind::GlobalStmt:
        for (const std::string& name : Cast<GlobalStmt>(&s)->Names) NoteName(name);
        return;
      case NodeKind::MatchStmt:
        for (const CaseBranch& branch : Cast<MatchStmt>(&s)->Cases) NoteName(branch.CaptureName);
        return;
      case NodeKind::ClassDef:
        if (facts) AddClass(*Cast<ClassDef>(&s));
        NoteName(Cast<ClassDef>(&s)->Name);
        return;
      case NodeKind::FunctionDef:
        if (facts) Functions.push_back(Cast<FunctionDef>(&s));
        NoteName(Cast<FunctionDef>(&s)->Name);
        for (const Param& p : Cast<FunctionDef>(&s)->Params) NoteName(p.Name);
        return;
      default: return;
    }
  }

  void AddExpressionNames(const Expression& e) {
    switch (e.Kind) {
      case NodeKind::VariableExpr: NoteName(Cast<VariableExpr>(&e)->Name); return;
      case NodeKind::WalrusExpr: NoteName(Cast<WalrusExpr>(&e)->Name); return;
      case NodeKind::ListCompExpr:
        NoteName(Cast<ListCompExpr>(&e)->Var);
        NoteName(Cast<ListCompExpr>(&e)->Var2);
        return;
      case NodeKind::LambdaExpr:
        for (const Param& p : Cast<LambdaExpr>(&e)->Params) NoteName(p.Name);
        return;
      default: return;
    }
  }

  // A class's fields: what its methods assign to `self.<field>`, and what its
  // body declares.
  void AddClass(const ClassDef& cls) {
    NameSet& fields = ClassFields[std::string(cls.Name.Text())];
    // A base named through its module is known here by its own name.
    if (!cls.Bases.empty()) {
      NameSet& bases = ClassBases[std::string(cls.Name.Text())];
      for (const std::string& base : cls.Bases) bases.insert(base.substr(base.rfind('.') + 1));
    }
    if (cls.Body == nullptr) return;
    for (const Statement* s : cls.Body->Statements) {
      if (const auto* decl = As<VarDecl>(s)) fields.insert(std::string(decl->Name.Text()));
      if (const auto* ann = As<AnnAssign>(s); ann != nullptr && ann->Name.View().find('.') == std::string::npos)
        fields.insert(ann->Name.Str());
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

  // A field is met once per store to it: the text is copied only the first time.
  static void AddField(std::string_view field, NameSet& fields) {
    if (!fields.contains(field)) fields.emplace(field);
  }

  static void AddSelfText(std::string_view text, NameSet& fields) {
    if (text.starts_with("self.")) AddField(Head(text.substr(5)), fields);
  }

  static void AddSelfTarget(const Expression* target, NameSet& fields) {
    if (const auto* tuple = As<TupleExpr>(target)) {
      for (const Expression* e : tuple->Elements) AddSelfTarget(e, fields);
      return;
    }
    const auto* member = As<MemberAccessExpr>(target);
    const auto* owner = member != nullptr ? As<VariableExpr>(member->Object) : nullptr;
    if (owner != nullptr && owner->Name == "self") AddField(member->Member.View(), fields);
  }

  // A function whose returns construct an instance, or whose annotation
  // names a class, makes instances of those classes.
  // Only classes with fields are entered: the others give an instance no
  // field, and most functions make none.
  void AddFunction(const FunctionDef& def) {
    NameSet* made = nullptr;
    auto note = [&](std::string_view cls) {
      const auto found = ClassFields.find(cls);
      if (found == ClassFields.end() || found->second.empty()) return;
      if (made == nullptr) made = &FactoryClasses[std::string(def.Name.Text())];
      made->emplace(cls);
    };
    note(def.ReturnType);
    if (def.Body == nullptr) return;
    ForEachNestedStatement(def.Body, kSameScopeBodies, [&](const Statement* s) {
      const auto* ret = As<ReturnStmt>(s);
      const auto* call = ret != nullptr ? As<CallExpr>(ret->Value) : nullptr;
      if (call == nullptr) return;
      if (const auto* callee = As<VariableExpr>(call->Callee)) note(callee->Name);
      else if (const auto* member = As<MemberAccessExpr>(call->Callee)) note(member->Member);
    });
  }

  std::vector<const ProgramNode*> Programs;
  bool AllNoted = false;

public:
  // Whether some tree holds an assignment expression, as its parser found.
  bool AssignmentExpressions = false;

private:
  std::set<std::string, std::less<>> Dunders;  // noted before the table is made
  std::unordered_map<std::string, NameSet, ir::NameHash, std::equal_to<>> ClassFields;
  std::map<std::string, NameSet, std::less<>> ClassBases;
  std::unordered_map<std::string, NameSet, ir::NameHash, std::equal_to<>> FactoryClasses;
  // Every function of the program, in the order the walk meets them.
  std::vector<FunctionDef*> Functions;
  // The statements that may bind an instance, by the shape of their values.
  std::vector<const Statement*> MayBind;
  // Each program's part of Functions.
  std::unordered_map<const ProgramNode*, std::pair<std::size_t, std::size_t>> FunctionRanges;
};

void NoteExpressionNames(const Expression* root, Scope& scope) {
  ForEachNestedExpression(root, kEveryExpression, [&](const Expression* e) {
    switch (e->Kind) {
      case NodeKind::VariableExpr: scope.Names.Add(scope.Pool->Intern(Cast<VariableExpr>(e)->Name)); return;
      case NodeKind::WalrusExpr: {
        const auto* walrus = Cast<WalrusExpr>(e);
        const std::string_view name = scope.Pool->Intern(walrus->Name);
        scope.Names.Add(name);
        scope.Bound.Add(name);
        scope.Instances.push_back({name, walrus->Value, false, walrus->Line});
        return;
      }
      case NodeKind::ListCompExpr:
        for (const ir::Symbol* var : {&Cast<ListCompExpr>(e)->Var, &Cast<ListCompExpr>(e)->Var2})
          if (!var->empty()) {
            const std::string_view name = scope.Pool->Intern(*var);
            scope.Names.Add(name);
            scope.Bound.Add(name);
          }
        return;
      case NodeKind::LambdaExpr:
        for (const Param& p : Cast<LambdaExpr>(e)->Params) scope.Names.Add(scope.Pool->Intern(p.Name));
        return;
      default: return;
    }
  });
}

void Bind(Scope& scope, std::string_view name) {
  if (name.empty()) return;
  const std::string_view head = scope.Pool->Intern(Head(name));
  scope.Names.Add(head);
  if (head.size() == name.size()) scope.Bound.Add(head);
}

bool IsDotted(ir::Symbol name) { return name.View().find('.') != std::string_view::npos; }

// The same for a name of the tree, found by its symbol unless it is dotted.
void Bind(Scope& scope, ir::Symbol name) {
  if (name.empty()) return;
  if (IsDotted(name)) return Bind(scope, name.View());
  const std::string_view pooled = scope.Pool->Intern(name);
  scope.Names.Add(pooled);
  scope.Bound.Add(pooled);
}

void NoteValue(Scope& scope, std::string_view pooled, const Expression* value, int line) {
  if (Is<ListExpr>(value) || Is<TupleExpr>(value)) scope.Displays[pooled] = value;
  scope.Instances.push_back({pooled, value, false, line});
}

void BindValue(Scope& scope, std::string_view name, const Expression* value, int line) {
  Bind(scope, name);
  if (value == nullptr || name.find('.') != std::string_view::npos) return;
  NoteValue(scope, scope.Pool->Intern(name), value, line);
}

void BindValue(Scope& scope, ir::Symbol name, const Expression* value, int line) {
  Bind(scope, name);
  if (value == nullptr || IsDotted(name)) return;
  NoteValue(scope, scope.Pool->Intern(name), value, line);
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
      if (loop->Iterable != nullptr && !loop->Var.empty() && loop->Var.Text().find('.') == std::string::npos)
        scope.Instances.push_back({scope.Pool->Intern(loop->Var), loop->Iterable, true, line});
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
        const std::string_view pooled = scope.Pool->Intern(name);
        scope.Globals.Add(pooled);
        scope.Names.Add(pooled);
      }
      return;
    case NodeKind::NonlocalStmt:
      for (const std::string& name : Cast<NonlocalStmt>(&s)->Names) scope.Names.Add(scope.Pool->Intern(name));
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

// The names of the statements of one scope, not entering the definitions in
// it: what they bind, and what their expressions read.
void Gather(const Statement* root, Scope& scope, bool bindings = true, bool reads = true) {
  ForEachNestedStatement(root, kSameScopeBodies, [&](const Statement* s) {
    if (bindings) NoteBindings(*s, scope);
    if (reads) ForEachChildExpression(s, [&](const Expression* e) { NoteExpressionNames(e, scope); });
  });
}

// Gathers the names of one function into `scope`, which may hold another
// function's: its buffers are reused. Only the few names declared global
// and the parameters are sealed: the caller seals the rest where it needs.
void GatherFunction(const FunctionDef& def, Scope& scope) {
  scope.Clear();
  for (const Param& p : def.Params) {
    const std::string_view name = scope.Pool->Intern(p.Name);
    scope.Names.Add(name);
    scope.Bound.Add(name);
    scope.Params.Add(name);
  }
  if (def.Body != nullptr) Gather(def.Body, scope);
  scope.Globals.Seal();
  scope.Params.Seal();
}

class ProgramRenaming {
public:
  ProgramRenaming(ProgramFacts& facts, bool decideAll) : Facts(facts), DecideAll(decideAll) {}

  // Whether one scope binds a name to a value with fields: only then may a
  // rename be needed in it.
  bool MayHoldInstance(const Statement* root) const { return Facts.MayHoldInstance(root, DecideAll); }
  bool BindingsGiveInstances() const { return !DecideAll && !Facts.AssignmentExpressions; }
  std::vector<FunctionDef*> FunctionsOf(const ProgramNode& program) const { return Facts.FunctionsOf(program); }

  bool HoldsInstance(const Scope& scope, const Scope* module) const {
    for (const Candidate& c : scope.Instances)
      if (IsInstance(c, scope, module)) return true;
    return false;
  }

  // False when Decide renames nothing in `scope` (names unsealed): no name
  // of it starts with an instance's name and '_', and no instance's name
  // is another's, '_' and more. Most scopes need no names sorted by text.
  bool MayMeet(const Scope& scope, const Scope* module) const {
    if (DecideAll) return true;
    std::vector<std::string_view> instances;
    for (const Candidate& c : scope.Instances)
      if (IsInstance(c, scope, module)) instances.push_back(c.Name);
    auto isInstance = [&](std::string_view name) {
      return std::find(instances.begin(), instances.end(), name) != instances.end();
    };
    for (const std::string_view instance : instances) {
      for (std::size_t at = instance.find('_'); at != std::string_view::npos; at = instance.find('_', at + 1))
        if (isInstance(instance.substr(0, at))) return true;
      for (const std::string_view name : scope.Names.Unordered())
        if (name.size() > instance.size() && name[instance.size()] == '_' && name.starts_with(instance)) return true;
    }
    return false;
  }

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
      auto [entry, added] = fields.try_emplace(std::string(c.Name));
      if (added) order.push_back(&c);
      entry->second.insert(own.begin(), own.end());
    }
    for (const Candidate* c : order) {
      const NameSet& own = fields.find(c->Name)->second;
      std::string met = Meets(c->Name, own, scope, fields);
      if (met.empty()) continue;
      std::string fresh;
      for (std::int32_t number = 1;; ++number) {
        fresh = Naming::RenamedInstance(c->Name, number);
        if (!Facts.Written(fresh) && !scope.Names.contains(Facts.Names.Find(fresh)) &&
            Meets(fresh, own, scope, fields).empty())
          break;
      }
      Facts.NoteWritten(fresh);
      scope.Names.Insert(Facts.Names.Intern(fresh));
      NameSet moved = fields.find(c->Name)->second;
      fields[fresh] = std::move(moved);
      renames.push_back({*c, std::move(met), std::move(fresh)});
    }
    return renames;
  }

private:
  // Whether Decide looks at `c`: a name of the scope (not a global or a
  // parameter) bound to an instance with fields.
  bool IsInstance(const Candidate& c, const Scope& scope, const Scope* module) const {
    if (scope.Globals.contains(c.Name) || scope.Params.contains(c.Name)) return false;
    return c.Elements ? !Facts.FieldsOfElements(c.Source, scope, module).empty() : Facts.MakesInstance(c.Source);
  }

  // The name of the scope with which the instance `name` with `own` fields
  // would share a variable, either way round; "" when there is none.
  static std::string Meets(std::string_view name, const NameSet& own, const Scope& scope,
                    const std::map<std::string, NameSet, std::less<>>& instances) {
    std::string below(name);
    below.push_back('_');
    for (auto it = scope.Names.lower_bound(below); it != scope.Names.end() && it->starts_with(below); ++it)
      if (Naming::FieldStorageMeets(name, *it, own, instances.contains(*it))) return std::string(*it);
    for (std::size_t at = name.find('_'); at != std::string_view::npos; at = name.find('_', at + 1))
      if (const auto outer = instances.find(name.substr(0, at)); outer != instances.end())
        if (Naming::FieldStorageMeets(outer->first, name, outer->second, true)) return outer->first;
    return {};
  }

  ProgramFacts& Facts;
  bool DecideAll;  // every expression of a scope is looked at, and no scope is passed over by MayMeet
};

// The instances of the module's own code: a function reads a global under
// its own name, and the main program's `main` runs the top-level code among
// its own names.
void RenameTopLevelInstances(ProgramNode& program, const std::string& moduleName, ProgramRenaming& renaming,
                             const std::vector<FunctionDef*>& functions, Scope& module) {
  RenamingNamePool& pool = *module.Pool;
  std::vector<Scope> scopes;
  scopes.reserve(functions.size());
  for (const FunctionDef* def : functions) {
    GatherFunction(*def, scopes.emplace_back(pool));
    scopes.back().Seal();
  }
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const Scope& scope = scopes[i];
    module.Names.Add(pool.Intern(functions[i]->Name));
    const bool runsTopLevel = moduleName.empty() && functions[i]->Name == "main";
    for (const std::string_view name : scope.Names.Unordered())
      if (runsTopLevel || !scope.Bound.contains(name) || scope.Globals.contains(name)) module.Names.Add(name);
  }
  for (const ImportStmt* import : program.Imports) {
    for (const std::string& name : import->Names) module.Names.Add(pool.Intern(name));
    for (const auto& [alias, original] : import->Aliases) module.Names.Add(pool.Intern(alias));
    if (!import->ModuleAlias.empty()) module.Names.Add(pool.Intern(import->ModuleAlias));
  }
  module.Seal();

  for (const Rename& rename : renaming.Decide(module, nullptr)) {
    const Candidate& instance = rename.Instance;
    if (!moduleName.empty())
      throw common::CompilerError("CompileError",
                                  "a field of the instance '" + std::string(instance.Name) + "' of module '" +
                                      moduleName + "' would share its variable with '" + rename.Met +
                                      "'; rename one of them",
                                  instance.Line, 1, 1);
    ScopeRenamer renamer(std::string(instance.Name), rename.Fresh);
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
}

void RenameModuleInstances(ProgramNode& program, const std::string& moduleName, ProgramRenaming& renaming,
                           RenamingNamePool& pool) {
  const std::vector<FunctionDef*> functions = renaming.FunctionsOf(program);

  // The module's own code binds its globals. Without assignment expressions
  // what it binds gives every instance it holds: the names it reads are
  // gathered only when it holds one.
  const bool halves = renaming.BindingsGiveInstances();
  Scope module(pool);
  for (const Statement* stmt : program.Statements) Gather(stmt, module, true, !halves);
  module.Seal();
  // Only an instance of the module's own code needs the names of every
  // function at once; otherwise each function is looked at alone, one scope
  // at a time.
  if (renaming.HoldsInstance(module, nullptr)) {
    if (halves)
      for (const Statement* stmt : program.Statements) Gather(stmt, module, false, true);
    RenameTopLevelInstances(program, moduleName, renaming, functions, module);
  }

  Scope scope(pool);
  for (FunctionDef* def : functions) {
    // Most functions bind no instance: their names are not gathered. Most
    // that do have no name its fields could meet: their names are not sorted.
    if (def->Body == nullptr || !renaming.MayHoldInstance(def->Body)) continue;
    GatherFunction(*def, scope);
    if (!renaming.MayMeet(scope, &module)) continue;
    scope.Seal();
    for (const Rename& rename : renaming.Decide(scope, &module)) {
      ScopeRenamer renamer(std::string(rename.Instance.Name), rename.Fresh);
      renamer.InScope(def->Body);
    }
  }
}

// The symbol table the names of `program` are interned in, found from the
// first name that shows it; null when none does.
const ir::SymbolTable* SymbolsOf(const ProgramNode& program) {
  for (const FunctionDef* def : program.Functions)
    if (def->Name.IsSet()) return def->Name.Table();
  const ir::SymbolTable* symbols = nullptr;
  auto note = [&](ir::Symbol name) {
    if (name.IsSet()) symbols = name.Table();
    return symbols != nullptr;
  };
  for (const Statement* stmt : program.Statements)
    if (AnyNestedStatement(stmt, kEveryBody, [&](const Statement* s) {
          bool found = false;
          if (const auto* decl = As<VarDecl>(s)) found = note(decl->Name);
          else if (const auto* def = As<FunctionDef>(s)) found = note(def->Name);
          else if (const auto* cls = As<ClassDef>(s)) found = note(cls->Name);
          else if (const auto* loop = As<ForStmt>(s)) found = note(loop->Var);
          if (found) return true;
          ForEachChildExpression(s, [&](const Expression* e) {
            ForEachNestedExpression(e, kEveryExpression, [&](const Expression* x) {
              if (const auto* name = As<VariableExpr>(x); name != nullptr && symbols == nullptr) note(name->Name);
            });
          });
          return symbols != nullptr;
        }))
      return symbols;
  return nullptr;
}

} // namespace

InstanceRenaming::ProgramNames InstanceRenaming::Apply(ProgramNode& main, const ModuleMap& modules,
                                                      const ProgramNode*& failing, bool decideAll) {
  ProgramFacts facts(SymbolsOf(main));
  facts.AddModule(main);
  for (const auto& [name, module] : modules) facts.AddModule(*module);
  facts.InheritFields();
  failing = nullptr;
  auto names = [&] { return ProgramNames{facts.DunderNames(), facts.AssignmentExpressions}; };
  // A program without fields has no instance to rename: its scopes are not
  // gathered.
  if (!facts.AnyClassFields()) return names();
  facts.NoteFactories();
  if (!facts.AnyInstanceBound(decideAll)) return names();
  ProgramRenaming renaming(facts, decideAll);
  // A module loaded under two names is renamed once.
  std::set<const ProgramNode*> done{&main};
  RenameModuleInstances(main, "", renaming, facts.Names);
  for (const auto& [name, module] : modules) {
    if (!done.insert(module).second) continue;
    failing = module;
    RenameModuleInstances(*module, name, renaming, facts.Names);
  }
  failing = nullptr;
  return names();
}

} // namespace tevko::irgen

// The name-binding step over the source trees: one scope per module,
// function, lambda, comprehension and class body, each holding the names it
// binds anywhere in it, as Python decides a name's scope before running any
// of it; every read is then looked up from its own scope outwards.
#include "irgen/NameBinder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/CompilerError.h"
#include "common/WordColumn.h"
#include "frontend/NodeChildren.h"

namespace tevko::irgen {

using namespace tevko::frontend;

namespace {

// How a scope came to hold a name.
enum class Declared : std::uint8_t { Bound, Parameter, Import, Global, Nonlocal };
enum class ScopeKind : std::uint8_t { Module, Function, Class, Comprehension };

// Sorted, for a binary search.
constexpr std::string_view kPythonBuiltins[] = {
    "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "BaseExceptionGroup",
    "BlockingIOError", "BrokenPipeError", "BufferError", "BytesWarning", "ChildProcessError",
    "ConnectionAbortedError", "ConnectionError", "ConnectionRefusedError", "ConnectionResetError",
    "DeprecationWarning", "EOFError", "Ellipsis", "EncodingWarning", "EnvironmentError", "Exception",
    "ExceptionGroup", "False", "FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning",
    "GeneratorExit", "IOError", "ImportError", "ImportWarning", "IndentationError", "IndexError",
    "InterruptedError", "IsADirectoryError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError",
    "ModuleNotFoundError", "NameError", "None", "NotADirectoryError", "NotImplemented", "NotImplementedError",
    "OSError", "OverflowError", "PendingDeprecationWarning", "PermissionError", "ProcessLookupError",
    "RecursionError", "ReferenceError", "ResourceWarning", "RuntimeError", "RuntimeWarning",
    "StopAsyncIteration", "StopIteration", "SyntaxError", "SyntaxWarning", "SystemError", "SystemExit",
    "TabError", "TimeoutError", "True", "TypeError", "UnboundLocalError", "UnicodeDecodeError",
    "UnicodeEncodeError", "UnicodeError", "UnicodeTranslateError", "UnicodeWarning", "UserWarning",
    "ValueError", "Warning", "ZeroDivisionError", "__build_class__", "__builtins__", "__debug__", "__doc__",
    "__file__", "__import__", "__loader__", "__name__", "__package__", "__spec__", "abs", "aiter", "all",
    "anext", "any", "ascii", "bin", "bool", "breakpoint", "bytearray", "bytes", "callable", "chr",
    "classmethod", "compile", "complex", "copyright", "credits", "delattr", "dict", "dir", "divmod",
    "enumerate", "eval", "exec", "exit", "filter", "float", "format", "frozenset", "getattr", "globals",
    "hasattr", "hash", "help", "hex", "id", "input", "int", "isinstance", "issubclass", "iter", "len",
    "license", "list", "locals", "map", "max", "memoryview", "min", "next", "object", "oct", "open", "ord",
    "pow", "print", "property", "quit", "range", "repr", "reversed", "round", "set", "setattr", "slice",
    "sorted", "staticmethod", "str", "sum", "super", "tuple", "type", "vars", "zip",
};

// Sorted, for a binary search.
constexpr std::string_view kCompilerNames[] = {
    "Callable", "CompileError", "F_CPU", "PIORegister", "StateMachine", "__CHIP__", "__FREQUENCY__",
    "__FREQ__", "_set_irq_zca_arg", "asm", "asm_pio", "bitcast", "compile_isr", "const", "device_info",
    "funcref", "gc_alloc", "gc_ref", "inline", "int16", "int32", "int8", "int_from_bytes", "interrupt",
    "naked", "ptr", "rp2", "uint16", "uint32", "uint8", "void",
};

static_assert(std::is_sorted(std::begin(kPythonBuiltins), std::end(kPythonBuiltins)));
static_assert(std::is_sorted(std::begin(kCompilerNames), std::end(kCompilerNames)));

std::string_view FirstComponent(std::string_view name) { return name.substr(0, name.find('.')); }

// The key of the name a read looks up: the first component of a dotted
// name, else the read's own symbol with the hash it carries.
NameKey ReadKey(ir::Symbol name) {
  const std::string_view text = name.View();
  // Names are a few characters: a loop, not a call.
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '.') return NameKey(text.substr(0, at));
  return NameKey(name);
}

// The names an import binds where it stands (none for a star import).
template <class Fn>
void ForEachImportedName(const ImportStmt& import, Fn&& fn) {
  if (import.Names.empty()) {
    fn(NameKey(import.ModuleAlias.empty() ? FirstComponent(import.Module) : std::string_view(import.ModuleAlias)));
    return;
  }
  for (const std::string& name : import.Names) {
    if (name == "*") continue;
    const std::string* alias = import.Aliases.find(name);
    fn(NameKey(alias != nullptr && !alias->empty() ? std::string_view(*alias) : std::string_view(name)));
  }
}

bool IsStarImport(const ImportStmt& import) {
  return std::find(import.Names.begin(), import.Names.end(), "*") != import.Names.end();
}

// The names an assignment target stores to.
template <class Fn>
void ForEachTargetName(const Expression* target, Fn&& fn) {
  if (const auto* name = As<VariableExpr>(target)) {
    fn(NameKey(name->Name));
  } else if (const auto* tuple = As<TupleExpr>(target)) {
    for (const Expression* element : tuple->Elements) ForEachTargetName(element, fn);
  } else if (const auto* list = As<ListExpr>(target)) {
    for (const Expression* element : list->Elements) ForEachTargetName(element, fn);
  }
}

constexpr NodeKindSet kAllExpressions = NodeKindSet::Family(NodeFamily::Expression);
constexpr NodeKindSet kAllStatements = NodeKindSet::Family(NodeFamily::Statement);
// A lambda's and a comprehension's reads are looked up from their own scope.
constexpr NodeKindSet kSameScopeExpressions = kAllExpressions.Without({NodeKind::LambdaExpr, NodeKind::ListCompExpr});

// Calls bind(name, how) for each name `stmt` itself binds in the scope it
// stands in (not those of the statements nested in it); its assignment
// expressions' names only when `assignmentExpressions` (else it has none).
// Inlined into the statement walks that call it, once per statement.
template <class Fn>
[[gnu::always_inline]] inline void ForEachBoundName(const Statement& stmt, bool assignmentExpressions, Fn&& bind) {
  switch (stmt.Kind) {
    case NodeKind::AssignStmt:
      ForEachTargetName(Cast<AssignStmt>(&stmt)->Target, [&](const NameKey& n) { bind(n, Declared::Bound); });
      break;
    case NodeKind::AugAssignStmt:
      if (const auto* name = As<VariableExpr>(Cast<AugAssignStmt>(&stmt)->Target)) bind(NameKey(name->Name), Declared::Bound);
      break;
    case NodeKind::VarDecl:
      bind(NameKey(Cast<VarDecl>(&stmt)->Name), Declared::Bound);
      break;
    case NodeKind::AnnAssign: {
      const std::string_view name = Cast<AnnAssign>(&stmt)->Name.View();
      if (name.find('.') == std::string_view::npos) bind(NameKey(std::string_view(name)), Declared::Bound);
      break;
    }
    case NodeKind::TupleUnpackStmt:
      for (const std::string& name : Cast<TupleUnpackStmt>(&stmt)->Names)
        bind(NameKey(std::string_view(name).substr(name.starts_with('*') ? 1 : 0)), Declared::Bound);
      break;
    case NodeKind::ForStmt: {
      const auto& loop = *Cast<ForStmt>(&stmt);
      bind(NameKey(loop.Var), Declared::Bound);
      if (!loop.Var2.empty()) bind(NameKey(loop.Var2), Declared::Bound);
      break;
    }
    case NodeKind::WithStmt:
      if (const ir::Symbol name = Cast<WithStmt>(&stmt)->AsName; !name.empty()) bind(NameKey(name), Declared::Bound);
      break;
    case NodeKind::ImportStmt:
      ForEachImportedName(*Cast<ImportStmt>(&stmt), [&](const NameKey& n) { bind(n, Declared::Import); });
      break;
    case NodeKind::ClassDef:
      bind(NameKey(Cast<ClassDef>(&stmt)->Name), Declared::Bound);
      break;
    case NodeKind::FunctionDef:
      bind(NameKey(Cast<FunctionDef>(&stmt)->Name), Declared::Bound);
      break;
    case NodeKind::GlobalStmt:
      for (const std::string& name : Cast<GlobalStmt>(&stmt)->Names) bind(NameKey(std::string_view(name)), Declared::Global);
      break;
    case NodeKind::NonlocalStmt:
      for (const std::string& name : Cast<NonlocalStmt>(&stmt)->Names) bind(NameKey(std::string_view(name)), Declared::Nonlocal);
      break;
    case NodeKind::MatchStmt:
      // A pattern's bare names capture; every name in it counts as bound.
      for (const CaseBranch& branch : Cast<MatchStmt>(&stmt)->Cases) {
        if (!branch.CaptureName.empty()) bind(NameKey(branch.CaptureName), Declared::Bound);
        ForEachNestedExpression(branch.Pattern, kAllExpressions, [&](const Expression* e) {
          if (const auto* name = As<VariableExpr>(e)) bind(NameKey(name->Name), Declared::Bound);
        });
      }
      break;
    default:
      break;
  }
  // An assignment expression binds in the scope of the statement holding
  // it, from a comprehension too.
  if (!assignmentExpressions || stmt.Kind == NodeKind::FunctionDef || stmt.Kind == NodeKind::ClassDef) return;
  ForEachChildExpression(&stmt, [&](const Expression* child) {
    ForEachNestedExpression(child, kAllExpressions, [&](const Expression* e) {
      if (const auto* walrus = As<WalrusExpr>(e)) bind(NameKey(walrus->Name), Declared::Bound);
    });
  });
}

} // namespace

struct NameBinder::Scope {
  Scope(ScopeKind kind, const Scope* parent) : Kind(kind), Parent(parent) {}
  // A module's scope: its names are the module's own tables, not a copy.
  explicit Scope(const ModuleNames& module) : Kind(ScopeKind::Module), Parent(nullptr), Module(&module) {}

  void Add(const NameKey& name, Declared how, std::int32_t line) {
    auto [entry, fresh] = Names.Insert(name, how);
    // A declaration decides, wherever in the scope it stands.
    if (!fresh && (how == Declared::Global || how == Declared::Nonlocal || how == Declared::Parameter))
      *entry = how;
    if (how == Declared::Global) GlobalLines.Insert(name, line);
  }
  const Declared* Find(const NameKey& name) const {
    if (Module == nullptr) return Names.Find(name);
    // A name both bound and imported at the top level reads as bound.
    static constexpr Declared kBound = Declared::Bound;
    static constexpr Declared kImport = Declared::Import;
    if (Module->Names.Contains(name)) return &kBound;
    return Module->Imported.Contains(name) ? &kImport : nullptr;
  }
  // Every statement of `body` that binds in this scope, at any depth short
  // of a nested definition.
  void Collect(const StatementList& body, bool assignmentExpressions) {
    for (const Statement* stmt : body)
      ForEachNestedStatement(stmt, kSameScopeBodies, [&](const Statement* s) {
        ForEachBoundName(*s, assignmentExpressions, [&](const NameKey& name, Declared how) { Add(name, how, s->Line); });
      });
  }

  ScopeKind Kind;
  const Scope* Parent;
  const ModuleNames* Module = nullptr;
  HashedKeyMap<NameKey, Declared> Names;
  // Where each `global` declaration of the scope stands.
  HashedKeyMap<NameKey, std::int32_t> GlobalLines;
};

class NameBinder::Walk {
public:
  Walk(NameBinder& binder, const ProgramNode& program, const SourceLines* lines)
      : binder_(binder), program_(program), names_(binder.NamesOf(program)), lines_(lines) {}

  void Run() {
    if (const std::int32_t line = names_.TopLevelNonlocalLine; line >= 1)
      throw common::SyntaxError("nonlocal declaration not allowed at module level", line, ColumnAt(line, "nonlocal"),
                                1);
    Scope module(names_);
    for (const FunctionDef* def : program_.Functions) Function(*def, module);
    for (std::size_t index = 0; index < program_.Statements.size(); ++index) {
      const Statement* stmt = program_.Statements[index];
      statement_ = static_cast<std::uint32_t>(index);
      // A simple statement of the module's straight-line code runs once,
      // after every statement before it and before every one after it. Most
      // kinds can hold no statement: only the others are looked into.
      bool simple = true;
      if (CanHoldStatements(stmt->Kind))
        ForEachChild(stmt, [](const Expression*) {}, [&](const Statement*) { simple = false; });
      if (simple) {
        straightLine_ = &module;
        // Without assignment expressions the walk itself marks the reads
        // that may not run, before it meets them.
        if (binder_.assignmentExpressions_)
          ForEachChildExpression(stmt, [&](const Expression* child) { ScanSimpleStatement(child); });
      }
      Visit(*stmt, module);
      straightLine_ = nullptr;
      // Clearing costs the table's whole size, which one large statement can grow.
      if (!conditional_.empty()) conditional_.clear();
    }
  }

private:
  // The scope of one body (a function, lambda, comprehension or class),
  // reused: one per depth of nesting, whose tables keep their room from
  // body to body instead of being grown afresh in each.
  class ScopeLease {
  public:
    ScopeLease(Walk& walk, ScopeKind kind, const Scope* parent) : walk_(walk) {
      if (walk.depth_ == walk.scopes_.size()) walk.scopes_.push_back(std::make_unique<Scope>(kind, parent));
      scope_ = walk.scopes_[walk.depth_++].get();
      scope_->Kind = kind;
      scope_->Parent = parent;
    }
    ScopeLease(const ScopeLease&) = delete;
    ScopeLease& operator=(const ScopeLease&) = delete;
    ~ScopeLease() {
      scope_->Names.Clear();
      scope_->GlobalLines.Clear();
      --walk_.depth_;
    }
    Scope& operator*() const { return *scope_; }

  private:
    Walk& walk_;
    Scope* scope_;
  };

  void Visit(const Statement& stmt, Scope& scope) {
    const std::int32_t outer = line_;
    if (stmt.Line >= 1) line_ = stmt.Line;
    switch (stmt.Kind) {
      case NodeKind::FunctionDef:
        Function(*Cast<FunctionDef>(&stmt), scope);
        break;
      case NodeKind::ClassDef: {
        const auto& cls = *Cast<ClassDef>(&stmt);
        ScopeLease lease(*this, ScopeKind::Class, &scope);
        Scope& body = *lease;
        if (cls.Body != nullptr) {
          body.Collect(cls.Body->Statements, binder_.assignmentExpressions_);
          for (const Statement* s : cls.Body->Statements) Visit(*s, body);
        }
        break;
      }
      case NodeKind::AssignStmt: {
        const auto& assign = *Cast<AssignStmt>(&stmt);
        Expr(assign.Value, scope);
        Target(assign.Target, scope);
        break;
      }
      case NodeKind::NonlocalStmt:
        for (const std::string& name : Cast<NonlocalStmt>(&stmt)->Names) Nonlocal(NameKey(std::string_view(name)), scope);
        break;
      case NodeKind::MatchStmt: {
        const auto& match = *Cast<MatchStmt>(&stmt);
        Expr(match.Subject, scope);
        for (const CaseBranch& branch : match.Cases) {
          Expr(branch.Guard, scope);
          if (branch.Body != nullptr) Visit(*branch.Body, scope);
        }
        break;
      }
      default:
        ForEachChild(&stmt, [&](const Expression* e) { Expr(e, scope); },
                     [&](const Statement* s) { Visit(*s, scope); });
        break;
    }
    line_ = outer;
  }

  // `nonlocal` names a variable of an enclosing function: one the function
  // binds, takes as a parameter or itself declares nonlocal, never one it
  // declares global; the declaring function's own parameter cannot be one.
  void Nonlocal(const NameKey& name, const Scope& scope) const {
    if (scope.Kind == ScopeKind::Function && function_ != nullptr)
      for (const Param& param : function_->Params)
        if (param.Name.View() == name.Text)
          throw common::SyntaxError("name '" + std::string(name.Text) + "' is parameter and nonlocal", line_,
                                    ColumnAt(line_, "nonlocal"), 1);
    for (const Scope* outer = scope.Parent; outer != nullptr && outer->Kind != ScopeKind::Module;
         outer = outer->Parent) {
      if (outer->Kind == ScopeKind::Class) continue;
      const Declared* how = outer->Find(name);
      if (how == nullptr) continue;
      if (*how != Declared::Global) return;
      break;
    }
    throw common::SyntaxError("no binding for nonlocal '" + std::string(name.Text) + "' found", line_,
                              ColumnAt(line_, "nonlocal"), 1);
  }

  void Function(const FunctionDef& def, Scope& scope) {
    // A PIO program is another language; its decorator's arguments with it.
    if (def.IsPio) return;
    const std::int32_t outer = line_;
    if (def.Line >= 1) line_ = def.Line;
    const FunctionDef* outerFunction = function_;
    function_ = &def;
    for (const Param& param : def.Params) Expr(param.Default, scope);
    ScopeLease lease(*this, ScopeKind::Function, &scope);
    Scope& body = *lease;
    for (const Param& param : def.Params) body.Add(NameKey(param.Name), Declared::Parameter, def.Line);
    if (def.Body != nullptr) {
      body.Collect(def.Body->Statements, binder_.assignmentExpressions_);
      for (const Statement* s : def.Body->Statements) Visit(*s, body);
    }
    function_ = outerFunction;
    line_ = outer;
  }

  // A target's names are stored to; what it indexes or reaches through is read.
  void Target(const Expression* target, Scope& scope) {
    if (target == nullptr || Is<VariableExpr>(target)) return;
    if (const auto* tuple = As<TupleExpr>(target)) {
      for (const Expression* element : tuple->Elements) Target(element, scope);
      return;
    }
    if (const auto* list = As<ListExpr>(target)) {
      for (const Expression* element : list->Elements) Target(element, scope);
      return;
    }
    Expr(target, scope);
  }

  // The walk's step per node is a few kind tests, kept small enough to be
  // inlined into the walk; reads, lambdas and comprehensions are calls.
  void Expr(const Expression* root, Scope& scope) {
    ForEachNestedExpression(root, kSameScopeExpressions, [&](const Expression* e) __attribute__((always_inline)) {
      switch (e->Kind) {
        case NodeKind::VariableExpr: Read(*Cast<VariableExpr>(e), scope); return;
        case NodeKind::CallExpr: Call(*Cast<CallExpr>(e)); return;
        case NodeKind::LambdaExpr: Lambda(*Cast<LambdaExpr>(e), scope); return;
        case NodeKind::ListCompExpr: Comprehension(*Cast<ListCompExpr>(e), scope); return;
        case NodeKind::TernaryExpr:
        case NodeKind::BinaryExpr:
          if (&scope == straightLine_ && !binder_.assignmentExpressions_) MarkConditional(*e);
          return;
        default: return;
      }
    });
  }

  void Call(const CallExpr& call) {
    if (!Is<VariableExpr>(call.Callee)) return;
    callees_.push_back(call.Callee);
    // bitcast's first argument is a type, not a value.
    if (Cast<VariableExpr>(call.Callee)->Name == "bitcast" && !call.Args.empty() && Is<VariableExpr>(call.Args[0]))
      types_.push_back(call.Args[0]);
  }

  void Lambda(const LambdaExpr& lambda, Scope& scope) {
    for (const Param& param : lambda.Params) Expr(param.Default, scope);
    ScopeLease lease(*this, ScopeKind::Function, &scope);
    Scope& body = *lease;
    for (const Param& param : lambda.Params) {
      binder_.NoteName(param.Name.View());
      body.Add(NameKey(param.Name), Declared::Parameter, line_);
    }
    // An assignment expression in a lambda binds in the lambda.
    if (binder_.assignmentExpressions_)
      ForEachNestedExpression(lambda.Body, kAllExpressions, [&](const Expression* x) {
        if (const auto* walrus = As<WalrusExpr>(x)) body.Add(NameKey(walrus->Name), Declared::Bound, line_);
      });
    Expr(lambda.Body, body);
  }

  void Comprehension(const ListCompExpr& comp, Scope& scope) {
    // The first iterable is evaluated where the comprehension stands.
    Expr(comp.Iterable, scope);
    ScopeLease lease(*this, ScopeKind::Comprehension, &scope);
    Scope& body = *lease;
    binder_.NoteName(comp.Var.View());
    binder_.NoteName(comp.Var2.View());
    body.Add(NameKey(comp.Var), Declared::Bound, line_);
    if (!comp.Var2.empty()) body.Add(NameKey(comp.Var2), Declared::Bound, line_);
    Expr(comp.Iterable2, body);
    Expr(comp.Condition, body);
    Expr(comp.Element, body);
  }

  // Takes `use` out of `pending` (calls met before their callees and type
  // arguments); whether it was there. The list holds a node or two.
  static bool TakePending(std::vector<const Expression*>& pending, const Expression* use) {
    const auto found = std::find(pending.begin(), pending.end(), use);
    if (found == pending.end()) return false;
    pending.erase(found);
    return true;
  }

  // Inlined into the walk, its one caller: a read is the most frequent node.
  [[gnu::always_inline]] void Read(const VariableExpr& use, const Scope& scope) {
    binder_.NoteName(use.Name.View());
    if (TakePending(types_, &use)) return;
    const std::int32_t line = use.Line >= 1 ? use.Line : line_;
    const NameKey name = ReadKey(use.Name);
    const bool called = TakePending(callees_, &use);
    if (&scope == straightLine_ && ReadBeforeModuleBinds(use, name)) Refuse(name, line);
    std::optional<NameBinding> binding = Resolve(name, scope, line);
    // A function the program calls without defining it is one outside the
    // program (a C function, a test's probe), found when the program is linked.
    if (!binding && called) binding = NameBinding::External;
    if (!binding) Refuse(name, line);
    NameBindings::Record(use, *binding);
  }

  std::optional<NameBinding> Resolve(const NameKey& name, const Scope& scope, std::int32_t line) const {
    if (const Declared* how = scope.Find(name)) {
      switch (*how) {
        case Declared::Global: {
          const std::int32_t* declared = scope.GlobalLines.Find(name);
          if (declared != nullptr && line >= 1 && line < *declared)
            throw common::SyntaxError("name '" + std::string(name.Text) + "' is used prior to global declaration",
                                      *declared, ColumnAt(*declared, "global"), 1);
          return NameBinding::Global;
        }
        case Declared::Nonlocal: return NameBinding::Enclosing;
        case Declared::Parameter: return NameBinding::Parameter;
        case Declared::Import: return NameBinding::Import;
        case Declared::Bound:
          if (scope.Kind == ScopeKind::Module) return ModuleGlobal(name, line);
          return scope.Kind == ScopeKind::Class ? NameBinding::ClassBody : NameBinding::Local;
      }
    }
    // A function sees its enclosing functions' names, never a class body's.
    const Scope* outer = scope.Parent;
    for (; outer != nullptr && outer->Kind != ScopeKind::Module; outer = outer->Parent) {
      if (outer->Kind == ScopeKind::Class) continue;
      if (const Declared* how = outer->Find(name))
        return *how == Declared::Global ? NameBinding::Global : NameBinding::Enclosing;
    }
    if (outer != nullptr)
      if (const Declared* how = outer->Find(name))
        return *how == Declared::Import ? NameBinding::Import : ModuleGlobal(name, line);
    return Outside(name);
  }

  // What a name no scope of the module binds stands for: the same for
  // every read of it in the module, so it is decided once per name.
  std::optional<NameBinding> Outside(const NameKey& name) const {
    auto [known, fresh] = outside_.Insert(name, kUnbound);
    if (fresh) {
      if (binder_.StarImportBinds(program_, name, 0)) *known = static_cast<std::uint8_t>(NameBinding::Import);
      else if (IsPythonBuiltin(name.Text) || IsCompilerName(name.Text) || binder_.known_(name.Text))
        *known = static_cast<std::uint8_t>(NameBinding::Builtin);
    }
    if (*known == kUnbound) return std::nullopt;
    return static_cast<NameBinding>(*known);
  }

  int ColumnAt(std::int32_t line, std::string_view word) const {
    if (lines_ == nullptr || line < 1 || static_cast<std::size_t>(line) > lines_->size()) return 1;
    return common::WordColumn((*lines_)[static_cast<std::size_t>(line) - 1], word);
  }

  // A module global read where no `global` declaration of the reading
  // scope names it. One that only functions create under `global` has no
  // module-level variable for such a read to find (the read would see a
  // local of its own), so it is refused.
  NameBinding ModuleGlobal(const NameKey& key, std::int32_t line) const {
    if (names_.GlobalOnly.Contains(key)) {
      const std::string_view name = key.Text;
      const int column = ColumnAt(line, name);
      std::string message = "'";
      message.append(name).append("' is given a value only inside functions under 'global'; assign it at ");
      message.append("module level too (for example '").append(name).append(" = 0') so that this read finds it");
      throw common::CompilerError("CompileError", message, line, column,
                                  column > 1 ? static_cast<int>(name.size()) : 1);
    }
    return NameBinding::Global;
  }

  // The reads under `root` that may not run (the branches of a conditional
  // expression, the right side of `and` and `or`), and the names its
  // assignment expressions bind, which may be read after them.
  void ScanSimpleStatement(const Expression* root) {
    ForEachNestedExpression(root, kAllExpressions, [&](const Expression* e) {
      if (const auto* walrus = As<WalrusExpr>(e)) boundSoFar_.Insert(NameKey(walrus->Name), true);
      else MarkConditional(*e);
    });
  }

  // The reads under a conditional expression's branches, or under the
  // right side of `and` and `or`, which may not run.
  void MarkConditional(const Expression& e) {
    auto markAll = [&](const Expression* branch) {
      ForEachNestedExpression(branch, kAllExpressions, [&](const Expression* x) { conditional_.insert(x); });
    };
    if (const auto* ternary = As<TernaryExpr>(&e)) {
      markAll(ternary->TrueValue);
      markAll(ternary->FalseValue);
    } else if (const auto* binary = As<BinaryExpr>(&e);
               binary != nullptr && (binary->Op == BinaryOp::And || binary->Op == BinaryOp::Or)) {
      markAll(binary->Right);
    }
  }

  // A read the module's straight-line code certainly runs before any
  // statement binds the module global it names: Python's NameError. Names
  // an import or a star import may bind, or a builtin may stand for, are
  // left alone.
  bool ReadBeforeModuleBinds(const VariableExpr& use, const NameKey& name) const {
    // Bound by a statement before this one (or by a function's definition).
    const std::uint32_t* first = names_.Names.Find(name);
    if (first == nullptr || *first <= statement_) return false;
    if ((!conditional_.empty() && conditional_.contains(&use)) || boundSoFar_.Contains(name) ||
        names_.DeclaredGlobal.Contains(name) || names_.Imported.Contains(name))
      return false;
    return !IsPythonBuiltin(name.Text) && !IsCompilerName(name.Text) && !binder_.known_(name.Text) &&
           !binder_.StarImportBinds(program_, name, 0);
  }

  [[noreturn]] void Refuse(const NameKey& key, std::int32_t line) const {
    const std::string_view name = key.Text;
    const int column = ColumnAt(line, name);
    throw common::NameError("name '" + std::string(name) + "' is not defined", line, column,
                            column > 1 ? static_cast<int>(name.size()) : 1);
  }

  NameBinder& binder_;
  const ProgramNode& program_;
  // The module's own names, looked up once: every module-global read asks them.
  const ModuleNames& names_;
  const SourceLines* lines_;
  std::int32_t line_ = 0;
  // The function whose body is being walked, if any.
  const FunctionDef* function_ = nullptr;
  // The plain names called in the expression being walked, met before they are read.
  std::vector<const Expression*> callees_;
  // The type arguments among them, which name no value.
  std::vector<const Expression*> types_;
  // The module scope while a simple statement of its straight-line code is
  // walked, and the statement's index; the names the assignment expressions
  // (and top-level `nonlocal`s) of the statements so far bind (those of the
  // statements' own bindings are known by where they are first bound), the
  // reads in it that may not run.
  const Scope* straightLine_ = nullptr;
  std::uint32_t statement_ = 0;
  NameSet boundSoFar_;
  std::unordered_set<const Expression*> conditional_;
  // Outside's answers by name; kUnbound for a name nothing binds.
  static constexpr std::uint8_t kUnbound = 0xFF;
  mutable HashedKeyMap<NameKey, std::uint8_t> outside_;
  // The scopes of the bodies being walked, by depth, and how many are in use.
  std::vector<std::unique_ptr<Scope>> scopes_;
  std::size_t depth_ = 0;
};

NameBinder::NameBinder(const ModuleMap& modules, KnownName known, bool assignmentExpressions)
    : modules_(modules), known_(std::move(known)), assignmentExpressions_(assignmentExpressions) {}

bool NameBinder::IsPythonBuiltin(std::string_view name) {
  return std::binary_search(std::begin(kPythonBuiltins), std::end(kPythonBuiltins), name);
}

bool NameBinder::IsCompilerName(std::string_view name) {
  return std::binary_search(std::begin(kCompilerNames), std::end(kCompilerNames), name);
}

std::set<std::string, std::less<>> NameBinder::BindProgram(const ProgramNode& main, const ModuleMap& modules,
                                                           const SourceLines& mainLines, const LinesMap& moduleLines,
                                                           KnownName known, const ProgramNode*& failing,
                                                           bool assignmentExpressions) {
  NameBinder binder(modules, std::move(known), assignmentExpressions);
  // A tree loaded under two names is bound once.
  std::unordered_set<const ProgramNode*> bound;
  for (const auto& [moduleName, tree] : modules) {
    if (!bound.insert(tree).second) continue;
    failing = tree;
    binder.Bind(*tree, moduleLines.find(moduleName));
  }
  failing = nullptr;
  binder.Bind(main, &mainLines);
  return std::move(binder.dunderNames_);
}

void NameBinder::Bind(const ProgramNode& program, const SourceLines* lines) {
  Walk(*this, program, lines).Run();
}

const frontend::ProgramNode* NameBinder::FindModule(const ImportStmt& import) const {
  ProgramNode* const* found = modules_.find(import.Module);
  return found != nullptr ? *found : nullptr;
}

const NameBinder::ModuleNames& NameBinder::NamesOf(const ProgramNode& program) {
  if (const auto found = moduleNames_.find(&program); found != moduleNames_.end()) return found->second;
  ModuleNames& names = moduleNames_[&program];
  auto import = [&](const ImportStmt& stmt) {
    ForEachImportedName(stmt, [&](const NameKey& n) { names.Imported.Insert(n, true); });
    if (!IsStarImport(stmt)) return;
    if (const ProgramNode* source = FindModule(stmt)) names.StarSources.push_back(source);
    else names.OpenStar = true;
  };
  for (const ImportStmt* stmt : program.Imports) import(*stmt);
  // Where a function's definition stands among the statements is not
  // kept: its name counts as bound from the start.
  for (const FunctionDef* def : program.Functions) names.Names.Insert(NameKey(def->Name), 0);
  // The first statement binding each name, for the module's straight-line
  // code to know what is bound so far.
  for (std::size_t index = 0; index < program.Statements.size(); ++index) {
    const auto at = static_cast<std::uint32_t>(index + 1);
    ForEachNestedStatement(program.Statements[index], kSameScopeBodies, [&](const Statement* s) {
      if (const auto* nested = As<ImportStmt>(s)) return import(*nested);
      ForEachBoundName(*s, assignmentExpressions_, [&](const NameKey& n, Declared how) {
        if (how == Declared::Bound) names.Names.Insert(n, at);
        else if (how == Declared::Nonlocal && names.TopLevelNonlocalLine == 0) names.TopLevelNonlocalLine = s->Line;
      });
    });
  }
  // A `global` declaration anywhere in the module may create the name. Most
  // modules have none, as their parser found: no walk looks for one.
  std::vector<NameKey> declaredGlobal;
  auto declared = [&](const Statement* root) {
    ForEachNestedStatement(root, kAllStatements, [&](const Statement* s) {
      if (const auto* global = As<GlobalStmt>(s))
        for (const std::string& n : global->Names) declaredGlobal.push_back(NameKey(std::string_view(n)));
    });
  };
  if (program.GlobalDeclarations) {
    for (const FunctionDef* def : program.Functions) declared(def);
    for (const Statement* stmt : program.Statements) declared(stmt);
  }
  for (const NameKey& n : declaredGlobal) names.DeclaredGlobal.Insert(n, true);
  for (const NameKey& n : declaredGlobal)
    if (!names.Names.Contains(n) && !names.Imported.Contains(n)) names.GlobalOnly.Insert(n, true);
  for (const auto& entry : names.GlobalOnly) names.Names.Insert(entry.first, ModuleNames::kNeverBound);
  return names;
}

bool NameBinder::StarImportBinds(const ProgramNode& program, const NameKey& name, int depth) {
  const ModuleNames& names = NamesOf(program);
  if (names.OpenStar || (depth > 8 && !names.StarSources.empty())) return true;
  for (const ProgramNode* source : names.StarSources) {
    const ModuleNames& imported = NamesOf(*source);
    if (imported.Names.Contains(name) || imported.Imported.Contains(name)) return true;
    if (StarImportBinds(*source, name, depth + 1)) return true;
  }
  return false;
}

} // namespace tevko::irgen

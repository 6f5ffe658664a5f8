// The pass: which functions of a module are lowered, the class each becomes
// (`__init__` declaring the fields, `poll` running one state per call), and
// the rewriting of `for` loops over generators into polling loops.
#include "frontend/AsyncTransform.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/NumberText.h"
#include "frontend/AsyncTransformBuilder.h"
#include "frontend/AsyncTransformRewriter.h"
#include "frontend/AsyncTransformSupport.h"
#include "frontend/ExpressionNesting.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend {

using common::Arena;
using namespace async_support;

namespace {

// A loop over a generator is looked for in these bodies (and in a Block's
// own list) only, not in `match`, `try` or `with`.
constexpr NodeKindSet kGeneratorLoopBodies{NodeKind::IfStmt, NodeKind::WhileStmt, NodeKind::ForStmt};

// Rewrites generator loops in place. The counter it holds by reference numbers the
// `__gen<n>`/`__gr<n>` names; because every call shares it, the names stay distinct across all the
// functions and the module body.
class GeneratorLoopRewriter {
public:
  GeneratorLoopRewriter(const AsyncTransform::NameSet& generators, int& counter, Arena& arena,
                        ir::SymbolTable& symbols)
      : generators_(generators), counter_(counter), arena_(arena), symbols_(symbols) {}

  // Replaces, in place, each `for v in g(...)` over a generator g of the
  // module by `__gen<n> = g(...)` and a `while True` loop that polls it.
  void RewriteList(StatementList& list, int depth) {
    // Depth grows by one at each nesting level the walk enters, and it is checked before the list
    // is touched.
    CheckDepth(depth);
    // The slot is taken by reference, so a matched loop is replaced where it stands in the
    // parent's list.
    for (Statement*& slot : list) {
      if (slot == nullptr) continue;
      // A matched loop is not entered; PollingLoop rewrites its body itself.
      if (auto* f = As<ForStmt>(slot); f && IsGeneratorLoop(*f)) slot = PollingLoop(*f, depth + 1);
      else Enter(slot, depth + 1);
    }
  }

private:
  // A Block is walked as a list. For if/while/for, only the child statements that are Blocks are
  // walked; other statement kinds are left as they are.
  void Enter(Statement* stmt, int depth) {
    if (auto* b = As<Block>(stmt)) {
      RewriteList(b->Statements, depth);
    } else if (kGeneratorLoopBodies.Contains(stmt->Kind)) {
      ForEachChildStatement(stmt, [&](Statement* child) {
        if (auto* body = As<Block>(child)) RewriteList(body->Statements, depth);
      });
    }
  }

  // Only a direct call of a plain name matches, such as `for v in g(1)`. A `range` loop has a null
  // Iterable, and As then yields null. `for v in obj.g()` and `for v in it` are not matched.
  bool IsGeneratorLoop(const ForStmt& f) const {
    auto* call = As<CallExpr>(f.Iterable);
    auto* callee = call ? As<VariableExpr>(call->Callee) : nullptr;
    return callee != nullptr && generators_.count(std::string(callee->Name.Text())) != 0;
  }

  // Builds `__gen<n> = g(...)` followed by `while True:`. On each pass the loop sets `__gr<n> =
  // __gen<n>.poll()`. It breaks on 0 and repolls on anything but 2. On 2 it assigns `v =
  // __gen<n>._value` and then runs the original body. A `break` or `continue` in that body now
  // acts on the while loop, which keeps its meaning.
  Statement* PollingLoop(ForStmt& f, int depth) {
    auto* call = Cast<CallExpr>(f.Iterable);
    const std::string generator(Cast<VariableExpr>(call->Callee)->Name.Text());
    // Only one loop variable can receive `_value`, so a two-variable loop is refused.
    if (!f.Var2.empty())
      Fail("async def '" + generator + "': a loop over a generator takes one loop variable; `for " +
           f.Var + ", " + f.Var2 + " in " + generator + "(...)` is not supported.");
    // The first loop rewritten gets `__gen0` and `__gr0`, the next gets `__gen1` and `__gr1`, and
    // so on.
    std::string n = common::ToDecimal(counter_++);
    std::string gen = "__gen" + n, gr = "__gr" + n;

    auto* poll = arena_.Make<CallExpr>();
    poll->Callee = arena_.Make<MemberAccessExpr>(Name(arena_, symbols_, gen), symbols_.Intern("poll"));

    auto* finished = arena_.Make<IfStmt>();
    finished->Condition = arena_.Make<BinaryExpr>(BinaryOp::Equal, Name(arena_, symbols_, gr), Int(arena_, 0));
    finished->Then = MakeBlock(arena_, {arena_.Make<BreakStmt>()});
    auto* noValue = arena_.Make<IfStmt>();
    noValue->Condition = arena_.Make<BinaryExpr>(BinaryOp::NotEqual, Name(arena_, symbols_, gr), Int(arena_, 2));
    noValue->Then = MakeBlock(arena_, {arena_.Make<ContinueStmt>()});

    // The four polling statements come first, and the loop's own statements follow them.
    StatementList body{Assign(arena_, Name(arena_, symbols_, gr), poll), finished, noValue,
                       Assign(arena_, Name(arena_, symbols_, f.Var),
                              arena_.Make<MemberAccessExpr>(Name(arena_, symbols_, gen), symbols_.Intern("_value")))};
    if (f.Body) body.insert(body.end(), f.Body->Statements.begin(), f.Body->Statements.end());
    // The new body is walked again, so a generator loop nested in the original body is rewritten
    // too, with the next counter value.
    RewriteList(body, depth);

    auto* loop = arena_.Make<WhileStmt>();
    loop->Line = f.Line;
    loop->Condition = arena_.Make<BooleanLiteral>(true);
    loop->Body = MakeBlock(arena_, std::move(body));
    // The original call node is reused as the generator's initializer. The result is a Block that
    // takes the ForStmt's slot, so the parent list gains a nested Block.
    return MakeBlock(arena_, {Assign(arena_, Name(arena_, symbols_, gen), call, f.Line), loop});
  }

  const AsyncTransform::NameSet& generators_;
  int& counter_;
  Arena& arena_;
  ir::SymbolTable& symbols_;
};

} // namespace

// ---------------------------------------------------------------------------
// Small builders

MemberAccessExpr* AsyncTransform::SelfRef(std::string_view name, Arena& arena, ir::SymbolTable& symbols) {
  // Builds `self.<name>`.
  return arena.Make<MemberAccessExpr>(Name(arena, symbols, "self"), symbols.Intern(name));
}

// An AssignStmt with a TypeAnnotation, `self.name: type = value`, is the form a member declaration
// takes.
AssignStmt* AsyncTransform::SelfDecl(std::string_view name, const std::string& type, Expression* value,
                                     Arena& arena, ir::SymbolTable& symbols) {
  auto* a = Assign(arena, SelfRef(name, arena, symbols), value);
  a->TypeAnnotation = symbols.Intern(type);
  return a;
}

Block* AsyncTransform::ReturnBlock(std::int32_t n, Arena& arena) {
  return MakeBlock(arena, {Return(arena, n)});
}

// The first import that mentions asyncio decides the name. `import tevko.asyncio` gives "asyncio"
// (the text after the last dot). `import asyncio as aio` gives "aio". `from tevko import asyncio`
// gives its alias, or else "asyncio". The result is nullopt when no import matches.
std::optional<std::string> AsyncTransform::FindAsyncioAlias(const ProgramNode& module) {
  for (const ImportStmt* imp : module.Imports) {
    if (imp == nullptr) continue;
    if (imp->Module == "asyncio" || imp->Module == "tevko.asyncio") {
      if (!imp->ModuleAlias.empty()) return imp->ModuleAlias;
      auto dot = imp->Module.rfind('.');
      return dot == std::string::npos ? imp->Module : imp->Module.substr(dot + 1);
    }
    if ((imp->Module == "tevko" || imp->Module.empty()) &&
        std::find(imp->Names.begin(), imp->Names.end(), "asyncio") != imp->Names.end()) {
      if (const std::string* alias = imp->Aliases.find("asyncio"); alias && !alias->empty())
        return *alias;
      return std::string("asyncio");
    }
  }
  return std::nullopt;
}

ClassDef* AsyncTransform::TransformFunction(FunctionDef& function, const std::optional<std::string>& alias,
                                            Arena& arena, ir::SymbolTable& symbols) {
  std::vector<std::string> paramNames;
  for (const Param& p : function.Params) paramNames.push_back(std::string(p.Name.Text()));
  NameSet paramSet(paramNames.begin(), paramNames.end());

  // The Builder splits the body into States, each with an Id and its statements. It also records
  // timer fields and whether a value field is needed.
  Builder builder(arena, symbols, alias, std::string(function.Name.Text()));
  builder.Build(function.Body);

  std::vector<std::string> locals;
  TypeMap declaredTypes;
  // Gathers the names assigned in the body, plus the declared types of those that have one.
  CollectAssignedLocals(function.Body, paramSet, locals, declaredTypes);
  NameSet localSet(locals.begin(), locals.end());

  TouchMap touches;
  FirstReadMap firstIsRead;
  // For each local, this records the states that touch it and whether its first touch is a read.
  for (const State& state : builder.States)
    for (const Statement* s : state.Statements) TrackTouches(s, state.Id, localSet, touches, firstIsRead);

  NameSet outer;
  CollectOuterNames(function.Body, outer);
  NameSet promoted = paramSet;
  std::vector<std::string> promotedLocals;
  // A local becomes a field when it must outlive one poll call. That happens when it is touched in
  // more than one state, or first read before any write. An example is a local assigned in state 0
  // and read in state 1. Names that CollectOuterNames reports, and locals no state touches, stay
  // unpromoted. Parameters are always promoted.
  for (const auto& name : locals) {
    if (outer.count(name)) continue;
    auto it = touches.find(name);
    if (it == touches.end()) continue;
    if (it->second.size() > 1 || firstIsRead[name]) {
      promoted.insert(name);
      promotedLocals.push_back(name);
    }
  }

  Rewriter rewriter(arena, symbols, promoted, std::string(function.Name.Text()));
  // Each state's statements are replaced by the Rewriter's result, which is given the promoted
  // names.
  for (State& state : builder.States)
    for (Statement*& s : state.Statements) s = rewriter.RewriteStmt(s);

  auto* initBody = arena.Make<Block>();
  // `_state` is declared first, and it starts at state 0. Unannotated parameters and locals
  // without a declared type default to uint32. Locals, timers and `_value` start at 0, while
  // parameters take the argument's value.
  initBody->Statements.push_back(SelfDecl("_state", "uint16", Int(arena, 0), arena, symbols));
  for (const Param& p : function.Params)
    initBody->Statements.push_back(
        SelfDecl(p.Name, p.Type.empty() ? "uint32" : p.Type.Str(), Name(arena, symbols, p.Name), arena, symbols));
  for (const auto& name : promotedLocals) {
    auto it = declaredTypes.find(name);
    initBody->Statements.push_back(
        SelfDecl(name, it == declaredTypes.end() ? "uint32" : it->second, Int(arena, 0), arena, symbols));
  }
  for (const auto& timer : builder.TimerFields)
    initBody->Statements.push_back(SelfDecl(timer, "uint32", Int(arena, 0), arena, symbols));
  if (builder.HasValue)
    initBody->Statements.push_back(
        SelfDecl("_value", InferValueFieldType(builder, declaredTypes, function.Params), Int(arena, 0), arena, symbols));

  const ir::Symbol self = symbols.Intern("self");
  // `__init__` takes `self` (with an empty type) followed by the original parameters, so the class
  // is built with the function's arguments. It is marked inline.
  std::vector<Param> initParams{Param{self, ir::Symbol(), nullptr}};
  initParams.insert(initParams.end(), function.Params.begin(), function.Params.end());
  auto* init = arena.Make<FunctionDef>(symbols.Intern("__init__"), std::move(initParams), symbols.Intern("void"), initBody, true);

  auto* pollBody = arena.Make<Block>();
  // `poll` tests `self._state` against each state's Id in turn and runs the matching state's
  // statements. If control falls past every test, it returns PollFinished.
  for (State& state : builder.States) {
    auto* test = arena.Make<IfStmt>();
    test->Condition = arena.Make<BinaryExpr>(BinaryOp::Equal, SelfRef("_state", arena, symbols), Int(arena, state.Id));
    test->Then = MakeBlock(arena, state.Statements);
    pollBody->Statements.push_back(test);
  }
  pollBody->Statements.push_back(Return(arena, PollFinished));
  auto* poll = arena.Make<FunctionDef>(symbols.Intern("poll"), std::array{Param{self, ir::Symbol(), nullptr}}, symbols.Intern("uint8"),
                                       pollBody, false);

  auto* cls = arena.Make<ClassDef>();
  // The class takes the function's name, so `g(...)` now constructs it. That is the form
  // PollingLoop's `__gen<n> = g(...)` relies on.
  cls->Name = function.Name;
  cls->Body = MakeBlock(arena, {init, poll});
  cls->Line = function.Line;
  return cls;
}

void AsyncTransform::RewriteGenFors(StatementList& list, const NameSet& generators, int& counter,
                                    Arena& arena, ir::SymbolTable& symbols) {
  // The rewriter starts at depth 0 on each list.
  GeneratorLoopRewriter(generators, counter, arena, symbols).RewriteList(list, 0);
}

void AsyncTransform::TransformProgram(ProgramNode& module, Arena& arena, ir::SymbolTable* symbols) {
  std::vector<FunctionDef*> coroutines, generators;
  // An async function is a coroutine. A non-inline function containing a yield is a generator,
  // while an inline one is left as a function.
  for (FunctionDef* f : module.Functions) {
    if (f->IsAsync) coroutines.push_back(f);
    else if (!f->IsInline && ContainsYield(f->Body)) generators.push_back(f);
  }
  if (coroutines.empty() && generators.empty()) return;

  // Without the compilation's table, the names go where the parser put the
  // lowered functions' names.
  if (symbols == nullptr) {
    // Without a table, the first lowered function's own table is used, or else a fresh one in the
    // arena.
    const FunctionDef* named = coroutines.empty() ? generators.front() : coroutines.front();
    symbols = named->Name.Table() != nullptr ? named->Name.Table() : arena.Make<ir::SymbolTable>();
  }

  std::optional<std::string> alias;
  if (!coroutines.empty()) {
    alias = FindAsyncioAlias(module);
    // Only coroutines need the asyncio name; generators are lowered with no alias.
    if (!alias)
      Fail("this module uses `async def` but never imports asyncio. Add `import asyncio` (or `import "
           "tevko.asyncio as asyncio`) and await `asyncio.sleep(...)`.");
  }
  // The lowering's walks recurse through expressions: one nested too deeply
  // is refused first, where it stands, as the IR generator would refuse it.
  for (const std::vector<FunctionDef*>* functions : {&coroutines, &generators})
    for (const FunctionDef* f : *functions)
      ForEachNestedStatement(f->Body, NodeKindSet::Family(NodeFamily::Statement),
                             [](const Statement* s) { RefuseDeepExpressions(*s); });
  std::unordered_set<const FunctionDef*> lowered(coroutines.begin(), coroutines.end());
  lowered.insert(generators.begin(), generators.end());
  // The lowered functions leave Functions, and their classes are appended to the module's
  // statements.
  std::erase_if(module.Functions, [&](const FunctionDef* f) { return lowered.count(f) != 0; });
  for (FunctionDef* f : coroutines) module.Statements.push_back(TransformFunction(*f, alias, arena, *symbols));
  NameSet generatorNames;
  for (FunctionDef* f : generators) {
    module.Statements.push_back(TransformFunction(*f, std::nullopt, arena, *symbols));
    generatorNames.insert(std::string(f->Name.Text()));
  }
  // Loop rewriting is needed only when some generator was lowered.
  if (generatorNames.empty()) return;
  // A single counter serves every function and the module body, so the names it numbers never
  // repeat.
  int counter = 0;
  for (FunctionDef* f : module.Functions)
    if (f->Body) RewriteGenFors(f->Body->Statements, generatorNames, counter, arena, *symbols);
  // The module statements now include the new ClassDefs. ClassDef is not among the kinds the
  // rewriter enters, so their bodies are not walked.
  RewriteGenFors(module.Statements, generatorNames, counter, arena, *symbols);
}

} // namespace tevko::frontend

/*
 * Cuts a function body into the numbered states that the lowered class's `poll` runs. Build opens
 * the first state and feeds each statement to EmitStmt. Statements with no cut point are copied
 * into the current state; inside them, returns become finishes and break/continue become transfers
 * for the innermost loop being cut. A yield, an awaited sleep, or an if, while or for-range
 * holding an await or yield opens new states. One state moves to another by setting `_state` and
 * returning PollPending, so the next `poll` resumes there.
 */
#include "frontend/AsyncTransformBuilder.h"

#include <utility>

#include "common/NumberText.h"
#include "frontend/AsyncTransformSupport.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend {

using common::Arena;
using namespace async_support;

namespace {

// The statements of a body that may be a Block or a single statement.
StatementList StatementsOf(Statement* body) {
  // Copying the list lets callers append to it (EmitFor adds the increment) without changing the
  // syntax tree.
  if (body == nullptr) return {};
  if (auto* b = As<Block>(body)) return b->Statements;
  return {body};
}

// Where a `break` or `continue` still belongs to the loop being cut: these
// statements hold bodies but are no loops (nor scopes) of their own.
constexpr NodeKindSet kLoopExitBodies{NodeKind::Block, NodeKind::IfStmt, NodeKind::TryStmt,
                                      NodeKind::WithStmt, NodeKind::MatchStmt};

} // namespace

AsyncTransform::Builder::Builder(Arena& arena, ir::SymbolTable& symbols, std::optional<std::string> alias,
                                 std::string functionName)
    : Alias(std::move(alias)), FunctionName(std::move(functionName)), arena_(arena), symbols_(symbols) {}

void AsyncTransform::Builder::Fail(const std::string& message) const { async_support::Fail(message); }

// The new state is not selected: callers create targets ahead of time and call SwitchTo when they
// start filling one.
std::int32_t AsyncTransform::Builder::NewState() {
  State& s = States.emplace_back();
  s.Id = NextStateId++;
  return s.Id;
}

// An id out of range leaves Current unchanged.
void AsyncTransform::Builder::SwitchTo(std::int32_t id) {
  // States are numbered in creation order, so a number is its index.
  if (id >= 0 && static_cast<std::size_t>(id) < States.size()) Current = &States[static_cast<std::size_t>(id)];
}

// Current must already be chosen by SwitchTo; Build does this first.
void AsyncTransform::Builder::Append(Statement* stmt) { Current->Statements.push_back(stmt); }

// `_state = id; return PollPending`. Nothing after this block in a state runs, and the target runs
// only on the next poll.
Block* AsyncTransform::Builder::Transfer(std::int32_t id) {
  return MakeBlock(arena_, {Assign(arena_, SelfRef("_state", arena_, symbols_), Int(arena_, id)),
                            Return(arena_, PollPending)});
}

void AsyncTransform::Builder::Goto(std::int32_t id) {
  for (Statement* s : Transfer(id)->Statements) Append(s);
}

// HasValue is set only when a value is stored, so a generator or coroutine that never yields or
// returns a value reports none. `_state` becomes FinishedState, which no state matches.
Block* AsyncTransform::Builder::Finish(Expression* value) {
  StatementList out;
  if (value != nullptr) {
    HasValue = true;
    out.push_back(Assign(arena_, SelfRef("_value", arena_, symbols_), value));
  }
  out.push_back(Assign(arena_, SelfRef("_state", arena_, symbols_), Int(arena_, FinishedState)));
  out.push_back(Return(arena_, PollFinished));
  return MakeBlock(arena_, std::move(out));
}

// `var = var + step`, with the same step node used on both sides of every increment this builder
// makes for a loop.
Statement* AsyncTransform::Builder::Increment(const std::string& var, Expression* step) {
  return Assign(arena_, Name(arena_, symbols_, var),
                arena_.Make<BinaryExpr>(BinaryOp::Add, Name(arena_, symbols_, var), step));
}

// A call with no arguments, `alias.name()`. It is used only by EmitAwaitSleep, which runs only
// when Alias is set.
Expression* AsyncTransform::Builder::AioCall(const std::string& name) {
  auto* call = arena_.Make<CallExpr>();
  call->Callee = arena_.Make<MemberAccessExpr>(Name(arena_, symbols_, Alias.value_or("")), symbols_.Intern(name));
  return call;
}

// The trailing finish covers a body that ends without `return`: it finishes with no value.
void AsyncTransform::Builder::Build(Block* body) {
  SwitchTo(NewState());
  if (body != nullptr) EmitSeq(body->Statements);
  for (Statement* s : Finish(nullptr)->Statements) Append(s);
}

void AsyncTransform::Builder::EmitSeq(const StatementList& list) {
  for (Statement* s : list) EmitStmt(s);
}

// A copy of `stmt` whose child statements are fn of the originals (a Block
// body becomes a fresh Block); a statement without children is kept itself.
template <class Fn>
Statement* AsyncTransform::Builder::MapBodies(Statement* stmt, Fn&& fn) {
  bool hasBody = false;
  ForEachChildStatement(stmt, [&](Statement*) { hasBody = true; });
  // A statement with no child statements is shared rather than copied; it cannot hold a return,
  // break or continue to rewrite.
  if (!hasBody) return stmt;
  Statement* copy = CopyNode(arena_, stmt);
  MapChildStatements(copy, fn);
  return copy;
}

Statement* AsyncTransform::Builder::ReplaceReturns(Statement* stmt, int depth) {
  if (stmt == nullptr) return nullptr;
  CheckDepth(depth);
  if (auto* r = As<ReturnStmt>(stmt)) {
    // The finish keeps the return's line, so diagnostics on the generated code point at the source
    // `return`.
    Block* b = Finish(r->Value);
    b->Line = r->Line;
    return b;
  }
  // Nested `def` and `class` bodies keep their own returns.
  if (!kSameScopeBodies.Contains(stmt->Kind)) return stmt;
  return MapBodies(stmt, [&](Statement* s) { return ReplaceReturns(s, depth + 1); });
}

// Only the innermost loop's exits are mapped, because nested loops are not in kLoopExitBodies and
// are returned untouched.
Statement* AsyncTransform::Builder::ExitLoops(Statement* stmt, const Loop& loop, int depth) {
  if (stmt == nullptr) return nullptr;
  CheckDepth(depth);
  if (Is<BreakStmt>(stmt)) return Transfer(loop.Break);
  if (Is<ContinueStmt>(stmt)) {
    Block* b = Transfer(loop.Continue);
    // For a for-range loop, the increment normally sits at the end of the body, so a `continue`
    // that jumps straight to the loop state must step the variable itself first. Otherwise `for i
    // in range(3)` with a `continue` would test the same `i` forever.
    if (loop.Step != nullptr) b->Statements.insert(b->Statements.begin(), Increment(loop.StepVar, loop.Step));
    return b;
  }
  // Nested loops own their exits; nested definitions are other scopes.
  if (!kLoopExitBodies.Contains(stmt->Kind)) return stmt;
  return MapBodies(stmt, [&](Statement* s) { return ExitLoops(s, loop, depth + 1); });
}

Statement* AsyncTransform::Builder::RewriteLoopExits(Statement* stmt) {
  // Outside any loop being cut, break and continue belong to a loop copied whole and are left
  // alone.
  if (loopStack_.empty()) return stmt;
  return ExitLoops(stmt, loopStack_.back(), 0);
}

void AsyncTransform::Builder::EmitStmt(Statement* stmt) {
  if (stmt == nullptr) return;
  if (auto* r = As<ReturnStmt>(stmt)) {
    for (Statement* s : Finish(r->Value)->Statements) Append(s);
    return;
  }
  // A bare `yield` stores 0. Its next state is created after the current one, so the yield's
  // successor gets the next free id.
  if (auto* e = As<ExprStmt>(stmt); e && Is<YieldExpr>(e->Expr)) {
    HasValue = true;
    Expression* value = Cast<YieldExpr>(e->Expr)->Value;
    Append(Assign(arena_, SelfRef("_value", arena_, symbols_), value ? value : Int(arena_, 0), stmt->Line));
    std::int32_t next = NewState();
    Append(Assign(arena_, SelfRef("_state", arena_, symbols_), Int(arena_, next)));
    Append(Return(arena_, PollValueReady));
    SwitchTo(next);
    return;
  }
  // Statements with an await only in places the queries do not search also take this path and are
  // copied whole.
  if (!ContainsAwait(stmt) && !ContainsYield(stmt)) {
    Statement* s = ReplaceReturns(stmt, 0);
    Append(RewriteLoopExits(s));
    return;
  }
  switch (stmt->Kind) {
  case NodeKind::ExprStmt:
  case NodeKind::AssignStmt: {
    if (Alias) {
      if (Expression* length = TryGetAwaitSleep(stmt, *Alias, arena_)) {
        EmitAwaitSleep(length);
        return;
      }
    }
    Expression* awaited = Is<ExprStmt>(stmt) ? Cast<ExprStmt>(stmt)->Expr : Cast<AssignStmt>(stmt)->Value;
    // An await that is the whole expression but not a recognised sleep gets this message. An await
    // nested deeper, as in `x = 1 + await f()`, breaks out to the generic failure below.
    if (Is<AwaitExpr>(awaited))
      Fail("async def '" + FunctionName + "': only `await " + Alias.value_or("") +
           ".sleep(n)` / `sleep_ms(n)` can be awaited (awaiting another coroutine or future is not "
           "supported; call it as a plain function instead).");
    break;
  }
  case NodeKind::IfStmt: EmitIf(Cast<IfStmt>(stmt)); return;
  case NodeKind::WhileStmt: {
    auto* w = Cast<WhileStmt>(stmt);
    EmitWhile(w->Condition, StatementsOf(w->Body));
    return;
  }
  case NodeKind::ForStmt: EmitFor(Cast<ForStmt>(stmt)); return;
  default:
    break;
  }
  Fail("async def '" + FunctionName + "': `await` inside a " + std::string(NodeClassName(stmt->Kind)) +
       " is not supported (supported: if/elif/else, while, for-in-range).");
}

void AsyncTransform::Builder::EmitAwaitSleep(Expression* lengthMicros) {
  // Each sleep gets its own timer field, `_start0`, `_start1` and so on, recorded in TimerFields.
  // Sleeps in different states therefore never share a start time.
  std::string timer = "_start" + common::ToDecimal(SleepCounter++);
  TimerFields.push_back(timer);
  Append(Assign(arena_, SelfRef(timer, arena_, symbols_), AioCall("ticks")));
  std::int32_t wait = NewState();
  std::int32_t after = NewState();
  // The check runs only from the next poll. For `await aio.sleep(2)` the length is 2*1000000, and
  // the wait state returns PollPending while `ticks() - _start0 < 2000000`.
  Goto(wait);
  SwitchTo(wait);
  auto* check = arena_.Make<IfStmt>();
  auto* elapsed = arena_.Make<BinaryExpr>(BinaryOp::Sub, AioCall("ticks"), SelfRef(timer, arena_, symbols_));
  check->Condition = arena_.Make<BinaryExpr>(BinaryOp::Less, elapsed, lengthMicros);
  check->Then = ReturnBlock(PollPending, arena_);
  Append(check);
  Goto(after);
  SwitchTo(after);
}

void AsyncTransform::Builder::EmitIf(IfStmt* stmt) {
  // The join is created before the arms, so it has the lowest of these ids. Without an `else`, the
  // dispatch's `else` transfers straight to the join.
  std::int32_t join = NewState();
  std::vector<std::pair<Expression*, Statement*>> arms{{stmt->Condition, stmt->Then}};
  for (auto& e : stmt->Elifs) arms.emplace_back(e.Condition, e.Body);
  std::vector<std::int32_t> armStates;
  for (std::size_t i = 0; i < arms.size(); ++i) armStates.push_back(NewState());
  std::int32_t elseState = stmt->Else ? NewState() : join;

  auto* dispatch = arena_.Make<IfStmt>();
  dispatch->Line = stmt->Line;
  dispatch->Condition = arms[0].first;
  dispatch->Then = Transfer(armStates[0]);
  for (std::size_t i = 1; i < arms.size(); ++i)
    dispatch->Elifs.push_back(ElifBranch{arms[i].first, Transfer(armStates[i])});
  dispatch->Else = Transfer(elseState);
  // The dispatch always ends in a transfer, so nothing appended after it in this state is reached.
  Append(dispatch);

  for (std::size_t i = 0; i < arms.size(); ++i) {
    SwitchTo(armStates[i]);
    EmitSeq(StatementsOf(arms[i].second));
    Goto(join);
  }
  if (stmt->Else) {
    SwitchTo(elseState);
    EmitSeq(stmt->Else->Statements);
    Goto(join);
  }
  SwitchTo(join);
}

void AsyncTransform::Builder::EmitWhile(Expression* condition, const StatementList& body) {
  EmitLoop(condition, body, "", nullptr);
}

void AsyncTransform::Builder::EmitLoop(Expression* condition, const StatementList& body,
                                       const std::string& stepVar, Expression* step) {
  // Loop shape: head tests the condition and transfers to the body or falls to a transfer to the
  // exit. The body ends with a transfer back to head, so each iteration takes at least two polls.
  std::int32_t head = NewState();
  std::int32_t bodyState = NewState();
  std::int32_t exit = NewState();
  Goto(head);
  SwitchTo(head);
  auto* test = arena_.Make<IfStmt>();
  test->Condition = condition;
  test->Then = Transfer(bodyState);
  Append(test);
  Goto(exit);
  // The loop is on the stack only while its own body is emitted, so statements after the loop see
  // the enclosing loop again.
  loopStack_.push_back(Loop{head, exit, stepVar, step});
  SwitchTo(bodyState);
  EmitSeq(body);
  Goto(head);
  loopStack_.pop_back();
  SwitchTo(exit);
}

void AsyncTransform::Builder::EmitFor(ForStmt* stmt) {
  // Only `range` loops with a stop bound are accepted; an iterable or a missing stop fails.
  if (stmt->Iterable != nullptr || stmt->RangeStop == nullptr)
    Fail("async def '" + FunctionName +
         "': `await` inside a for-loop is only supported for `for i in range(...)`.");
  Expression* step = stmt->RangeStep;
  if (step == nullptr) {
    step = Int(arena_, 1);
  } else if (auto* lit = As<IntegerLiteral>(step); lit == nullptr || lit->Value == 0) {
    // A written negative step is a negation, not a literal; a literal stored
    // negative was written at 2^31 or more and is positive.
    Fail("async def '" + FunctionName + "': for-range with `await` needs a positive constant step.");
  }
  Expression* start = stmt->RangeStart ? stmt->RangeStart : Int(arena_, 0);
  Append(Assign(arena_, Name(arena_, symbols_, stmt->Var), start, stmt->Line));
  StatementList body = StatementsOf(stmt->Body);
  body.push_back(Increment(std::string(stmt->Var.Text()), step));
  auto* condition = arena_.Make<BinaryExpr>(BinaryOp::Less, Name(arena_, symbols_, stmt->Var), stmt->RangeStop);
  // For `range(2, 10, 3)`, i = 2, head tests i < 10, the body runs, then i = i + 3 and control
  // returns to head: i takes 2, 5 and 8.
  EmitLoop(condition, body, std::string(stmt->Var.Text()), step);
}

} // namespace tevko::frontend

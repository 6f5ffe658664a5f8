// Lowers coroutines (`async def`) and generators (functions that `yield`) to
// state-machine classes whose `poll` method runs one state per call, and
// rewrites `for` loops over generators into polling loops. Runs in place on a
// module's syntax tree before type inference and IR generation.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "ir/OrderedMap.h"

namespace tevko::frontend {

class AsyncTransform {
public:
  // Results of `poll`.
  static constexpr std::int32_t PollFinished = 0;
  static constexpr std::int32_t PollPending = 1;
  static constexpr std::int32_t PollValueReady = 2;
  // `_state` of a finished object; no state has this number.
  static constexpr std::int32_t FinishedState = 32767;

  using NameSet = std::unordered_set<std::string>;
  using TypeMap = std::unordered_map<std::string, std::string>;
  using TouchMap = std::unordered_map<std::string, std::set<std::int32_t>>;
  using FirstReadMap = std::unordered_map<std::string, bool>;

  struct State {
    StatementList Statements;
    std::int32_t Id = 0;
  };

  class Builder {
  public:
    Builder(common::Arena& arena, std::optional<std::string> alias, std::string functionName);

    void Build(Block* body);
    std::int32_t NewState();
    void SwitchTo(std::int32_t id);
    void Goto(std::int32_t id);
    void EmitSeq(const StatementList& list);
    void EmitStmt(Statement* stmt);
    void EmitAwaitSleep(Expression* lengthMicros);
    void EmitIf(IfStmt* stmt);
    void EmitWhile(Expression* condition, const StatementList& body);
    void EmitFor(ForStmt* stmt);
    Statement* RewriteLoopExits(Statement* stmt);
    Expression* AioCall(const std::string& name);

    std::optional<std::string> Alias;
    std::string FunctionName;
    std::deque<State> States;  // deque: Current stays valid as states are added
    std::vector<std::string> TimerFields;
    State* Current = nullptr;
    std::int32_t NextStateId = 0;
    std::int32_t SleepCounter = 0;
    bool HasValue = false;

  private:
    struct Loop {
      std::int32_t Continue = 0;
      std::int32_t Break = 0;
      // For a lowered `range` loop: the increment a `continue` must run before
      // going back to the head, else the loop would never advance.
      std::string StepVar;
      Expression* Step = nullptr;
    };
    void EmitLoop(Expression* condition, const StatementList& body, const std::string& stepVar,
                  Expression* step);
    Statement* ReplaceReturns(Statement* stmt, int depth);
    Statement* ExitLoops(Statement* stmt, const Loop& loop, int depth);
    void Append(Statement* stmt);
    Block* Transfer(std::int32_t id);
    Block* Finish(Expression* value);
    Statement* Increment(const std::string& var, Expression* step);
    [[noreturn]] void Fail(const std::string& message) const;

    common::Arena& arena_;
    std::vector<Loop> loopStack_;
  };

  class Rewriter {
  public:
    Rewriter(common::Arena& arena, NameSet promoted, std::string functionName = "");

    Statement* RewriteStmt(Statement* stmt);
    Expression* Rewrite(Expression* expr);

    NameSet Promoted;

  private:
    Statement* RewriteStmt(Statement* stmt, int depth);
    Expression* Rewrite(Expression* expr, int depth);
    StatementList RewriteList(const StatementList& list, int depth);
    Block* RewriteBlock(Block* block, int depth);
    // A rewriter for a nested scope in which `hidden` are the scope's own names.
    Rewriter Inner(const std::vector<std::string>& hidden) const;
    Statement* WithCopies(Statement* body, const std::vector<std::string>& names, int line);

    common::Arena& arena_;
    std::string functionName_;
  };

  static void TransformProgram(ProgramNode& module, common::Arena& arena);
  static ClassDef* TransformFunction(FunctionDef& function, const std::optional<std::string>& alias,
                                     common::Arena& arena);
  static void RewriteGenFors(StatementList& list, const NameSet& generators, int& counter,
                             common::Arena& arena);
  static std::optional<std::string> FindAsyncioAlias(const ProgramNode& module);
  static bool ContainsYield(const Statement* stmt);
  static bool ContainsAwait(const Statement* stmt);
  static bool ContainsAwait(const Expression* expr);
  // The sleep's length in microseconds when `stmt` awaits a sleep of the
  // asyncio library reached through `alias`; null otherwise.
  static Expression* TryGetAwaitSleep(Statement* stmt, const std::string& alias,
                                      common::Arena& arena);
  static void CollectAssignedLocals(const Statement* stmt, const NameSet& params,
                                    std::vector<std::string>& locals, TypeMap& declaredTypes);
  static void TrackTouches(const Statement* stmt, std::int32_t state, const NameSet& locals,
                           TouchMap& touches, FirstReadMap& firstIsRead);
  static std::string InferValueFieldType(const Builder& builder, const TypeMap& declaredTypes,
                                         const std::vector<Param>& params);
  static MemberAccessExpr* SelfRef(const std::string& name, common::Arena& arena);
  static AssignStmt* SelfDecl(const std::string& name, const std::string& type, Expression* value,
                              common::Arena& arena);
  static Block* ReturnBlock(std::int32_t n, common::Arena& arena);
};

} // namespace tevko::frontend

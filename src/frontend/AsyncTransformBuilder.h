// Cuts the body of a coroutine or generator into numbered states: it walks
// the body once and emits statements into states, ending each state with a
// transfer to the next one, so that each call of the lowered `poll` runs one
// state. Statements that neither wait nor yield are copied whole.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/AsyncTransform.h"

namespace tevko::frontend {

class AsyncTransform::Builder {
public:
  Builder(common::Arena& arena, ir::SymbolTable& symbols, std::optional<std::string> alias,
          std::string functionName);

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
  template <class Fn>
  Statement* MapBodies(Statement* stmt, Fn&& fn);
  void Append(Statement* stmt);
  Block* Transfer(std::int32_t id);
  Block* Finish(Expression* value);
  Statement* Increment(const std::string& var, Expression* step);
  [[noreturn]] void Fail(const std::string& message) const;

  common::Arena& arena_;
  ir::SymbolTable& symbols_;
  std::vector<Loop> loopStack_;
};

} // namespace tevko::frontend

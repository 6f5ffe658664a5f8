// Rewrites one module in place: every `if`/`match` decided at compile time is
// replaced by the statements of the branch it takes, and every import found
// in a statement list is moved (as a copy) into the module's import list.
#pragma once

#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "frontend/CompileTimeEvaluator.h"

namespace tevko::frontend {

class ConditionalCompilator {
public:
  // New nodes (import copies, captured-name assignments) go into the arena.
  ConditionalCompilator(CompileTimeEvaluator& evaluator, common::Arena& arena)
      : Evaluator(evaluator), arena_(arena) {}

  void Process(ProgramNode& module);

  // Returns whether the statement was consumed (it leaves its list).
  bool ProcessStatement(Statement* statement, ProgramNode& module, std::vector<Statement*>& output);
  void FlushBlock(Statement* branch, ProgramNode& module, std::vector<Statement*>& output);
  void ProcessBlock(Statement* statement, ProgramNode& module);

  ImportStmt* CloneImport(const ImportStmt& import);

  CompileTimeEvaluator& Evaluator;

private:
  void RewriteList(StatementList& statements, ProgramNode& module);
  Statement* BindCapture(ir::Symbol name, const CompileTimeEvaluator::Value& value);

  common::Arena& arena_;
  // The list being rewritten, reused list after list (a rewrite does not
  // nest: the lists within are rewritten once the outer one is done).
  std::vector<Statement*> kept_;
  int depth_ = 0;
};

} // namespace tevko::frontend

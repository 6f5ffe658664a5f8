#include "frontend/ConditionalCompilator.h"

#include <algorithm>
#include <utility>

#include "common/CompilerError.h"
#include "frontend/NodeChildren.h"

namespace tevko::frontend {

namespace {

// The parser never nests this deep; the limit only keeps a hand-built tree
// from exhausting the stack.
constexpr int kMaxNesting = 1000;

// Statements whose bodies are searched for compile-time decisions (besides a
// Block's own list); `try` and `with` bodies are left as they are.
constexpr NodeKindSet kDecidedBodies{NodeKind::FunctionDef, NodeKind::ClassDef, NodeKind::WhileStmt,
                                     NodeKind::ForStmt,     NodeKind::IfStmt,   NodeKind::MatchStmt};

class NestingGuard {
public:
  explicit NestingGuard(int& depth) : depth_(depth) {
    if (++depth_ > kMaxNesting) {
      --depth_;
      throw common::RecursionError("Statements are nested too deeply", 0, 0, 1);
    }
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

private:
  int& depth_;
};

} // namespace

void ConditionalCompilator::Process(ProgramNode& module) {
  RewriteList(module.Statements, module);
  // Index loops: nothing here appends to these lists, but the bodies may hold
  // anything, so take no iterators across the calls.
  for (std::size_t i = 0; i < module.Statements.size(); ++i)
    ProcessBlock(module.Statements[i], module);
  for (std::size_t i = 0; i < module.Functions.size(); ++i)
    ProcessBlock(module.Functions[i]->Body, module);
}

void ConditionalCompilator::RewriteList(StatementList& statements, ProgramNode& module) {
  // Most bodies hold nothing this pass rewrites: leave them without a copy.
  if (std::none_of(statements.begin(), statements.end(), [](const Statement* s) {
        return Is<ImportStmt>(s) || Is<IfStmt>(s) || Is<MatchStmt>(s);
      }))
    return;
  kept_.clear();
  bool changed = false;
  for (Statement* statement : statements) {
    if (ProcessStatement(statement, module, kept_)) changed = true;
    else kept_.push_back(statement);
  }
  // A list that lost nothing keeps its items where they are.
  if (changed) statements.Assign(arena_, kept_);
}

bool ConditionalCompilator::ProcessStatement(Statement* statement, ProgramNode& module,
                                             std::vector<Statement*>& output) {
  if (auto* import = As<ImportStmt>(statement)) {
    module.Imports.push_back(CloneImport(*import));
    return true;
  }

  if (auto* conditional = As<IfStmt>(statement)) {
    if (Evaluator.SurelyUndecidable(conditional->Condition)) return false;
    Statement* chosen = nullptr;
    try {
      chosen = Evaluator.ChooseBranch(*conditional);
    } catch (const EvaluationFailure&) {
      return false;
    }
    FlushBlock(chosen, module, output);
    return true;
  }

  if (auto* match = As<MatchStmt>(statement)) {
    if (Evaluator.SurelyUnresolvable(match->Subject)) return false;
    CompileTimeEvaluator::Value subject;
    const CaseBranch* chosen = nullptr;
    try {
      subject = Evaluator.ResolveValue(match->Subject);
      chosen = Evaluator.ChooseCase(*match, subject.Text);
    } catch (const EvaluationFailure&) {
      return false;
    }
    if (chosen != nullptr) {
      if (!chosen->CaptureName.empty()) output.push_back(BindCapture(chosen->CaptureName, subject));
      FlushBlock(chosen->Body, module, output);
    }
    return true;
  }

  return false;
}

void ConditionalCompilator::FlushBlock(Statement* branch, ProgramNode& module,
                                       std::vector<Statement*>& output) {
  auto* block = As<Block>(branch);
  if (block == nullptr) return;
  NestingGuard guard(depth_);
  // ProcessStatement hoists imports itself; anything it leaves joins the
  // output, so nested decided statements flatten into the outer list.
  for (Statement* statement : block->Statements)
    if (!ProcessStatement(statement, module, output)) output.push_back(statement);
}

void ConditionalCompilator::ProcessBlock(Statement* statement, ProgramNode& module) {
  if (statement == nullptr) return;
  NestingGuard guard(depth_);
  if (auto* block = As<Block>(statement)) {
    RewriteList(block->Statements, module);
    for (std::size_t i = 0; i < block->Statements.size(); ++i)
      ProcessBlock(block->Statements[i], module);
  } else if (kDecidedBodies.Contains(statement->Kind)) {
    ForEachChildStatement(statement, [&](Statement* body) { ProcessBlock(body, module); });
  }
}

ImportStmt* ConditionalCompilator::CloneImport(const ImportStmt& import) {
  auto* copy = arena_.Make<ImportStmt>(import.Module, import.Names, import.RelativeLevel);
  copy->Aliases = import.Aliases;
  copy->ModuleAlias = import.ModuleAlias;
  // Where it was written: a module it cannot load is reported there.
  copy->Line = import.Line;
  return copy;
}

// `case x:` and `case ... as x:` bind the subject's value: the chosen body is
// preceded by `x = <value>`, a string or an integer literal as the subject is.
Statement* ConditionalCompilator::BindCapture(ir::Symbol name,
                                              const CompileTimeEvaluator::Value& value) {
  auto* assign = arena_.Make<AssignStmt>();
  assign->Target = arena_.Make<VariableExpr>(name);
  if (value.IsInteger)
    assign->Value = arena_.Make<IntegerLiteral>(value.Number);
  else
    assign->Value = arena_.Make<StringLiteral>(value.Text);
  return assign;
}

} // namespace tevko::frontend

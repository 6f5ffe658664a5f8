/*
 * Previews, without changing the tree, which imports a module's top-level statements reach through
 * compile-time `if` and `match` branches. Extract evaluates against one device and one `__name__`,
 * then walks each top-level statement in order. ExtractFromStatement and ExtractFromBlock call
 * each other, descending only into the branches the evaluator picks, and collect pointers to the
 * import statements themselves in source order.
 */
#include "frontend/ConditionalImportExtractor.h"

#include "frontend/Ast.h"
#include "frontend/CompileTimeEvaluator.h"

namespace tevko::frontend {

namespace {
// The parser never nests this deep; deeper hand-built trees just yield nothing more.
constexpr int kMaxNesting = 1000;
} // namespace

std::vector<ImportStmt*> ConditionalImportExtractor::Extract(const ProgramNode& module,
                                                             const ir::DeviceConfig& device,
                                                             const std::string& moduleName) {
  // One evaluator serves the whole walk, so every condition sees the same device and `__name__`.
  CompileTimeEvaluator evaluator(device, moduleName);
  std::vector<ImportStmt*> imports;
  for (Statement* statement : module.Statements)
    ExtractFromStatement(statement, evaluator, imports, 0);
  return imports;
}

void ConditionalImportExtractor::ExtractFromStatement(Statement* statement,
                                                      const CompileTimeEvaluator& evaluator,
                                                      std::vector<ImportStmt*>& imports,
                                                      int depth) {
  // Each `if` or `match` level adds 2 to depth (one here, one in ExtractFromBlock). A statement
  // nested in 500 levels sits at depth 1000 and is still read; one in 501 levels sits at 1002 and
  // is skipped.
  if (depth > kMaxNesting) return;
  if (auto* import = As<ImportStmt>(statement)) {
    imports.push_back(import);
    return;
  }
  // An undecidable statement yields nothing: it stays run-time code, and its
  // imports are found after conditional compilation has hoisted them.
  if (auto* conditional = As<IfStmt>(statement)) {
    if (evaluator.SurelyUndecidable(conditional->Condition)) return;
    Statement* chosen = nullptr;
    try {
      chosen = evaluator.ChooseBranch(*conditional);
    } catch (const EvaluationFailure&) {
      // A condition the evaluator fails on is treated like an undecidable one and yields nothing.
      return;
    }
    ExtractFromBlock(chosen, evaluator, imports, depth + 1);
    return;
  }
  if (auto* match = As<MatchStmt>(statement)) {
    if (evaluator.SurelyUnresolvable(match->Subject)) return;
    const CaseBranch* chosen = nullptr;
    try {
      chosen = evaluator.ChooseCase(*match, evaluator.Resolve(match->Subject));
    } catch (const EvaluationFailure&) {
      return;
    }
    // With no chosen case nothing is extracted, and any statement kind other than import, `if` or
    // `match` yields nothing either.
    if (chosen != nullptr) ExtractFromBlock(chosen->Body, evaluator, imports, depth + 1);
  }
}

void ConditionalImportExtractor::ExtractFromBlock(Statement* statement,
                                                  const CompileTimeEvaluator& evaluator,
                                                  std::vector<ImportStmt*>& imports, int depth) {
  auto* block = As<Block>(statement);
  // A chosen branch that is not a Block contributes nothing.
  if (block == nullptr) return;
  for (Statement* inner : block->Statements)
    ExtractFromStatement(inner, evaluator, imports, depth + 1);
}

} // namespace tevko::frontend

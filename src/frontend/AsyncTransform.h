// Lowers coroutines (`async def`) and generators (functions that `yield`) to
// state-machine classes whose `poll` method runs one state per call, and
// rewrites `for` loops over generators into polling loops. Runs in place on a
// module's syntax tree before type inference and IR generation.
//
// The pass is spread over four files: this one (choosing the functions,
// assembling the class, the generator loops), AsyncTransformAnalysis.cpp (the
// queries and the analysis that decides which locals become fields),
// AsyncTransformBuilder (cutting a body into states) and
// AsyncTransformRewriter (turning names into fields).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"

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

  class Builder;   // AsyncTransformBuilder.h
  class Rewriter;  // AsyncTransformRewriter.h

  // The pass (AsyncTransform.cpp).
  // Names it makes are interned in `symbols`, the compilation's table; in
  // the table of the lowered functions' names when none is given.
  static void TransformProgram(ProgramNode& module, common::Arena& arena, ir::SymbolTable* symbols = nullptr);
  static ClassDef* TransformFunction(FunctionDef& function, const std::optional<std::string>& alias,
                                     common::Arena& arena, ir::SymbolTable& symbols);
  static void RewriteGenFors(StatementList& list, const NameSet& generators, int& counter,
                             common::Arena& arena, ir::SymbolTable& symbols);
  static std::optional<std::string> FindAsyncioAlias(const ProgramNode& module);

  // Queries and analysis (AsyncTransformAnalysis.cpp).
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
                                         const ParamList& params);
  // Names the body declares `global` or `nonlocal`: they name storage outside
  // the function and never become fields.
  static void CollectOuterNames(const Statement* stmt, NameSet& out);
  // The names a nested `def` binds itself (parameters and assigned locals);
  // uses of them inside it are not the lowered function's.
  static std::vector<std::string> OwnNamesOf(const FunctionDef& function);

  // Small builders.
  static MemberAccessExpr* SelfRef(std::string_view name, common::Arena& arena, ir::SymbolTable& symbols);
  static AssignStmt* SelfDecl(std::string_view name, const std::string& type, Expression* value,
                              common::Arena& arena, ir::SymbolTable& symbols);
  static Block* ReturnBlock(std::int32_t n, common::Arena& arena);
};

} // namespace tevko::frontend

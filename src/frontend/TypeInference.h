// Integer type inference: fills in missing integer parameter and return types
// of top-level functions from default values, call sites and returned values.
// Works in place on the syntax trees of all modules and never reports an error:
// where the evidence is missing or not integral the annotation stays empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/Ast.h"

namespace tevko::frontend {

class TypeInference {
public:
  // Name -> declared type text of one function body or module top level.
  using Scope = std::unordered_map<std::string, std::string>;
  // Function name -> return-type text.
  using ReturnTable = std::unordered_map<std::string_view, std::string>;
  // Candidate name -> index into the candidate list.
  using CandidateTable = std::unordered_map<std::string_view, std::size_t>;
  // One slot per parameter of each candidate (indexed like the candidate list).
  using ArgTypeTable = std::vector<std::vector<std::optional<std::string>>>;

  struct RankInfo {
    bool Signed = false;
    int Level = 0;  // 0, 1, 2 for 8, 16, 32 bits
  };

  // "uint8", "uint16", "uint32", "int8", "int16", "int32", "int".
  static const std::unordered_set<std::string>& KnownIntTypes();

  // Module trees registered under two names (or the main tree listed again)
  // are processed once.
  static void InferProgram(ProgramNode* main, const std::vector<ProgramNode*>& modules);

  static void CollectFromBody(const StatementList& body, const Scope& scope,
                              const std::vector<FunctionDef*>& candidates,
                              const CandidateTable& byName, const ReturnTable& returns,
                              ArgTypeTable& argTypes);
  static Scope ScopeTypes(const FunctionDef& function);
  static Scope ModuleScopeTypes(const ProgramNode& module);
  static std::optional<std::string> StaticTypeOf(const Expression* expr, const Scope& scope,
                                                 const ReturnTable& returns);
  // The type of a 32-bit literal value, read as signed.
  static std::string TypeOfIntValue(std::int32_t value);
  // The type of an integer literal node. A negative written literal is a
  // negation node, so a negative stored value can only come from a literal of
  // 2^31 or more and is read as unsigned.
  static std::string TypeOfLiteral(const IntegerLiteral& literal);
  static std::string Join(std::string_view a, std::string_view b);
  static RankInfo Rank(std::string_view type);
  static std::string Name(RankInfo rank);
  static std::optional<std::string> Normalize(std::string_view type);
  static std::vector<Expression*> CollectReturns(const StatementList& body);
  static void WalkStatements(const StatementList& list, std::vector<Statement*>& out);
  static void WalkStatement(Statement* stmt, std::vector<Statement*>& out);
  static void WalkExpressions(const StatementList& list, std::vector<Expression*>& out);
  static void WalkExpression(Expression* expr, std::vector<Expression*>& out);
};

} // namespace tevko::frontend

// Decides compile-time conditions against the device: `__CHIP__` (and its
// members arch, chip, name), `__FREQ__`, `F_CPU` and `__name__`. Every value is
// a text and comparisons are exact. Anything the evaluator cannot decide throws
// EvaluationFailure, which every caller catches and treats as run-time code.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ir/DeviceConfig.h"

namespace tevko::frontend {

struct CaseBranch;
struct Expression;
struct IfStmt;
struct MatchStmt;
struct Statement;

// Not a user error: the statement just stays run-time code.
class EvaluationFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class CompileTimeEvaluator {
public:
  // The text of a compile-time value, and whether it is a number (so that a
  // captured value can be bound as an integer or as a string literal).
  struct Value {
    std::string Text;
    bool IsInteger = false;
    std::int32_t Number = 0;  // the low 32 bits, when IsInteger
  };

  CompileTimeEvaluator(const ir::DeviceConfig& device, std::string moduleName)
      : Device(device), ModuleName(std::move(moduleName)) {}

  Value ResolveValue(const Expression* expression) const;
  std::string Resolve(const Expression* expression) const { return ResolveValue(expression).Text; }
  bool EvaluateCondition(const Expression* condition) const;

  // A null pattern (wildcard or bare capture) matches anything.
  static bool MatchesPattern(const Expression* pattern, std::string_view subject);
  // Appends the texts of the literal alternatives of an or-pattern.
  static void FlattenOrPattern(const Expression* pattern, std::vector<std::string>& texts);
  // Whether a pattern can be decided here: a wildcard, a capture, an integer
  // or string literal, or an or-pattern made only of those literals.
  static bool IsDecidablePattern(const Expression* pattern);

  // The case a `match` over this subject takes, or null when none does.
  // Cases are tried in order: a matching case is taken when it has no guard or
  // its guard holds, the guard seeing the case's captured name bound to the
  // subject. Throws EvaluationFailure when a pattern reached or a guard of a
  // matching case cannot be decided. An or-pattern one of whose literal
  // alternatives equals the subject matches even if others cannot be tested.
  const CaseBranch* ChooseCase(const MatchStmt& match, std::string_view subject) const;

  // The branch an `if` takes (its Then, an elif body or its Else), or null
  // when none is taken. Throws EvaluationFailure when a condition reached
  // cannot be decided.
  Statement* ChooseBranch(const IfStmt& statement) const;

  // Whether a value or an `if` condition surely cannot be decided here (a
  // run-time name, an operator the evaluator does not fold), judged from its
  // form alone. Callers skip such statements without the cost of a failed
  // evaluation: most conditions in a program are run-time ones.
  bool SurelyUnresolvable(const Expression* expression) const;
  bool SurelyUndecidable(const Expression* condition) const;

  const ir::DeviceConfig& Device;
  std::string ModuleName;

private:
  // A case's captured name while its guard is evaluated.
  struct Capture {
    std::string_view Name;
    std::string_view Text;
  };

  Value ResolveValue(const Expression* expression, const Capture* capture) const;
  // The value, or none where ResolveValue would refuse.
  std::optional<Value> TryResolveValue(const Expression* expression, const Capture* capture) const;
  bool Evaluate(const Expression* condition, int depth, const Capture* capture) const;
};

} // namespace tevko::frontend

/*
 * Decides compile-time `if` conditions and `match` cases by turning expressions into texts.
 * TryResolveValue is the one leaf resolver. ResolveValue wraps it with a throw, SurelyUnresolvable
 * turns it into a yes or no, and Evaluate reaches it through ResolveValue for `==`, `!=` and
 * `startswith`. Or-patterns are read only through ForEachAlternative, which FlattenOrPattern and
 * IsDecidablePattern share, so MatchesPattern and ChooseCase agree on which alternatives count.
 * Depth counters bound the recursion, and only right operands of left-deep chains add to them.
 */
#include "frontend/CompileTimeEvaluator.h"

#include <cstdint>
#include <optional>

#include "common/NumberText.h"
#include "frontend/Ast.h"

namespace tevko::frontend {

namespace {

// Conditions nest only as deep as the source does; this guards the recursion
// against pathological input without rejecting anything real.
constexpr int kMaxConditionDepth = 1000;

template <class T>
std::string DecimalText(T value) {
  return common::ToDecimal(value);
}

// Only a `|` at the top of the pattern counts; any other binary operator is a single alternative.
bool IsOrPattern(const Expression* pattern) {
  const auto* binary = As<BinaryExpr>(pattern);
  return binary != nullptr && binary->Op == BinaryOp::BitOr;
}

// The alternatives of an or-pattern in source order. `a | b | c` is left-deep,
// so the left spine is walked iteratively and only right operands recurse.
template <class Visit>
void ForEachAlternative(const Expression* pattern, Visit&& visit, int depth = 0) {
  // Past the limit the rest of the pattern is handed to visit as null. IsDecidablePattern then
  // calls it undecidable, and FlattenOrPattern adds nothing for it.
  if (depth > kMaxConditionDepth) {
    visit(nullptr);
    return;
  }
  std::vector<const Expression*> rights;
  const Expression* node = pattern;
  while (IsOrPattern(node)) {
    const auto* binary = Cast<BinaryExpr>(node);
    rights.push_back(binary->Right);
    node = binary->Left;
  }
  visit(node);
  // Rights were pushed outermost first, so reverse order restores source order: for `(a | b) | c`,
  // node ends at a, rights is [c, b], and the visits run a, b, c.
  for (auto it = rights.rbegin(); it != rights.rend(); ++it) {
    if (IsOrPattern(*it))
      ForEachAlternative(*it, visit, depth + 1);
    else
      visit(*it);
  }
}

} // namespace

CompileTimeEvaluator::Value CompileTimeEvaluator::ResolveValue(const Expression* expression) const {
  return ResolveValue(expression, nullptr);
}

CompileTimeEvaluator::Value CompileTimeEvaluator::ResolveValue(const Expression* expression,
                                                               const Capture* capture) const {
  std::optional<Value> value = TryResolveValue(expression, capture);
  if (!value) throw EvaluationFailure("Not a constant");
  return std::move(*value);
}

std::optional<CompileTimeEvaluator::Value> CompileTimeEvaluator::TryResolveValue(
    const Expression* expression, const Capture* capture) const {
  // A captured name yields a non-integer Value even when the subject was a number; conditions
  // compare only Text, so a guard `x == 5` still holds for the subject 5.
  if (const auto* variable = As<VariableExpr>(expression)) {
    const std::string name(variable->Name.Text());
    // The captured name shadows everything else, as the binding would.
    if (capture != nullptr && name == capture->Name) return Value{std::string(capture->Text), false};
    // Number keeps the low 32 bits of the frequency read as signed, while Text keeps the full
    // decimal value.
    if (name == "__CHIP__") return Value{Device.Chip, false};
    if (name == "__FREQ__" || name == "F_CPU")
      return Value{DecimalText(Device.Frequency), true,
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(Device.Frequency))};
    if (name == "__name__") return Value{ModuleName, false};
    return std::nullopt;
  }
  if (const auto* member = As<MemberAccessExpr>(expression)) {
    const auto* object = As<VariableExpr>(member->Object);
    // Only members of the bare name `__CHIP__` resolve; any other object, or a deeper chain, is
    // refused.
    if (object == nullptr || object->Name != "__CHIP__") return std::nullopt;
    if (member->Member == "arch") return Value{Device.Arch, false};
    if (member->Member == "chip" || member->Member == "name") return Value{Device.Chip, false};
    return std::nullopt;
  }
  if (const auto* text = As<StringLiteral>(expression)) return Value{text->Value, false};
  // An integer literal is its own decimal text with the number kept: 42 gives Text "42", IsInteger
  // true, Number 42.
  if (const auto* number = As<IntegerLiteral>(expression))
    return Value{DecimalText(number->Value), true, number->Value};
  return std::nullopt;
}

bool CompileTimeEvaluator::EvaluateCondition(const Expression* condition) const {
  return Evaluate(condition, 0, nullptr);
}

bool CompileTimeEvaluator::Evaluate(const Expression* condition, int depth,
                                    const Capture* capture) const {
  // Too deep a condition raises the same failure as an unsupported one, so callers keep it as
  // run-time code.
  if (depth > kMaxConditionDepth) throw EvaluationFailure("Unsupported condition");

  if (const auto* binary = As<BinaryExpr>(condition)) {
    switch (binary->Op) {
    case BinaryOp::Equal:
    case BinaryOp::NotEqual: {
      // Both sides must resolve or ResolveValue throws. The comparison is of texts, so `__FREQ__
      // == 16000000` holds when the device frequency's decimal text is "16000000".
      std::string left = ResolveValue(binary->Left, capture).Text;
      std::string right = ResolveValue(binary->Right, capture).Text;
      return (left == right) == (binary->Op == BinaryOp::Equal);
    }
    case BinaryOp::And:
    case BinaryOp::Or: {
      // Chains of `and`/`or` are left-deep: walk the left spine without
      // recursion, then fold bottom-up, short-circuiting like the source.
      std::vector<const BinaryExpr*> spine;
      const Expression* node = condition;
      while (const auto* link = As<BinaryExpr>(node)) {
        if (link->Op != BinaryOp::And && link->Op != BinaryOp::Or) break;
        spine.push_back(link);
        node = link->Left;
      }
      // For `a and b or c`, the spine is [or, and] and node is a. Value starts as a, then b is
      // evaluated only if a held, then c only if that result was false.
      bool value = Evaluate(node, depth + 1, capture);
      for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        if ((*it)->Op == BinaryOp::And) {
          if (value) value = Evaluate((*it)->Right, depth + 1, capture);
        } else if (!value) {
          value = Evaluate((*it)->Right, depth + 1, capture);
        }
      }
      return value;
    }
    default:
      break;
    }
  }

  if (const auto* call = As<CallExpr>(condition)) {
    const auto* callee = As<MemberAccessExpr>(call->Callee);
    if (callee != nullptr && callee->Member == "startswith" && call->Args.size() == 1) {
      const auto* prefix = As<StringLiteral>(call->Args[0]);
      if (prefix != nullptr) {
        std::string text = ResolveValue(callee->Object, capture).Text;
        // substr clamps to the text's length, so a text shorter than the prefix compares unequal:
        // "ab" against prefix "abc" gives false.
        return std::string_view(text).substr(0, prefix->Value.size()) == prefix->Value;
      }
    }
  }

  // Any other shape is unsupported, including a bare name or literal used as a truth value.
  throw EvaluationFailure("Unsupported condition");
}

bool CompileTimeEvaluator::MatchesPattern(const Expression* pattern, std::string_view subject) {
  if (pattern == nullptr) return true;
  // An integer pattern matches by its decimal text, so pattern 7 matches the subject text "7".
  if (const auto* number = As<IntegerLiteral>(pattern)) return DecimalText(number->Value) == subject;
  if (const auto* text = As<StringLiteral>(pattern)) return text->Value == subject;
  // Alternatives that are not string or integer literals are dropped by FlattenOrPattern, so only
  // a literal equal to the subject can make an or-pattern match.
  if (IsOrPattern(pattern)) {
    std::vector<std::string> texts;
    FlattenOrPattern(pattern, texts);
    for (const std::string& alternative : texts)
      if (alternative == subject) return true;
  }
  return false;
}

void CompileTimeEvaluator::FlattenOrPattern(const Expression* pattern,
                                            std::vector<std::string>& texts) {
  ForEachAlternative(pattern, [&](const Expression* alternative) {
    if (const auto* text = As<StringLiteral>(alternative))
      texts.push_back(text->Value);
    else if (const auto* number = As<IntegerLiteral>(alternative))
      texts.push_back(DecimalText(number->Value));
  });
}

bool CompileTimeEvaluator::IsDecidablePattern(const Expression* pattern) {
  if (pattern == nullptr) return true;
  bool decidable = true;
  ForEachAlternative(pattern, [&](const Expression* alternative) {
    if (!Is<StringLiteral>(alternative) && !Is<IntegerLiteral>(alternative)) decidable = false;
  });
  return decidable;
}

const CaseBranch* CompileTimeEvaluator::ChooseCase(const MatchStmt& match,
                                                   std::string_view subject) const {
  for (const CaseBranch& branch : match.Cases) {
    // An undecidable pattern that matched through a literal alternative never reaches this check.
    if (!MatchesPattern(branch.Pattern, subject)) {
      // A pattern we cannot test (a dotted name, a class pattern, a negative
      // number) might be the one that matches, so nothing after it is decided.
      if (!IsDecidablePattern(branch.Pattern)) throw EvaluationFailure("Not a constant");
      continue;
    }
    if (branch.Guard != nullptr) {
      const Capture capture{branch.CaptureName, subject};
      // A false guard moves on to the next case. A guard that cannot be decided throws from
      // Evaluate instead of being skipped.
      if (!Evaluate(branch.Guard, 0, branch.CaptureName.empty() ? nullptr : &capture)) continue;
    }
    return &branch;
  }
  // No case matched. This differs from an undecidable match, which throws instead.
  return nullptr;
}

bool CompileTimeEvaluator::SurelyUnresolvable(const Expression* expression) const {
  return !TryResolveValue(expression, nullptr).has_value();
}

// Mirrors Evaluate without a capture: only what it would certainly refuse
// counts, so a condition this passes may still fail there.
bool CompileTimeEvaluator::SurelyUndecidable(const Expression* condition) const {
  // Only the left spine of `and`/`or` is followed, since Evaluate always evaluates that operand;
  // right operands may be skipped by short-circuit, so they never make a condition surely
  // undecidable.
  for (int depth = 0; depth <= kMaxConditionDepth; ++depth) {
    if (const auto* binary = As<BinaryExpr>(condition)) {
      switch (binary->Op) {
        case BinaryOp::Equal:
        case BinaryOp::NotEqual:
          return SurelyUnresolvable(binary->Left) || SurelyUnresolvable(binary->Right);
        case BinaryOp::And:
        case BinaryOp::Or:
          // The leftmost operand is always evaluated.
          condition = binary->Left;
          continue;
        default: return true;
      }
    }
    if (const auto* call = As<CallExpr>(condition)) {
      const auto* callee = As<MemberAccessExpr>(call->Callee);
      if (callee != nullptr && callee->Member == "startswith" && call->Args.size() == 1 &&
          Is<StringLiteral>(call->Args[0]))
        return SurelyUnresolvable(callee->Object);
    }
    // A bare name, a literal or any other call reaches here; Evaluate would throw on each of them.
    return true;
  }
  // A spine longer than the limit counts as undecidable.
  return true;
}

Statement* CompileTimeEvaluator::ChooseBranch(const IfStmt& statement) const {
  // Conditions are tried in order and the first true one wins, so an undecidable elif after it is
  // never evaluated. When nothing holds and there is no else, the result is null.
  if (EvaluateCondition(statement.Condition)) return statement.Then;
  for (const ElifBranch& elif : statement.Elifs)
    if (EvaluateCondition(elif.Condition)) return elif.Body;
  return statement.Else;
}

} // namespace tevko::frontend

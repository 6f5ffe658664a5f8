/*
 * Checks how the compile-time evaluator turns the device configuration and the module name into
 * texts, and how it decides `if` conditions and `match` patterns without running anything.
 * `__CHIP__`, `__CHIP__.arch` and `__FREQ__`/`F_CPU` come from the `DeviceConfig`, and `__name__`
 * comes from the name given to the constructor. Each case parses its text as the condition of a
 * real `if` statement. Outcome then folds either the result or the `EvaluationFailure` into one
 * string, so each table of source/expected pairs runs in a single loop. The pattern test calls the
 * static pattern helpers directly.
 */
#include "frontend/CompileTimeEvaluator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/Ast.h"
#include "support/ParseHelpers.h"

namespace tevko::frontend {
namespace {

// The condition of `if <text>: pass`, so the parser shapes it exactly as in a program.
Expression* ParseCondition(const std::string& text, common::Arena& arena) {
  // The indented `pass` gives the `if` a body so the source parses, and the text goes in verbatim,
  // so any expression the parser accepts after `if` can be tested.
  std::string source = "if " + text + ":\n    pass\n";
  ProgramNode* program = tevko::testing::ParseSource(source, arena);
  // The returned node lives in the caller's arena, so it is usable only while that arena is alive.
  return Cast<IfStmt>(program->Statements.at(0))->Condition;
}

ir::DeviceConfig AvrDevice() {
  ir::DeviceConfig device;
  device.Chip = "atmega328p";
  device.Arch = "avr";
  // 4000000 is 0x3D0900, the hexadecimal form the condition table compares against.
  device.Frequency = 4000000;
  return device;
}

// "=<text>" for a resolved text, "!<message>" for a failure.
std::string Outcome(const CompileTimeEvaluator& evaluator, const std::string& text, bool condition) {
  // A fresh arena per call frees each parsed expression once its outcome is a string.
  common::Arena arena;
  Expression* expression = ParseCondition(text, arena);
  try {
    // In condition mode only true or false comes back, and a failure still lands in the catch
    // below.
    if (condition) return evaluator.EvaluateCondition(expression) ? "=true" : "=false";
    // Appending, not "=" + temporary: GCC 12 warns falsely (-Wrestrict) about that form.
    std::string resolved = "=";
    resolved += evaluator.Resolve(expression);
    return resolved;
  } catch (const EvaluationFailure& failure) {
    // The "!" prefix keeps failures apart from resolved texts, and the message is compared
    // verbatim, e.g. "Not a constant" or "Unsupported condition".
    return std::string("!") + failure.what();
  }
}

struct Case {
  const char* source;
  const char* expected;
};

TEST(CompileTimeEvaluatorTest, ResolvesCompileTimeNamesAndLiterals) {
  ir::DeviceConfig device = AvrDevice();
  // 5000000000 exceeds 2^32 (4294967296), so both name lookups must print all its digits.
  device.Frequency = 5000000000ull;  // above 32 bits: written in full
  CompileTimeEvaluator evaluator(device, "drivers.uart");
  // Names and members are case sensitive, and only `arch`, `chip` and `name` exist on `__CHIP__`.
  // The literal 4294967295 has all 32 bits set and resolves to -1, while `-1` is a unary
  // expression rather than a literal and is refused, as are floats, `True`, `None`, calls and
  // arithmetic.
  const Case cases[] = {
      {"__CHIP__", "=atmega328p"},
      {"__FREQ__", "=5000000000"},
      {"F_CPU", "=5000000000"},
      {"__name__", "=drivers.uart"},
      {"__CHIP__.arch", "=avr"},
      {"__CHIP__.chip", "=atmega328p"},
      {"__CHIP__.name", "=atmega328p"},
      {"__CHIP__.Arch", "!Not a constant"},
      {"__chip__", "!Not a constant"},
      {"board.arch", "!Not a constant"},
      {"__CHIP__.arch.x", "!Not a constant"},
      {"'text'", "=text"},
      {"0x10", "=16"},
      {"1_000", "=1000"},
      {"4294967295", "=-1"},
      {"-1", "!Not a constant"},
      {"1.5", "!Not a constant"},
      {"True", "!Not a constant"},
      {"None", "!Not a constant"},
      {"f()", "!Not a constant"},
      {"1 + 1", "!Not a constant"},
  };
  // The streamed source labels whichever case fails.
  for (const Case& c : cases) EXPECT_EQ(Outcome(evaluator, c.source, false), c.expected) << c.source;
}

// With a default device the texts are empty and the frequency is 0, so conditions on them still
// decide instead of failing.
TEST(CompileTimeEvaluatorTest, UnsetDeviceTextsAreEmpty) {
  ir::DeviceConfig device;
  CompileTimeEvaluator evaluator(device, "__main__");
  EXPECT_EQ(Outcome(evaluator, "__CHIP__.arch == ''", true), "=true");
  EXPECT_EQ(Outcome(evaluator, "__FREQ__ == 0", true), "=true");
}

TEST(CompileTimeEvaluatorTest, DecidesConditions) {
  ir::DeviceConfig device = AvrDevice();
  CompileTimeEvaluator evaluator(device, "__main__");
  // Only `==`, `!=`, `and`, `or` and `startswith` with one string literal are decided. Anything
  // else raises "Unsupported condition", and an unknown name raises "Not a constant". Precedence
  // follows the parser: `avr and 'x' or freq == 1` is (true and false) or false, which is false.
  const Case cases[] = {
      // Integers compare by their decimal text, however they are written.
      {"__FREQ__ == 4000000", "=true"},
      {"__FREQ__ == 4_000_000", "=true"},
      {"__FREQ__ == 0x3D0900", "=true"},
      {"F_CPU == '4000000'", "=true"},
      {"__FREQ__ == 8000000", "=false"},
      {"__CHIP__ == 'ATMEGA328P'", "=false"},
      {"__CHIP__.arch != 'avr'", "=false"},
      {"__CHIP__.arch != 'arm'", "=true"},
      // Short circuit: the undecidable side is never looked at.
      {"__CHIP__.arch == 'arm' and flag", "=false"},
      {"__CHIP__.arch == 'avr' or flag", "=true"},
      {"__CHIP__.arch == 'avr' and flag == 1", "!Not a constant"},
      {"__CHIP__.arch == 'arm' or flag == 1", "!Not a constant"},
      {"__CHIP__.arch == 'arm' or __CHIP__ == 'x' or __FREQ__ == 4000000", "=true"},
      {"__CHIP__.arch == 'avr' and __CHIP__ == 'x' or __FREQ__ == 1", "=false"},
      // A comparison chain reaches the evaluator split into `and`.
      {"'avr' == __CHIP__.arch == 'avr'", "=true"},
      {"'avr' == __CHIP__.arch == 'arm'", "=false"},
      {"__CHIP__.startswith('atmega')", "=true"},
      {"__CHIP__.arch.startswith('av')", "=true"},
      {"__CHIP__.startswith('')", "=true"},
      {"__CHIP__.startswith('pic')", "=false"},
      {"__CHIP__.startswith('atmega328p-extra')", "=false"},
      {"__CHIP__.startswith(prefix)", "!Unsupported condition"},
      {"__CHIP__.startswith('a', 'b')", "!Unsupported condition"},
      {"__CHIP__.endswith('p')", "!Unsupported condition"},
      {"__FREQ__ < 8000000", "!Unsupported condition"},
      {"__FREQ__ >= 1", "!Unsupported condition"},
      {"not __CHIP__ == 'x'", "!Unsupported condition"},
      {"__CHIP__ in 'atmega328p'", "!Unsupported condition"},
      {"True", "!Unsupported condition"},
      {"flag", "!Unsupported condition"},
      {"__CHIP__.foo == 'x'", "!Not a constant"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(evaluator, c.source, true), c.expected) << c.source;
}

// Ten thousand-odd operands: the chain holds 5001 comparisons joined by `and`, so the test passes
// only if evaluating it does not exhaust the stack.
TEST(CompileTimeEvaluatorTest, LongAndChainsDoNotRecursePerLink) {
  ir::DeviceConfig device = AvrDevice();
  CompileTimeEvaluator evaluator(device, "__main__");
  std::string chain = "__CHIP__.arch == 'avr'";
  for (int i = 0; i < 5000; ++i) chain += " and __CHIP__.arch == 'avr'";
  EXPECT_EQ(Outcome(evaluator, chain, true), "=true");
}

// FlattenOrPattern appends the text of each string or integer literal in a `|` pattern, nested or
// not, and skips other alternatives. IsDecidablePattern is true only when every alternative is
// such a literal.
TEST(CompileTimeEvaluatorTest, PatternsMatchAndFlatten) {
  common::Arena arena;
  struct PatternCase {
    const char* pattern;
    std::vector<std::string> alternatives;
    bool decidable;
  };
  // E.g. `'a' | Color.RED | 3` yields "a" and "3", but the dotted alternative makes the pattern
  // undecidable. `-1` and `1 & 2` yield nothing.
  const PatternCase cases[] = {
      {"'a' | Color.RED | 3", {"a", "3"}, false},
      {"'a' | ('b' | 0x10)", {"a", "b", "16"}, true},
      {"'avr'", {"avr"}, true},
      {"-1", {}, false},
      {"Color.RED", {}, false},
      {"1 & 2", {}, false},
  };
  for (const PatternCase& c : cases) {
    Expression* pattern = ParseCondition(c.pattern, arena);
    std::vector<std::string> texts;
    // `texts` is a new vector for each case, so it holds only that pattern's alternatives.
    CompileTimeEvaluator::FlattenOrPattern(pattern, texts);
    EXPECT_EQ(texts, c.alternatives) << c.pattern;
    EXPECT_EQ(CompileTimeEvaluator::IsDecidablePattern(pattern), c.decidable) << c.pattern;
  }

  // Integer patterns match by their decimal text, so 0x10 matches "16", but a subject is never
  // reparsed, so "0x10" does not match 16. Non-literal patterns never match.
  const struct {
    const char* pattern;
    const char* subject;
    bool matches;
  } matches[] = {
      {"'avr'", "avr", true},        {"'avr'", "AVR", false},  {"0x10", "16", true},
      {"16", "0x10", false},         {"'a' | 3", "3", true},   {"'a' | 3", "b", false},
      {"Color.RED", "Color.RED", false}, {"-1", "-1", false},
  };
  for (const auto& m : matches)
    EXPECT_EQ(CompileTimeEvaluator::MatchesPattern(ParseCondition(m.pattern, arena), m.subject),
              m.matches)
        << m.pattern << " against " << m.subject;
  // A null pattern matches any subject and counts as decidable.
  EXPECT_TRUE(CompileTimeEvaluator::MatchesPattern(nullptr, "anything"));
  EXPECT_TRUE(CompileTimeEvaluator::IsDecidablePattern(nullptr));
}

} // namespace
} // namespace tevko::frontend

/*
 * Tests that an assert whose condition is known while compiling is decided then, a failure
 * becoming a compile error carrying the message, and that a with statement needs a name as its
 * context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatementTestSupport.h"

using tevko::testing::BodyOf;
using tevko::testing::Joined;
using tevko::testing::RefusalOf;

namespace {

// Conditions of literals and module constants are evaluated by the compiler; a message that is not
// a constant string, as m, leaves only AssertionError; an assert that depends on a parameter is
// accepted.
TEST(WithAndAssertTest, AssertionsAreDecidedWhileCompiling) {
  const std::pair<const char*, const char*> cases[] = {
      {"def main():\n    assert 1 == 2, \"boom\"\n", "2: CompileError: AssertionError: boom"},
      {"def main():\n    m = 1\n    assert False, m\n", "3: CompileError: AssertionError"},
      {"FLAG = 1\n\ndef main():\n    assert FLAG == 0, \"flag set\"\n",
       "4: CompileError: AssertionError: flag set"},
      {"def main():\n    assert not (1 < 2 and 3 >= 3)\n", "2: CompileError: AssertionError"},
      {"def f(x: uint8):\n    assert 1 + 1 == 2\n    assert True or x\n", "accepted"},
      {"def f(x: uint8):\n    assert x > 0\n", "accepted"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

TEST(WithAndAssertTest, ARunTimeAssertionEmitsNothing) {
  // An assertion on a parameter emits no check: the body holds only the return.
  EXPECT_EQ(BodyOf("def f(x: uint8):\n    assert x > 0\n", "f"), (std::vector<std::string>{"ret(Value=none())"}));
}

TEST(WithAndAssertTest, TheContextMustBeAName) {
  // A call as the context is refused.
  EXPECT_EQ(RefusalOf("def main():\n    with open_lock():\n        pass\n"),
            "2: CompileError: with: the context must be a name bound to an object; assign it first (ctx = "
            "Lock()) and write 'with ctx:'");
}

} // namespace

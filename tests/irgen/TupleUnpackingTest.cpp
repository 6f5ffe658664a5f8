/*
 * Checks how tuple-unpacking assignments lower to IR copies: plain and swapped targets, starred
 * targets spread over numbered scalar locals, and results of @inline calls. It also checks the
 * refused forms, each with its line and message. Each test compiles a small program and looks for
 * a consecutive run of instruction texts or an exact error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatementTestSupport.h"

using tevko::testing::BodyOf;
using tevko::testing::HasRun;
using tevko::testing::Joined;
using tevko::testing::RefusalOf;

namespace {

TEST(TupleUnpackingTest, ASwapReadsBothValuesFirst) {
  const auto body = BodyOf("def f(a: uint8, b: uint8):\n    a, b = b, a\n", "f");
  // Both right-hand values are copied into __unpack temporaries before any target is written. If b
  // were copied straight into a first, b would then receive the new a instead of the old one.
  EXPECT_TRUE(HasRun(body, {"copy(Src=var(\"f.b\", UINT8), Dst=var(\"__unpack0\", UINT8))",
                            "copy(Src=var(\"f.a\", UINT8), Dst=var(\"__unpack1\", UINT8))",
                            "copy(Src=var(\"__unpack0\", UINT8), Dst=var(\"f.a\", UINT8))",
                            "copy(Src=var(\"__unpack1\", UINT8), Dst=var(\"f.b\", UINT8))"}))
      << Joined(body);
}

TEST(TupleUnpackingTest, TheStarredNameIsAnArrayOfScalars) {
  const auto body = BodyOf("def main():\n    first, *rest = 1, 2, 3\n    check(first)\n", "main");
  // The starred name becomes rest__0 and rest__1, one scalar per element. first is a new local
  // given a constant, so it is INT32, while the starred elements take UINT8, which holds both 2
  // and 3.
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(1), Dst=var(\"main.first\", INT32))",
                            "copy(Src=const(2), Dst=var(\"main.rest__0\", UINT8))",
                            "copy(Src=const(3), Dst=var(\"main.rest__1\", UINT8))"}))
      << Joined(body);
}

// Every target keeps its declared type or takes its value's, as an
// assignment gives it (a constant makes a 32-bit local); the starred
// elements take the type that holds all of them.
TEST(TupleUnpackingTest, StarredTargetsKeepTheirTypes) {
  const auto wide = BodyOf("def main():\n    first, *rest = 1000, 2\n    check(first)\n", "main");
  EXPECT_TRUE(HasRun(wide, {"copy(Src=const(1000), Dst=var(\"main.first\", INT32))"})) << Joined(wide);
  const auto promoted = BodyOf("def main():\n    a, *r = 1, 300, 2\n    check(a)\n", "main");
  // 300 does not fit UINT8, so both starred elements take UINT16, including the 2.
  EXPECT_TRUE(HasRun(promoted, {"copy(Src=const(300), Dst=var(\"main.r__0\", UINT16))",
                                "copy(Src=const(2), Dst=var(\"main.r__1\", UINT16))"}))
      << Joined(promoted);
  const auto declared = BodyOf("def main():\n    x: int16 = 0\n    x, *r = -5, 1\n    check(x)\n", "main");
  // x was declared int16 earlier, so -5 is stored into that INT16 rather than into a new 32-bit
  // local.
  EXPECT_TRUE(HasRun(declared, {"copy(Src=const(-5), Dst=var(\"main.x\", INT16))"})) << Joined(declared);
}

TEST(TupleUnpackingTest, InlineResultsAreCopiedIntoTheTargets) {
  const auto body = BodyOf(
      "@inline\ndef two(n: uint8):\n    return n + 1, n + 2\n\n"
      "def f(n: uint8) -> uint8:\n    x, y = two(n)\n    return x + y\n",
      "f");
  bool copiedX = false, copiedY = false;
  for (const std::string& s : body) {
    // The check only requires that some copy from an inlined result temporary (".iret_") reaches
    // each of x and y. It does not check their order or which result goes to which target.
    copiedX |= s.find(".iret_") != std::string::npos && s.find("Dst=var(\"f.x\"") != std::string::npos;
    copiedY |= s.find(".iret_") != std::string::npos && s.find("Dst=var(\"f.y\"") != std::string::npos;
  }
  EXPECT_TRUE(copiedX && copiedY) << Joined(body);
}

TEST(TupleUnpackingTest, Refusals) {
  // The cases are three targets for two values, a star with three fixed targets for two values, an
  // ordinary function call, a star with an inline multi-return, and a non-tuple right side. Line
  // numbers count from 1 within each source.
  const std::pair<const char*, const char*> cases[] = {
      {"def main():\n    a, b, c = 1, 2\n", "2: CompileError: Tuple size mismatch"},
      {"def main():\n    a, *r, b, c = 1, 2\n", "2: CompileError: Not enough values to unpack"},
      {"def g() -> uint8:\n    return 1\n\ndef main():\n    x, y = g()\n",
       "5: CompileError: 'g' gives no 2 values to unpack: only an @inline function returns several values; mark "
       "it @inline if it returns a tuple"},
      {"@inline\ndef two():\n    return 1, 2\n\ndef main():\n    x, *y = two()\n",
       "6: CompileError: Starred expressions not supported with inline multi-return."},
      {"def main():\n    x, y = 5\n",
       "2: CompileError: Tuple unpacking RHS must be a tuple literal or an inline function call returning a "
       "tuple."},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace

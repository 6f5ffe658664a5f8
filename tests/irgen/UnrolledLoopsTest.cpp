/*
 * Checks how for-in loops over constant iterables are unrolled while compiling. BodyOf lowers one
 * function and gives its instructions as text lines, which the tests search for labels, calls and
 * copies. RefusalOf compiles a whole program and gives the error it reports, prefixed by the
 * source line. Unrolling copies the body once per element, so no label or jump is emitted. An
 * iterable not known while compiling, a zero step, or too many iterations is refused with a
 * specific message.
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

// The string "ab" has two characters, so the body is copied twice; each copy passes its
// character's code as a constant, 97 for 'a' and 98 for 'b'.
TEST(UnrolledLoopsTest, AShortStringUnrollsWithoutLabels) {
  const auto body = BodyOf("def f():\n    for c in \"ab\":\n        put(c)\n", "f");
  std::vector<std::string> calls;
  for (const std::string& s : body) {
    // Any label in the body would mean a loop left for run time instead of being unrolled.
    EXPECT_EQ(s.find("label("), std::string::npos) << Joined(body);
    if (s.find("call(") != std::string::npos) calls.push_back(s);
  }
  // One call per character, in string order.
  ASSERT_EQ(calls.size(), 2u) << Joined(body);
  EXPECT_NE(calls[0].find("const(97)"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find("const(98)"), std::string::npos) << calls[1];
}

// Element variables are copied (their values are not kept as compile-time
// facts); an array in memory is loaded element by element.
TEST(UnrolledLoopsTest, ArraysAreReadElementByElement) {
  // With only the loop reading it, the array stays as separate element variables such as f.a__0,
  // and the first copy of the body copies that element into v.
  const auto scalars = BodyOf(
      "def f():\n    a: uint8[3] = [4, 5, 6]\n    for v in a:\n        put(v)\n", "f");
  EXPECT_TRUE(HasRun(scalars, {"copy(Src=var(\"f.a__0\", UINT8), Dst=var(\"f.v\", UINT8))"})) << Joined(scalars);
  // The run-time store a[i] = 1 puts f.a in memory, so the first iteration loads element 0 through
  // ald into a temporary before copying it to v.
  const auto memory = BodyOf(
      "def f(i: uint8):\n    a: uint8[3] = [4, 5, 6]\n    a[i] = 1\n    for v in a:\n        put(v)\n", "f");
  EXPECT_TRUE(HasRun(memory, {"ald(ArrayName=\"f.a\", Index=const(0), Dst=tmp(\"tmp_0\", UINT8), ElemType=UINT8, "
                              "Count=3)",
                              "copy(Src=tmp(\"tmp_0\", UINT8), Dst=var(\"f.v\", UINT8))"}))
      << Joined(memory);
}

TEST(UnrolledLoopsTest, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"A = 1\n\ndef main():\n    for x in [A, 2]:\n        pass\n",
       "4: CompileError: for-in list/tuple iterable elements must be compile-time integer constants."},
      {"def main():\n    for x in reversed((1, 2)):\n        pass\n",
       "2: CompileError: reversed() argument must be a constant list literal or a constant array."},
      {"def main():\n    for i, v in enumerate(range(5, 0, 0)):\n        pass\n",
       "2: CompileError: for-in range() step cannot be zero."},
      {"def main():\n    for x in (range()):\n        pass\n",
       "2: CompileError: for-in range() requires at least one argument."},
      {"def f(n: uint8):\n    for x in (range(n)):\n        pass\n",
       "2: CompileError: for-in range() argument must be a compile-time constant."},
      {"def f(n: uint8):\n    for x in (range(n, 4)):\n        pass\n",
       "2: CompileError: for-in range() arguments must be compile-time constants."},
      {"def f(n: uint8):\n    for x in (range(0, 4, n)):\n        pass\n",
       "2: CompileError: for-in range() step must be a compile-time constant."},
      {"def main():\n    for x in (range(0, 4, 0)):\n        pass\n", "2: CompileError: for-in range() step cannot be zero."},
      {"def f(n: uint8):\n    for i, v in enumerate([1, n]):\n        pass\n",
       "2: CompileError: enumerate() list/tuple elements must be compile-time integer constants."},
      {"def f(n: uint8):\n    for i, v in enumerate(range(n)):\n        pass\n",
       "2: CompileError: enumerate(range()) argument must be compile-time constant."},
      {"def f(n: uint8):\n    for i, v in enumerate(range(n, 3)):\n        pass\n",
       "2: CompileError: enumerate(range()) arguments must be compile-time constants."},
      {"def f(n: uint8):\n    for i, v in enumerate(range(0, 3, n)):\n        pass\n",
       "2: CompileError: enumerate(range()) step must be compile-time constant."},
      {"def f(n: uint8):\n    for i, v in enumerate(n):\n        pass\n",
       "2: CompileError: enumerate() argument must be a constant list literal, range(N), or a fixed-size array."},
      {"def f(n: uint8):\n    for a, b in zip([1, n], [2, 3]):\n        pass\n",
       "2: CompileError: zip() list elements must be compile-time integer constants."},
      {"def f(n: uint8):\n    a: uint8[2] = [1, n]\n    for x, y in zip(a, [2, 3]):\n        pass\n",
       "3: CompileError: zip() array elements must be compile-time integer constants."},
      {"def f(n: uint8):\n    for a, b in zip(n, [2, 3]):\n        pass\n",
       "2: CompileError: zip() arguments must be constant list literals or constant arrays."},
      {"def f(n: uint8):\n    for x in reversed([1, n]):\n        pass\n",
       "2: CompileError: reversed() list elements must be compile-time integer constants."},
      {"def main():\n    a: uint8[4] = [1, 2, 3, 4]\n    for x in a[::0]:\n        pass\n",
       "3: CompileError: for-in slice step cannot be zero."},
      {"@inline\ndef g(xs: list):\n    for x in xs:\n        pass\n\ndef f(n: uint8):\n    g([1, n])\n",
       "7: CompileError: for-in list iterable elements must be compile-time integer constants."},
      {"def main():\n    for i in (range(100000)):\n        pass\n",
       "2: CompileError: for-in loop would be unrolled 100000 times, more than the limit of 4096; use a range() "
       "header for a loop at run time"},
  };
  // A range() bound, list element or zip, enumerate or reversed argument that depends on a
  // parameter is refused, and range(100000) inside parentheses exceeds the unroll limit of 4096,
  // the message pointing to a plain range() header for a loop at run time.
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace

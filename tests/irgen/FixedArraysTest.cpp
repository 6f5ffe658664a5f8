/*
 * Checks fixed-size array declarations. Without run-time indexing, an array becomes one variable
 * per element, named name__index. Each is set from the initialiser list, repeated when multiplied
 * and padded with zeros. An array indexed at run time is instead filled with array stores. Sizes
 * and values that cannot be used are refused with messages that carry the source line.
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

// For example, Copies("main.buf", {1, 2, 0, 0}, "UINT8") gives four copies of 1, 2, 0 and 0 into
// main.buf__0 through main.buf__3.
std::vector<std::string> Copies(const char* dst, const std::vector<int>& values, const char* type) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < values.size(); ++i)
    out.push_back("copy(Src=const(" + std::to_string(values[i]) + "), Dst=var(\"" + dst + "__" + std::to_string(i) +
                  "\", " + type + "))");
  return out;
}

// Two values for four slots leave the last two at zero, and [1, 2] * 3 repeats to fill six. SIZE
// is a module constant that gives the size, and with no initialiser every element is zero.
TEST(FixedArraysTest, ElementVariablesTakeTheInitialiserAndZeros) {
  EXPECT_TRUE(HasRun(BodyOf("def main():\n    buf: uint8[4] = [1, 2]\n", "main"),
                     Copies("main.buf", {1, 2, 0, 0}, "UINT8")));
  EXPECT_TRUE(HasRun(BodyOf("def main():\n    t: uint16[6] = [1, 2] * 3\n", "main"),
                     Copies("main.t", {1, 2, 1, 2, 1, 2}, "UINT16")));
  EXPECT_TRUE(HasRun(BodyOf("SIZE = 3\n\ndef f():\n    buf: uint8[SIZE]\n", "f"), Copies("f.buf", {0, 0, 0}, "UINT8")));
}

TEST(FixedArraysTest, RunTimeElementsAreLoweredOnce) {
  // Each element is copied straight from its parameter, with no temporary, and the repeated copy
  // reads f.a again for buf__2.
  const auto body = BodyOf("def f(a: uint8, b: uint8):\n    buf: uint8[4] = [a, b] * 2\n", "f");
  EXPECT_TRUE(HasRun(body, {"copy(Src=var(\"f.a\", UINT8), Dst=var(\"f.buf__0\", UINT8))",
                            "copy(Src=var(\"f.b\", UINT8), Dst=var(\"f.buf__1\", UINT8))",
                            "copy(Src=var(\"f.a\", UINT8), Dst=var(\"f.buf__2\", UINT8))"}))
      << Joined(body);
}

TEST(FixedArraysTest, AnArrayInMemoryIsFilledWithStores) {
  // Indexing with i, a run-time value, puts buf in memory. Both slots are then written by stores
  // carrying the element count 2: the listed 7 at index 0, and zero padding at index 1.
  const auto body = BodyOf("def f(i: uint8):\n    buf: uint8[2] = [7]\n    buf[i] = 0\n", "f");
  EXPECT_TRUE(HasRun(body, {"ast(ArrayName=\"f.buf\", Index=const(0), Src=const(7), ElemType=UINT8, Count=2)",
                            "ast(ArrayName=\"f.buf\", Index=const(1), Src=const(0), ElemType=UINT8, Count=2)"}))
      << Joined(body);
}

// Each refusal begins with the source line and the error kind. The limit checked here is 65536
// elements, and values are checked against the element type's range.
TEST(FixedArraysTest, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"def main():\n    buf: uint8[3] = [1, 2, 3, 4]\n",
       "2: CompileError: array 'buf' holds 3 elements but its initialiser lists 4 values"},
      {"def main():\n    buf: uint8[3] = [300]\n",
       "2: ValueError: array 'buf': the value 300 at index 0 is out of range for uint8 (valid range 0..255)"},
      {"def main():\n    x: uint8[3] = [] * 3\n", "2: CompileError: cannot fill array 'x' from an empty list"},
      {"def main():\n    buf: uint8[n]\n", "2: CompileError: Array size 'n' is not a compile-time constant"},
      {"def main():\n    buf: uint8[100000000]\n",
       "2: CompileError: array 'buf' has 100000000 elements, more than the limit of 65536"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace

/*
 * Tests the scan that decides which arrays must live in memory: those indexed at run time, sliced,
 * or handed to code that indexes them, as opposed to arrays reached by constant subscripts only.
 * ArraysInMemory parses a program, registers its module constants and functions, and scans main's
 * body under the "main." prefix; the names the generator records are compared with each case's
 * list. Further tests cover arrays passed as pointers under two pointer sizes, typed list
 * declarations, the cost of deep inline chains, fixed array parameter types, and the check for
 * break or continue in a loop body.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ir/DataType.h"
#include "irgen/Generator.h"
#include "support/ParseHelpers.h"

using namespace tevko::frontend;
using tevko::common::Arena;
using tevko::ir::DataType;
using tevko::ir::DataTypeExtensions;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;

namespace {

// Scans the declarations of a main program, then the body of its `main` as
// the function lowering does, and gives the arrays kept in memory.
std::vector<std::string> ArraysInMemory(std::string_view source, Generator* out = nullptr) {
  // The arena owns the parse tree, which lives only until this call returns.
  Arena arena;
  ProgramLowering program;
  Generator local(program);
  // A caller's generator lets the test read its state after the scan; otherwise a local one is
  // used and dropped.
  Generator& gen = out != nullptr ? *out : local;
  ProgramNode* tree = tevko::testing::ParseSource(source, arena);
  // Globals are scanned first so module constants such as SIZE can size an array.
  gen.Program.ScanGlobals(*tree, nullptr);
  // Function definitions are registered so calls to inline functions from main can be followed
  // into their bodies.
  gen.Program.ScanFunctions(*tree, nullptr);
  for (FunctionDef* def : tree->Functions) {
    if (def->Name != "main") continue;
    // The generator is set to lower main before main's body is scanned.
    gen.LowerAs("main");
    // The prefix makes the recorded names main.buf and so on.
    gen.ScanForVariableIndexedArrays(def->Body->Statements, "main.");
  }
  // Copied into a vector in the container's own order.
  return {gen.Facts().VarIndexedArrays.begin(), gen.Facts().VarIndexedArrays.end()};
}

using Names = std::vector<std::string>;

struct ScanCase {
  const char* what;
  const char* source;
  Names expected;
};

TEST(VariableIndexedArraysTest, ArraysSubscriptedAtRunTimeLiveInMemory) {
  // A slice or a negative constant subscript counts like a run-time index; an array declared in
  // the body of range(3) stays out of memory while one in the body of range(n) does not;
  // declarations nested in try, with, if and while are found; a subscripted name never declared as
  // an array is ignored.
  const ScanCase cases[] = {
      {"a run-time subscript", "def main():\n    buf: uint8[8] = [0]\n    i = 2\n    buf[i] = 0\n", {"main.buf"}},
      {"constant subscripts only", "def main():\n    buf: uint8[8] = [0]\n    buf[3] = 0\n    x = buf[1]\n", {}},
      {"a slice", "def main():\n    buf: uint8[8] = [0]\n    x = buf[1:3]\n", {"main.buf"}},
      {"a negative constant", "def main():\n    a: uint8[5] = [0]\n    a[-1] = 9\n", {"main.a"}},
      {"a subscript in a for body",
       "def main():\n    buf: uint8[8] = [0]\n    for i in range(3):\n        buf[i] = 1\n", {"main.buf"}},
      {"declared in a for body",
       "def main():\n    for i in range(3):\n        tmp: uint8[4] = [0]\n        tmp[i] = 1\n", {}},
      {"declared in the body of a loop with run-time bounds",
       "def main():\n    for i in range(n):\n        tmp: uint8[4] = [0]\n        tmp[i] = 1\n", {"main.tmp"}},
      {"declared under try and with, read in an f-string and a conditional",
       "def main():\n    try:\n        a: uint8[2] = [0]\n    except ValueError:\n        pass\n"
       "    with lock:\n        b: uint8[2] = [0]\n    print(f\"{a[x]}\", b[y] if y else 0)\n",
       {"main.a", "main.b"}},
      {"declared under if and while",
       "def main():\n    if x:\n        a: uint8[2] = [0]\n    while y:\n        b: uint8[2] = [0]\n"
       "    a[x] = 1\n    b[y] = 1\n",
       {"main.a", "main.b"}},
      {"a bytearray declaration",
       "def main():\n    buf: bytearray = bytearray(4)\n    buf[k] = 1\n", {"main.buf"}},
      {"a subscript in a condition and a return",
       "def f() -> uint8:\n    return 0\n\ndef main():\n    a: uint8[4] = [0]\n    if a[f()]:\n        pass\n", {"main.a"}},
      {"a name that is no array", "def main():\n    x = 3\n    x[i] = 1\n", {}},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(ArraysInMemory(c.source), c.expected) << c.what;
}

// Sizes written as a module constant or a product of constants declare arrays; a size naming an
// unknown n does not, so buf[i] records nothing.
TEST(VariableIndexedArraysTest, ArraysSizedByNamesAreArraysToo) {
  // A module constant, and a product of constants.
  EXPECT_EQ(ArraysInMemory("SIZE = 8\n\ndef main():\n    buf: uint8[SIZE] = [0]\n    buf[i] = 1\n"),
            (Names{"main.buf"}));
  EXPECT_EQ(ArraysInMemory("N = 2\n\ndef main():\n    buf: uint8[N*4] = [0]\n    buf[i] = 1\n"), (Names{"main.buf"}));
  // A name that is no constant declares no array.
  EXPECT_EQ(ArraysInMemory("def main():\n    buf: uint8[n] = [0]\n    buf[i] = 1\n"), (Names{}));
}

// A bytearray parameter always counts, a plain parameter only when the callee or a callee of it
// indexes it at run time; a cycle of inline calls stops with nothing found; self is skipped when
// matching a method's parameters to the call's arguments.
TEST(VariableIndexedArraysTest, ArraysHandedToInlineFunctions) {
  const ScanCase cases[] = {
      {"a bytearray parameter counts even with constant subscripts",
       "@inline\ndef g(b: bytearray):\n    b[0] = 1\n\ndef main():\n    buf: uint8[4] = [0]\n    g(buf)\n",
       {"main.buf"}},
      {"a parameter subscripted at run time",
       "@inline\ndef g(a, i: uint8):\n    a[i] = 1\n\ndef main():\n    buf: uint8[4] = [0]\n    g(buf, 2)\n",
       {"main.buf"}},
      {"a parameter subscripted with constants only",
       "@inline\ndef g(a):\n    a[1] = 1\n\ndef main():\n    buf: uint8[4] = [0]\n    g(buf)\n", {}},
      {"through a second inline function",
       "@inline\ndef h(x, i: uint8):\n    x[i] = 0\n\n@inline\ndef g(a):\n    h(a, 3)\n\n"
       "def main():\n    buf: uint8[4] = [0]\n    g(buf)\n",
       {"main.buf"}},
      {"a cycle of inline calls ends",
       "@inline\ndef g(a):\n    h(a)\n\n@inline\ndef h(x):\n    g(x)\n\ndef main():\n    buf: uint8[4] = [0]\n"
       "    g(buf)\n",
       {}},
      {"a method of a local instance; self takes no position",
       "class Sensor:\n    def __init__(self):\n        pass\n\n    @inline\n    def fill(self, data, i: uint8):\n"
       "        data[i] = 1\n\ndef main():\n    s = Sensor()\n    buf: uint8[4] = [0]\n    s.fill(buf, 1)\n",
       {"main.buf"}},
      {"an overloaded inline function with the matching arity",
       "@inline\ndef put(a, i: uint8):\n    a[i] = 1\n\n@inline\ndef put(a, i: uint16):\n    a[0] = 1\n\n"
       "def main():\n    buf: uint8[4] = [0]\n    put(buf, 1)\n",
       {"main.buf"}},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(ArraysInMemory(c.source), c.expected) << c.what;
}

// The bytearray parameter of fill makes buf a pointer argument, so buf lives in memory; other goes
// to a plain uint32 parameter and does not.
TEST(VariableIndexedArraysTest, ArraysPassedToFunctionsAsPointers) {
  const char* source =
      "def fill(b: bytearray, n: uint8):\n    pass\n\ndef count(v: uint32):\n    pass\n\n"
      "def main():\n    buf: uint8[4] = [0]\n    other: uint8[4] = [0]\n    fill(buf, 4)\n    count(other)\n";
  // 16-bit pointers: the bytearray parameter is UINT16.
  DataTypeExtensions::SetPointerSize(2);
  EXPECT_EQ(ArraysInMemory(source), (Names{"main.buf"}));
  // 32-bit pointers: a bytearray parameter is UINT32 but still a pointer; a
  // plain uint32 parameter is not.
  DataTypeExtensions::SetPointerSize(4);
  EXPECT_EQ(ArraysInMemory(source), (Names{"main.buf"}));
  // The pointer size is a global setting, so it is set back to 2 for the tests that follow.
  DataTypeExtensions::SetPointerSize(2);
}

TEST(VariableIndexedArraysTest, TypedListsAreRecordedWithTheirElementType) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // Passing gen keeps its state after the scan; ys, declared inside an if, is still recorded with
  // its element type.
  ArraysInMemory("def main():\n    xs: list[int16] = [1]\n    if x:\n        ys: list[uint8] = list(4)\n", &gen);
  EXPECT_EQ(gen.State.TypedListVars.at("main.xs"), DataType::INT16);
  EXPECT_EQ(gen.State.TypedListVars.at("main.ys"), DataType::UINT8);
}

TEST(VariableIndexedArraysTest, InlineChainsAreExaminedOncePerDefinition) {
  // Each helper calls the next twice: examined anew at every call, the scan
  // would take 2^40 steps.
  std::string source;
  // Forty levels: main calls h1, each hi calls the next twice, and only h40 indexes at run time.
  const int depth = 40;
  for (int i = depth; i > 0; --i) {
    source += "@inline\ndef h" + std::to_string(i) + "(a, i: uint8):\n";
    if (i == depth) {
      source += "    a[i] = 1\n\n";
    } else {
      source += "    h" + std::to_string(i + 1) + "(a, i)\n    h" + std::to_string(i + 1) + "(a, i)\n\n";
    }
  }
  source += "def main():\n    buf: uint8[4] = [0]\n    h1(buf, 1)\n";
  // The test finishing at all, with buf found, shows each definition was examined once and not
  // once per call path.
  EXPECT_EQ(ArraysInMemory(source), (Names{"main.buf"}));
}

// Only an element type with a literal size counts: no empty size, missing type, named size, class
// element type or unclosed bracket.
TEST(VariableIndexedArraysTest, FixedArrayParameterTypes) {
  for (std::string_view t : {"uint8[4]", "int32[16]", "bool[1]", "float[2]"})
    EXPECT_TRUE(tevko::irgen::IsFixedArrayParamType(t)) << t;
  for (std::string_view t : {"uint8[]", "[4]", "bytearray", "list[uint8]", "uint8[N]", "Point[2]", "uint8[4"})
    EXPECT_FALSE(tevko::irgen::IsFixedArrayParamType(t)) << t;
}

} // namespace

namespace {

// Only a break or continue that leaves this for loop counts: ones inside a nested while or for
// belong to that loop, and one in a finally block is not counted, while try bodies, except
// handlers, match cases and with bodies count.
TEST(LoopBodiesTest, BreakAndContinueOfTheLoopItself) {
  struct Case {
    const char* body;
    bool expected;
  };
  const Case cases[] = {
      {"    pass\n", false},
      {"    if x:\n        break\n", true},
      {"    if x:\n        pass\n    elif y:\n        continue\n", true},
      {"    while x:\n        break\n", false},
      {"    for j in range(2):\n        continue\n", false},
      {"    try:\n        break\n    except:\n        pass\n", true},
      {"    try:\n        pass\n    except:\n        continue\n", true},
      {"    try:\n        pass\n    finally:\n        break\n", false},
      {"    match x:\n        case 1:\n            break\n", true},
      {"    with lock:\n        continue\n", true},
  };
  for (const Case& c : cases) {
    Arena arena;
    ProgramNode* tree = tevko::testing::ParseSource(std::string("for i in range(3):\n") + c.body, arena);
    // The for statement is the program's first statement.
    const auto* loop = As<ForStmt>(tree->Statements.front());
    ASSERT_NE(loop, nullptr) << c.body;
    EXPECT_EQ(tevko::irgen::LoopBodyHasBreakOrContinue(loop->Body), c.expected) << c.body;
  }
}

} // namespace

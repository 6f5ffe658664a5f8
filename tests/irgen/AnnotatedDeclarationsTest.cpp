/*
 * Compiles small source programs and checks the IR they produce for annotated declarations: flash
 * tables, scalars, callable arrays, instance arrays and member arrays. `BodyOf` compiles a program
 * and returns one function's body as text lines. `HasRun` checks that the given lines appear in
 * that body, and `Joined` prints the whole body when a check fails. The `Refusals` test instead
 * compares the exact error text from `RefusalOf`, which has the form "line: ErrorType: message".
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

// A `const` array inside a function becomes one `fdata` entry, named with the function as prefix
// ("main.table"), that holds the listed bytes.
TEST(AnnotatedDeclarationsTest, FlashTablesInFunctionsAreEmittedInPlace) {
  const auto body = BodyOf("def main():\n    table: const[uint8[3]] = [1, 2, 3]\n", "main");
  EXPECT_TRUE(HasRun(body, {"fdata(Name=\"main.table\", Bytes=[1, 2, 3])"})) << Joined(body);
}

// The annotation sets the variable's IR type: -5 is stored into an INT16 variable and 5 into a
// UINT16 one.
TEST(AnnotatedDeclarationsTest, ScalarsTakeTheirAnnotatedType) {
  const auto body = BodyOf("def f():\n    x: const[int16] = -5\n    y: const[uint16] = 5\n", "f");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(-5), Dst=var(\"f.x\", INT16))"})) << Joined(body);
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(5), Dst=var(\"f.y\", UINT16))"})) << Joined(body);
}

// `f` declares `x` as a const `uint8`, but `g`'s own `x` is still written as a plain INT32
// variable, `g.x`.
TEST(AnnotatedDeclarationsTest, AConstOfAFunctionIsItsOwn) {
  const auto body = BodyOf("def f():\n    x: const[uint8] = 1\n\ndef g():\n    x = 2\n", "g");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(2), Dst=var(\"g.x\", INT32))"})) << Joined(body);
}

// Three slots but two values: each slot becomes its own FUNCREF variable `main.hs__0` to
// `main.hs__2`. A bare name and `funcref(name)` both give `fref`, and the unlisted third slot is
// set to `const(0)`.
TEST(AnnotatedDeclarationsTest, CallableArraysHoldResolvedFunctions) {
  const auto body = BodyOf("def on():\n    pass\n\ndef off():\n    pass\n\n"
                           "def main():\n    hs: Callable[3] = [on, funcref(off)]\n",
                           "main");
  EXPECT_TRUE(HasRun(body, {"copy(Src=fref(\"on\"), Dst=var(\"main.hs__0\", FUNCREF))",
                            "copy(Src=fref(\"off\"), Dst=var(\"main.hs__1\", FUNCREF))",
                            "copy(Src=const(0), Dst=var(\"main.hs__2\", FUNCREF))"}))
      << Joined(body);
}

// Functions imported from module "leds" are referenced under the module prefix, so `on` becomes
// "leds_on".
TEST(AnnotatedDeclarationsTest, CallableArraysNameImportedFunctions) {
  tevko::testing::CompileOptions options;
  options.Modules = {{"leds", "def on():\n    pass\n\ndef off():\n    pass\n"}};
  const auto body = tevko::testing::BodyText(
      tevko::testing::CompileToIr("from leds import on, off\n\ndef main():\n    hs: Callable[2] = [on, off]\n",
                                  options),
      "main");
  EXPECT_TRUE(HasRun(body, {"copy(Src=fref(\"leds_on\"), Dst=var(\"main.hs__0\", FUNCREF))",
                            "copy(Src=fref(\"leds_off\"), Dst=var(\"main.hs__1\", FUNCREF))"}))
      << Joined(body);
}

// Four instances of `P`, each with two `uint8` fields, reserve 4 × 2 = 8 bytes under "main.pts".
TEST(AnnotatedDeclarationsTest, InstanceArraysReserveBytesOnly) {
  const auto program = tevko::testing::CompileToIr(
      "class P:\n    def __init__(self, a: uint8, b: uint8):\n        self.a = a\n        self.b = b\n\n"
      "    def s(self) -> uint8:\n        return self.a\n\n"
      "def main():\n    pts: P[4]\n");
  EXPECT_EQ(program.GlobalArrays.at("main.pts"), 8);
}

// An 8-element `uint8` member array initialised with [9]: index 0 gets 9, and the remaining slots
// through index 7 get 0.
TEST(AnnotatedDeclarationsTest, MemberArraysStartWithTheirInitialiser) {
  const auto body = BodyOf("class B:\n    def __init__(self):\n        self.n = 0\n"
                           "        self.buf: uint8[8] = [9]\n\n"
                           "def main():\n    b = B()\n",
                           "main");
  const std::string text = Joined(body);
  EXPECT_NE(text.find("Index=const(0), Src=const(9), ElemType=UINT8, Count=8)"), std::string::npos) << text;
  EXPECT_NE(text.find("Index=const(7), Src=const(0), ElemType=UINT8, Count=8)"), std::string::npos) << text;
}

TEST(AnnotatedDeclarationsTest, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"def main():\n    table: const[uint8[3]] = [1, 2, 3, 4]\n",
       "2: CompileError: flash table 'table' holds 3 bytes but its initialiser lists 4 values"},
      {"def f(a: uint8):\n    table: const[uint8[3]] = [a]\n",
       "2: CompileError: flash table 'table': the value at index 0 is not a compile-time constant"},
      {"def main():\n    table: const[uint8[3]] = [300]\n",
       "2: ValueError: flash table 'table': the value 300 at index 0 is out of range for uint8 (valid range 0..255)"},
      {"def f(src: uint8):\n    buf: uint8[4] = src[1:3]\n",
       "2: CompileError: Slice initializer target must be a named fixed-size array"},
      {"N = -2\n\nclass B:\n    def __init__(self):\n        self.n = 0\n        self.buf: uint8[N]\n\n"
       "def main():\n    b = B()\n",
       "9: CompileError: Array size 'N' is negative"},
      {"def f():\n    x: const[uint8] = 1\n    x = 2\n", "3: CompileError: cannot assign to constant 'x' (declared const)"},
      {"def f():\n    x: const[uint8] = 1\n    x += 2\n", "3: CompileError: cannot assign to constant 'x' (declared const)"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace

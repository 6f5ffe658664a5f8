/*
 * Checks how an augmented assignment such as `x += 1` is lowered for each kind of target: a plain
 * local, an inline parameter bound to a constant or to a variable, a `nonlocal` or `global` name,
 * and a pointer's `.value`. Each test compiles a small source with BodyOf and expects HasRun to
 * hold for the listed instruction texts, printing the body with Joined on failure. The last test
 * compares the refusal texts of rejected sources.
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

// A parameter that already is a variable needs no copy: one aug instruction on `f.x`.
TEST(AugmentedAssignmentTest, APlainLocalIsUpdatedInPlace) {
  const auto body = BodyOf("def f(x: uint8):\n    x += 1\n", "f");
  EXPECT_TRUE(HasRun(body, {"aug(Op=Add, Target=var(\"f.x\", UINT8), Operand=const(1))"})) << Joined(body);
}

// An inline parameter bound to a constant has no variable yet: it gets the
// value before the update.
TEST(AugmentedAssignmentTest, AConstantNameIsStoredBeforeItIsUpdated) {
  // bump(4) binds x to the constant 4, so 4 is first copied into `inline1.bump.x` and the add of 3
  // works on that variable.
  const auto body = BodyOf(
      "@inline\ndef bump(x: uint8) -> uint8:\n    x += 3\n    return x\n\n"
      "def main():\n    y = bump(4)\n    check(y)\n",
      "main");
  EXPECT_TRUE(HasRun(body, {"copy(Src=const(4), Dst=var(\"inline1.bump.x\", UINT8))",
                            "aug(Op=Add, Target=var(\"inline1.bump.x\", UINT8), Operand=const(3))"}))
      << Joined(body);
}

// The update of an aliased parameter works on the parameter's own copy.
TEST(AugmentedAssignmentTest, AnAliasedNameTakesItsOwnCopyFirst) {
  // Without the copy into inline1.inc.p, the aug would change main.a, which check(a, b) still
  // reads.
  const auto body = BodyOf(
      "@inline\ndef inc(p: uint8) -> uint8:\n    p += 1\n    return p\n\n"
      "def main():\n    a: uint8 = 5\n    b = inc(a)\n    check(a, b)\n",
      "main");
  EXPECT_TRUE(HasRun(body, {"copy(Src=var(\"main.a\", UINT8), Dst=var(\"inline1.inc.p\", UINT8))",
                            "aug(Op=Add, Target=var(\"inline1.inc.p\", UINT8), Operand=const(1))"}))
      << Joined(body);
}

// `nonlocal` pins the alias: the update reaches the enclosing function's
// variable.
TEST(AugmentedAssignmentTest, ANonlocalNameUpdatesTheEnclosingVariable) {
  // The target is f.n itself, not an inline-prefixed copy.
  const auto body = BodyOf(
      "def f(n: uint8) -> uint8:\n    @inline\n    def up():\n        nonlocal n\n        n += 2\n\n"
      "    up()\n    return n\n",
      "f");
  EXPECT_TRUE(HasRun(body, {"aug(Op=Add, Target=var(\"f.n\", UINT8), Operand=const(2))"})) << Joined(body);
}

// The global keeps its bare name `count`, with no function prefix, and its declared UINT16 type.
TEST(AugmentedAssignmentTest, AGlobalNameUpdatesTheGlobal) {
  const auto body = BodyOf(
      "count: uint16 = 0\n\ndef f():\n    global count\n    count += 5\n\ndef main():\n    f()\n", "f");
  EXPECT_TRUE(HasRun(body, {"aug(Op=Add, Target=var(\"count\", UINT16), Operand=const(5))"})) << Joined(body);
}

// ptr(0x25) gives address 37, so reg.value is mem(37, UINT8). The result goes through tmp_0 (0x80
// shows as 128) and is copied back to the same address.
TEST(AugmentedAssignmentTest, ARegisterValueIsReadUpdatedAndWrittenBack) {
  const auto body = BodyOf("from tevko.types import ptr\ndef f():\n    reg: ptr[uint8] = ptr(0x25)\n    reg.value |= 0x80\n", "f");
  EXPECT_TRUE(HasRun(body, {"binary(Op=BitOr, Src1=mem(37, UINT8), Src2=const(128), Dst=tmp(\"tmp_0\", UINT8))",
                            "copy(Src=tmp(\"tmp_0\", UINT8), Dst=mem(37, UINT8))"}))
      << Joined(body);
}

// Each expected text starts with the line of the offending statement: 4 in the two module-level
// sources, 2 in the parameter source.
TEST(AugmentedAssignmentTest, Refusals) {
  const std::pair<const char*, const char*> cases[] = {
      {"LIMIT = 10\n\ndef f():\n    LIMIT += 1\n\ndef main():\n    f()\n",
       "4: CompileError: cannot assign to constant 'LIMIT' (declared const)"},
      {"def f(x: uint8):\n    x.value += 1\n",
       "2: CompileError: augmented assignment to .value requires a pointer or register target"},
      {"D = {1: 2}\n\ndef f():\n    D[1] += 1\n\ndef main():\n    f()\n",
       "4: CompileError: 'D' is a compile-time dict literal (read-only lookup table). For a mutable dict use "
       "tevko.collections.FixedDict(capacity) -- fixed footprint, no heap."},
  };
  // The comparison is exact, so any change in wording or line number fails the test.
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace

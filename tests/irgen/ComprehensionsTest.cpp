/*
 * Checks how list comprehensions and list literals lower, by reading one function's IR
 * instructions as text. BodyOf lowers a source, HasRun looks for a sequence of expected
 * instructions, and RefusalOf returns the error a source raises. Comprehensions are evaluated
 * while compiling. A local array used only by constant index becomes per-element scalars named
 * name__i. One indexed by a run-time value keeps memory storage and gets ast(...) stores.
 * SubstituteVar, which replaces a loop variable in an element expression, is also checked directly
 * on hand-built trees.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatementTestSupport.h"
#include "common/Arena.h"
#include "frontend/Ast.h"
#include "irgen/Generator.h"
#include "irgen/Comprehensions.h"

using tevko::testing::BodyOf;
using tevko::testing::HasRun;
using tevko::testing::Joined;
using tevko::testing::RefusalOf;

namespace {

// Builds the expected text of a constant copied into a typed scalar slot, e.g.
// CopyInto("main.sq__2", 4, "UINT16").
std::string CopyInto(const std::string& dst, int value, const char* type) {
  return "copy(Src=const(" + std::to_string(value) + "), Dst=var(\"" + dst + "\", " + type + "))";
}

TEST(ComprehensionsTest, DeclaredArraysTakeTheValues) {
  // Squares of 0..3 give 0, 1, 4, 9 in slots sq__0 to sq__3.
  const auto body = BodyOf("def main():\n    sq: uint16[4] = [i * i for i in range(4)]\n", "main");
  EXPECT_TRUE(HasRun(body, {CopyInto("main.sq__0", 0, "UINT16"), CopyInto("main.sq__1", 1, "UINT16"),
                            CopyInto("main.sq__2", 4, "UINT16"), CopyInto("main.sq__3", 9, "UINT16")}))
      << Joined(body);
  // Even values of range(6) are 0, 2 and 4, so the array gets three values; `ev[j]` keeps it in
  // memory, and index 2 receives 4.
  const auto memory = BodyOf("def f(j: uint8):\n    ev: uint8[3] = [i for i in range(6) if i % 2 == 0]\n"
                             "    ev[j] = 1\n",
                             "f");
  EXPECT_TRUE(HasRun(memory, {"ast(ArrayName=\"f.ev\", Index=const(2), Src=const(4), ElemType=UINT8, Count=3)"}))
      << Joined(memory);
  // A run-time element is lowered where it is produced.
  const auto runtime = BodyOf("def f(a: uint8):\n    xs: uint8[2] = [a + k for k in range(2)]\n", "f");
  EXPECT_NE(Joined(runtime).find("Dst=var(\"f.xs__1\", UINT8)"), std::string::npos) << Joined(runtime);
}

TEST(ComprehensionsTest, ListLiteralsAssignedToNames) {
  // Typed by every element; an array declared before keeps its type and
  // storage.
  const auto typed = BodyOf("def f(a: uint16):\n    xs = [300, 5]\n    ys = [3, a]\n", "f");
  EXPECT_TRUE(HasRun(typed, {CopyInto("f.xs__0", 300, "UINT16"), CopyInto("f.xs__1", 5, "UINT16")})) << Joined(typed);
  EXPECT_TRUE(HasRun(typed, {CopyInto("f.ys__0", 3, "UINT16")})) << Joined(typed);
  // buf's declaration and run-time index keep its four-element memory storage; [1, 2] writes
  // indices 0 and 1.
  const auto declared = BodyOf("def f(j: uint8):\n    buf: uint8[4]\n    buf[j] = 0\n    buf = [1, 2]\n", "f");
  EXPECT_TRUE(HasRun(declared, {"ast(ArrayName=\"f.buf\", Index=const(1), Src=const(2), ElemType=UINT8, Count=4)"}))
      << Joined(declared);
  // With no declared type, doubling 1, 2, 3 gives 6 in xs__2 as UINT8.
  const auto expanded = BodyOf("def f():\n    xs = [v * 2 for v in (1, 2, 3)]\n", "f");
  EXPECT_TRUE(HasRun(expanded, {CopyInto("f.xs__2", 6, "UINT8")})) << Joined(expanded);
}

// SubstituteVar rebuilds in the target arena only the nodes on a path to x. Untouched subtrees
// such as y and the replacement item itself are shared, not copied, and the input tree keeps its
// nodes.
TEST(ComprehensionsTest, SubstitutionSharesTheReplacementAndRebuildsOnlyThePath) {
  using namespace tevko::frontend;
  tevko::common::Arena arena;
  tevko::ir::SymbolTable names;
  auto* x = arena.Make<VariableExpr>(names.Intern("x"));
  auto* y = arena.Make<VariableExpr>(names.Intern("y"));
  auto* call = arena.Make<CallExpr>();
  call->Callee = arena.Make<VariableExpr>(names.Intern("f"));
  call->Args = {x, y};
  auto* sum = arena.Make<BinaryExpr>(BinaryOp::Add, call, arena.Make<UnaryExpr>(UnaryOp::Negate, x));
  auto* item = arena.Make<IntegerLiteral>(5);
  tevko::common::Arena target;
  auto* out = As<BinaryExpr>(tevko::irgen::Comprehensions::SubstituteVar(sum, "x", item, target));
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out, sum);
  const auto* newCall = As<CallExpr>(out->Left);
  ASSERT_NE(newCall, nullptr);
  EXPECT_EQ(newCall->Args[0], item);
  EXPECT_EQ(newCall->Args[1], y);
  EXPECT_EQ(As<UnaryExpr>(out->Right)->Operand, item);
  // The original is untouched.
  EXPECT_EQ(call->Args[0], x);
  // Kinds the substitution does not rebuild come back as they are.
  auto* text = arena.Make<StringLiteral>("x");
  EXPECT_EQ(tevko::irgen::Comprehensions::SubstituteVar(text, "x", item, target), text);
  // A chain of any length is substituted without recursion, down to its
  // innermost operand.
  Expression* chain = x;
  // Builds a left-deep chain (((x + y) + y) + ...) 200000 levels tall, with x at the bottom.
  for (int i = 0; i < 200000; ++i) chain = arena.Make<BinaryExpr>(BinaryOp::Add, chain, y);
  const Expression* node = tevko::irgen::Comprehensions::SubstituteVar(chain, "x", item, target);
  int depth = 0;
  // Walks down Left, checking every level kept y on the right, until the substituted leaf is
  // reached.
  for (; Is<BinaryExpr>(node); ++depth) {
    EXPECT_EQ(Cast<BinaryExpr>(node)->Right, y);
    node = Cast<BinaryExpr>(node)->Left;
  }
  EXPECT_EQ(depth, 200000);
  EXPECT_EQ(node, item);
}

TEST(ComprehensionsTest, Refusals) {
  // Expected refusals: a filter with an unknown n, a range over n, step 0, more than 65536 values,
  // a 5-element list for a 4-element array, and 16 * 16 = 256 overflowing uint8. A filtered
  // comprehension assigned to an undeclared name is also refused.
  const std::pair<const char*, const char*> cases[] = {
      {"def main():\n    ev: uint8[4] = [i for i in range(6) if i % 2 == 0]\n",
       "2: CompileError: List comprehension generated 3 but array is 4"},
      {"def f(n: uint8):\n    ev: uint8[2] = [i for i in range(2) if i < n]\n",
       "2: CompileError: a list comprehension's filter is decided while compiling; it may test only its loop "
       "variables and constants"},
      {"def f(n: uint8):\n    ev: uint8[2] = [i for i in range(n)]\n",
       "2: CompileError: a list comprehension loops while compiling; the values it loops over must be constants"},
      {"def main():\n    ev: uint8[2] = [i for i in range(0, 4, 0)]\n",
       "2: CompileError: List comprehension range() step cannot be zero"},
      {"def main():\n    ev: uint8[2] = [i for i in range(100000)]\n",
       "2: CompileError: List comprehension generated more than 65536 values"},
      {"def f(j: uint8):\n    buf: uint8[4]\n    buf[j] = 0\n    buf = [1, 2, 3, 4, 5]\n",
       "4: CompileError: list of 5 elements does not fit array 'buf' of size 4"},
      {"def main():\n    sq: uint8[20] = [i * i for i in range(20)]\n",
       "2: ValueError: array 'sq': the value 256 at index 16 is out of range for uint8 (valid range 0..255)"},
      {"def main():\n    xs = [i for i in range(4) if i > 1]\n",
       "2: CompileError: a list comprehension with a filter or two for clauses fills a declared array only; "
       "write 'xs: T[N] = [...]'"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(RefusalOf(source), expected) << source;
}

} // namespace

/*
 * Checks how expressions are lowered to IR. It covers the type given to each operand and operator
 * result, constant folding, run-time conditionals and and/or, lambdas and assignment expressions,
 * known value ranges with the cast hint, the divisor check and the nesting limit. Most tests
 * compile source text with CompileToIr and compare the text of each instruction in one function's
 * body. Other tests drive a Generator over a fresh ProgramLowering and read or set its State,
 * Ranges and Facts directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "common/CompilerError.h"
#include "ir/IR.h"
#include "ir/IrText.h"
#include "irgen/Generator.h"
#include "irgen/ValueRanges.h"
#include "support/NumberedName.h"
#include "support/ParseHelpers.h"
#include "support/pipeline/CompileToIr.h"

using namespace tevko::ir;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::ValueRanges;
using tevko::testing::CompileToIr;

namespace {

// The body of function `name` without its line markers, one instruction per
// string.
std::vector<std::string> Body(const ProgramIR& program, const std::string& name = "main") {
  // Keeps body order and drops every DebugLine. If no function has this name the result is empty,
  // so a misnamed function shows up as an empty actual vector. Functions sharing the name have
  // their bodies joined.
  std::vector<std::string> out;
  for (const Function& f : program.Functions)
    if (f.Name == name)
      for (const Instr& i : f.Body)
        if (!Is<DebugLine>(i)) out.push_back(ToText(i));
  return out;
}

// Must match ToText's layout exactly. For example, Copy("const(-5)", "main.a", "INT32") yields
// copy(Src=const(-5), Dst=var("main.a", INT32)).
std::string Copy(const std::string& src, const std::string& dst, const std::string& type) {
  return "copy(Src=" + src + ", Dst=var(\"" + dst + "\", " + type + "))";
}

// The type of the temporary the last Binary or Unary of `f` writes.
DataType LastOperatorType(const ProgramIR& program) {
  // Every function is scanned in program order, and each Binary or Unary overwrites the result.
  // The answer is therefore the destination type of the last operator in the whole program, or
  // UNKNOWN if there is none.
  DataType type = DataType::UNKNOWN;
  for (const Function& f : program.Functions)
    for (const Instr& i : f.Body)
      if (const auto* b = As<Binary>(i))
        type = TypeOf(*b->Dst);
      else if (const auto* u = As<Unary>(i))
        type = TypeOf(*u->Dst);
  return type;
}

// Integer constants take the narrowest type that holds them. 0..255 is UINT8 and 256..65535 is
// UINT16, but 65536 is INT32 rather than UINT32. -1..-128 is INT8, -129..-32768 is INT16, and
// anything lower is INT32. Named values keep their declared type, while None, a function reference
// and a null ValPtr all fall back to UINT8.
TEST(ExpressionsTest, OperandTypes) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  const std::pair<ValPtr, DataType> cases[] = {
      {Make<Constant>(0), DataType::UINT8},          {Make<Constant>(255), DataType::UINT8},
      {Make<Constant>(256), DataType::UINT16},       {Make<Constant>(65535), DataType::UINT16},
      {Make<Constant>(65536), DataType::INT32},      {Make<Constant>(-1), DataType::INT8},
      {Make<Constant>(-128), DataType::INT8},        {Make<Constant>(-129), DataType::INT16},
      {Make<Constant>(-32768), DataType::INT16},     {Make<Constant>(-32769), DataType::INT32},
      {Make<FloatConstant>(1.5), DataType::FLOAT},   {Make<Variable>(tevko::testing::Sym("f.x"), DataType::INT16), DataType::INT16},
      {Make<Temporary>(tevko::testing::Sym("tmp_0"), DataType::UINT32), DataType::UINT32},
      {Make<MemoryAddress>(0x25, DataType::UINT16), DataType::UINT16},
      {Make<NoneVal>(), DataType::UINT8},            {Make<FunctionRef>(tevko::testing::Sym("f")), DataType::UINT8},
      {ValPtr(), DataType::UINT8},
  };
  for (const auto& [value, type] : cases) EXPECT_EQ(gen.GetValType(value), type) << ToText(value);
}

TEST(ExpressionsTest, InstanceClassesFollowAtMostNineAliases) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // Only the root name "led" is given a class. Every other name reaches it through aliases.
  gen.State.InstanceClass["led"] = "Led";
  std::string name = "led";
  // Builds the chain a1 to led, a2 to a1, and so on up to a10 to a9. Resolving aN therefore takes
  // N alias steps before reaching "led".
  for (int i = 1; i <= 10; ++i) {
    const std::string next = tevko::testing::NumberedName("a", i);
    gen.Aliases().Bind(gen.Sym(next), gen.Sym(name));
    name = next;
  }
  // a9 needs nine steps and still finds Led. a10 needs ten, one past the limit, so it gets no
  // class. A Temporary named "led" is looked up by that name like a variable, and a constant never
  // has a class.
  EXPECT_EQ(gen.GetValClass(Make<Variable>(tevko::testing::Sym("a9"), DataType::UINT8)), "Led");
  EXPECT_EQ(gen.GetValClass(Make<Variable>(tevko::testing::Sym("a10"), DataType::UINT8)), "");
  EXPECT_EQ(gen.GetValClass(Make<Temporary>(tevko::testing::Sym("led"), DataType::UINT8)), "Led");
  EXPECT_EQ(gen.GetValClass(Make<Constant>(1)), "");
}

// Every right-hand side is known at compile time, so main's body is only copies of constants
// followed by the return.
TEST(ExpressionsTest, ConstantOperandsFoldWithoutInstructions) {
  const ProgramIR p = CompileToIr(
      "def main():\n"
      "    a = -5\n"
      "    b = not 0\n"
      "    c = ~0\n"
      "    d = -(-2147483648)\n"
      "    e = 'A'\n"
      "    f = ''\n"
      "    g = 'xy'\n"
      "    h = ''\n"
      "    i = 1 if 1 else a\n"
      "    j = f\"v{3}\"\n"
      "    k = -2147483648 // -1\n"
      "    l = -2147483648 % -1\n"
      "    m = -1.5\n");
  // One-character strings fold to their character code ('A' is 65). Other strings get numbers from
  // 256 upward, and equal texts share one: both '' get 256. 'xy' gets 257, and the folded f-string
  // "v3" gets 258. Negating -2147483648, or floor-dividing it by -1, keeps the same 32-bit pattern
  // but types it UINT32. -2147483648 % -1 folds to 0.
  const std::vector<std::string> expected = {
      Copy("const(-5)", "main.a", "INT32"),          Copy("const(1)", "main.b", "INT32"),
      Copy("const(-1)", "main.c", "INT32"),          Copy("const(-2147483648)", "main.d", "UINT32"),
      Copy("const(65)", "main.e", "INT32"),          Copy("const(256)", "main.f", "INT32"),
      Copy("const(257)", "main.g", "INT32"),         Copy("const(256)", "main.h", "INT32"),
      Copy("const(1)", "main.i", "INT32"),           Copy("const(258)", "main.j", "INT32"),
      Copy("const(-2147483648)", "main.k", "UINT32"), Copy("const(0)", "main.l", "INT32"),
      Copy("fconst(-1.5)", "main.m", "FLOAT"),       "ret(Value=none())",
  };
  EXPECT_EQ(Body(p), expected);
}

TEST(ExpressionsTest, ARunTimeConditionalCopiesTheTrueValueBeforeItsJump) {
  // c is a run-time value, so both branches are emitted and meet in one temporary.
  const ProgramIR p = CompileToIr("def f(c: uint8, a: uint8, b: int16) -> int16:\n    return a if c else b\n");
  // tmp_0 is INT16, which holds both a (uint8) and b (int16). jz skips the true copy when c is
  // zero. The jmp to L_1 is what stops the true value from being overwritten by the false copy.
  const std::vector<std::string> expected = {
      "jz(Condition=var(\"f.c\", UINT8), Target=\"L_0\")",
      "copy(Src=var(\"f.a\", UINT8), Dst=tmp(\"tmp_0\", INT16))",
      "jmp(Target=\"L_1\")",
      "lbl(Name=\"L_0\")",
      "copy(Src=var(\"f.b\", INT16), Dst=tmp(\"tmp_0\", INT16))",
      "lbl(Name=\"L_1\")",
      "ret(Value=tmp(\"tmp_0\", INT16))",
  };
  EXPECT_EQ(Body(p, "f"), expected);
}

TEST(ExpressionsTest, AndOrValuesTakeBothOperandTypes) {
  // The result temporary is UINT16 so it can hold both flag (0..255) and 1000. flag is copied into
  // it first, so when flag is zero the jump leaves 0 as the value. Otherwise the value is
  // overwritten with 1000.
  const ProgramIR p = CompileToIr("def f(flag: uint8) -> uint16:\n    return flag and 1000\n");
  const std::vector<std::string> expected = {
      "copy(Src=var(\"f.flag\", UINT8), Dst=tmp(\"tmp_0\", UINT16))",
      "jz(Condition=tmp(\"tmp_0\", UINT16), Target=\"L_0\")",
      "copy(Src=const(1000), Dst=tmp(\"tmp_0\", UINT16))",
      "lbl(Name=\"L_0\")",
      "ret(Value=tmp(\"tmp_0\", UINT16))",
  };
  EXPECT_EQ(Body(p, "f"), expected);
}

TEST(ExpressionsTest, AssignmentExpressionsAndLambdas) {
  // Lambdas bound to g and h add nothing to main's body. `n := 5` stores into n first, and x is
  // then copied from n. Both take the UINT8 of the constant 5.
  const ProgramIR p = CompileToIr(
      "def main():\n"
      "    g = lambda v: v + 1\n"
      "    h = lambda v: v\n"
      "    x = (n := 5)\n");
  const std::vector<std::string> expected = {
      Copy("const(5)", "main.n", "UINT8"), Copy("var(\"main.n\", UINT8)", "main.x", "UINT8"),
      "ret(Value=none())"};
  EXPECT_EQ(Body(p), expected);
}

TEST(ExpressionsTest, LambdasAreNamedInOrder) {
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // The arena owns the two parsed lambda nodes that the generator is handed.
  tevko::common::Arena arena;
  auto* first = arena.Make<tevko::frontend::LambdaExpr>();
  auto* second = arena.Make<tevko::frontend::LambdaExpr>();
  // The value of a lambda expression is const(0), whatever it captures. Lambdas are named
  // __lambda_0, __lambda_1 and so on in the order they are visited, and State.Lambdas maps each
  // name back to its node.
  EXPECT_EQ(ToText(gen.VisitLambdaExpr(*first)), "const(0)");
  EXPECT_EQ(gen.Facts().LastLambdaName, "__lambda_0");
  gen.VisitLambdaExpr(*second);
  EXPECT_EQ(gen.Facts().LastLambdaName, "__lambda_1");
  EXPECT_EQ(*gen.State.Lambdas.find("__lambda_1"), second);
}

TEST(ExpressionsTest, ResultTypesOfIntegerOperators) {
  struct Case {
    const char* expr;
    DataType type;
  };
  // Worked ranges behind the table: p + q is 0..510, so UINT16. p - q is -255..255, so INT16. ~w
  // is -65536..-1, so INT32. p << 20 reaches 255·2^20, so UINT32. s << 9 reaches -65536, so INT32.
  // p << (q & 7) reaches 255·128 = 32640, so UINT16. p * 2 + 1 is at most 511. (p & 100) + 1
  // widens because & records no narrower range, so p & 100 counts as 0..255.
  const Case cases[] = {
      {"p + q", DataType::UINT16},  {"p & q", DataType::UINT8},   {"p << 2", DataType::UINT16},
      {"p << q", DataType::UINT32}, {"w * w", DataType::UINT32},  {"u + u", DataType::UINT32},
      {"p & s", DataType::UINT8},   {"s & p", DataType::UINT8},   {"1 & s", DataType::INT8},
      {"(p & 100) + 1", DataType::UINT16}, {"(p >> 1) - 1", DataType::INT16},
      {"-p", DataType::INT16},      {"~w", DataType::INT32},
      // -(-128) is 128: a signed operand that may be its minimum widens; ~
      // of it stays in range.
      {"-s", DataType::INT16},      {"~s", DataType::INT8},
      {"p - q", DataType::INT16},   {"p // -2", DataType::INT16}, {"p % -3", DataType::INT16},
      {"s | p", DataType::INT16},   {"-9 >> p", DataType::INT16}, {"w - 1", DataType::INT32},
      {"u - 1", DataType::UINT32},
      {"p * 2 + 1", DataType::UINT16},
      // A left shift holds what its count can reach; a right shift stays in
      // the shifted value's type, whatever the count's.
      {"p << (q & 7)", DataType::UINT16}, {"p << 20", DataType::UINT32}, {"s << 9", DataType::INT32},
      {"u >> s", DataType::UINT32},       {"p >> s", DataType::UINT8},
      {"p < q", DataType::UINT8},   {"w == p", DataType::UINT16},
  };
  for (const Case& c : cases) {
    // The parameters fix the operand types: p and q are uint8, s is int8, w is uint16 and u is
    // uint32. LastOperatorType reads only the final operator, so for a compound expression the
    // outermost operator's type is checked.
    const std::string source = std::string("def f(p: uint8, q: uint8, s: int8, w: uint16, u: uint32):\n    x = ") +
                               c.expr + "\n";
    EXPECT_EQ(LastOperatorType(CompileToIr(source)), c.type) << c.expr;
  }
}

TEST(ExpressionsTest, KnownRangesAndTheCastHint) {
  tevko::common::Arena arena;
  ProgramLowering programLevel;
  Generator gen{programLevel};
  // Makes f the current function so that p and q resolve to f.p and f.q, whose types are then
  // registered.
  gen.LowerAs("f");
  gen.State.VarTypes["f.p"] = DataType::UINT8;
  gen.State.VarTypes["f.q"] = DataType::UINT8;
  // A temporary known to hold 0..100 plus 1 stays a byte.
  gen.Ranges().TempRanges[tevko::testing::Sym("tmp_7")] = {0, 100};
  // A temporary with a recorded range returns that range. An unrecorded one falls back to the full
  // range of its type, shown for INT8 on the next line, and a constant is a single point.
  EXPECT_TRUE(ValueRanges(gen).ValRange(Make<Temporary>(tevko::testing::Sym("tmp_7"), DataType::UINT8)) ==
              (tevko::irgen::ValueRange{0, 100}));
  EXPECT_TRUE(ValueRanges(gen).ValRange(Make<Temporary>(tevko::testing::Sym("tmp_8"), DataType::INT8)) ==
              (tevko::irgen::ValueRange{-128, 127}));
  EXPECT_TRUE(ValueRanges(gen).ValRange(Make<Constant>(7)) == (tevko::irgen::ValueRange{7, 7}));
  // p & 100 is recorded as 0..255 (no range for &): + 1 widens; the sum of
  // two bytes is recorded as 0..510 and stays UINT16 after - 1.
  ValPtr sum = gen.VisitExpression(*tevko::testing::ParseExpressionText("p + q", arena));
  EXPECT_EQ(TypeOf(*sum), DataType::UINT16);
  // Each operator result records its range under the temporary's name. Here that is 0 + 0 through
  // 255 + 255.
  const tevko::irgen::ValueRange* sumRange = gen.Ranges().TempRanges.find(*NameOf(*sum));
  ASSERT_NE(sumRange, nullptr);
  EXPECT_TRUE(*sumRange == (tevko::irgen::ValueRange{0, 510}));
  // Inside a cast's argument only the outermost operator takes the hint.
  gen.Ranges().CastHintActive = true;
  gen.Ranges().CastHintType = DataType::UINT16;
  ValPtr product = gen.VisitExpression(*tevko::testing::ParseExpressionText("p * q - (p & q)", arena));
  EXPECT_EQ(TypeOf(*product), DataType::UINT16);
  EXPECT_FALSE(gen.Ranges().CastHintActive);
  const auto& body = gen.Body();
  ASSERT_GE(body.size(), 3u);
  // The body ends with p * q, then p & q, then the subtraction, so the second-to-last instruction
  // is the inner &. It keeps UINT8 because the hint went only to the subtraction.
  const auto* inner = As<Binary>(body[body.size() - 2]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(TypeOf(*inner->Dst), DataType::UINT8);  // p & q, not hinted
  gen.Ranges().CastHintActive = true;
  gen.Ranges().CastHintType = DataType::UINT16;
  // A re-armed hint on a single product applies to that product; 255 · 255 = 65025 fits UINT16.
  EXPECT_EQ(TypeOf(*gen.VisitExpression(*tevko::testing::ParseExpressionText("p * q", arena))), DataType::UINT16);
}

TEST(ExpressionsTest, RunTimeDivisionChecksTheDivisorFirst) {
  const ProgramIR p = CompileToIr("def f(x: uint8, y: uint8):\n    z = x // y\n");
  // The divisor is a run-time value, so jnz jumps past a sigerr with code 6 whenever y is
  // non-zero. CatchLabel is null because no try encloses the division. The FloorDiv itself stays
  // UINT8.
  const std::vector<std::string> expected = {
      "jnz(Condition=var(\"f.y\", UINT8), Target=\"L_0\")",
      "sigerr(Code=const(6), CatchLabel=null)",
      "lbl(Name=\"L_0\")",
      "binary(Op=FloorDiv, Src1=var(\"f.x\", UINT8), Src2=var(\"f.y\", UINT8), Dst=tmp(\"tmp_0\", UINT8))",
      Copy("tmp(\"tmp_0\", UINT8)", "f.z", "UINT8"),
      "ret(Value=none())",
  };
  EXPECT_EQ(Body(p, "f"), expected);
}

} // namespace

namespace {

TEST(ExpressionsTest, ADeepExpressionIsRefusedInsteadOfExhaustingTheStack) {
  // Returns head, then `terms` copies of y joined by op, then tail. For example, terms 3 with " +
  // " gives "y + y + y".
  const auto source = [](const std::string& head, const std::string& op, int terms, const std::string& tail) {
    std::string s = head + "y";
    for (int i = 1; i < terms; ++i) s += op + "y";
    return s + tail;
  };
  // The same shape, but repeating a literal. This makes the whole expression constant, so the
  // earlier compile-time passes named below meet the nesting first.
  const auto literals = [](const std::string& head, const std::string& literal, const std::string& op, int terms,
                           const std::string& tail) {
    std::string s = head + literal;
    for (int i = 1; i < terms; ++i) s += op + literal;
    return s + tail;
  };
  const std::pair<std::string, int> cases[] = {
      {source("def f(y: uint8):\n    x = ", " + ", 20000, "\n"), 2},
      {source("def f(y: uint8):\n    if ", " and ", 20000, ":\n        pass\n"), 2},
      {source("def f(y: uint8):\n    while y:\n        y = ", " - ", 20000, "\n"), 3},
      // Constant folding, the range check of a literal and the text of a
      // string sum walk the expression before any lowering does.
      {literals("x = ", "1", " + ", 20000, "\n"), 1},
      {literals("class C:\n    x = ", "1", " | ", 20000, "\n\n\nc = C()\n"), 2},
      {literals("def f():\n    x: uint16 = ", "1", " + ", 20000, "\n"), 2},
      {literals("print(", "'a'", " + ", 20000, ")\n"), 1},
      {literals("def f():\n    assert ", "True", " and ", 20000, "\n"), 2},
  };
  // Each case must throw a CompilerError. If one compiles, a failure is recorded with the first 40
  // characters of its source. An exception of any other type escapes and fails the whole test.
  for (const auto& [s, line] : cases) {
    try {
      CompileToIr(s);
      ADD_FAILURE() << "accepted: " << s.substr(0, 40);
    } catch (const tevko::common::CompilerError& e) {
      EXPECT_EQ(e.ErrorType(), "RecursionError") << s.substr(0, 40);
      EXPECT_EQ(e.Message(),
                "expression is nested too deeply (more than 1000 levels); split it into smaller expressions");
      EXPECT_EQ(e.Line(), line) << s.substr(0, 40);
    }
  }
  // Below the limit a long expression is lowered.
  EXPECT_NO_THROW(CompileToIr(source("def f(y: uint8):\n    x = ", " + ", 900, "\n")));
}

} // namespace

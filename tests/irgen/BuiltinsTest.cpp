/*
 * Tests builtin lowering through the whole compile pipeline. CompileToIr turns a source program
 * into a ProgramIR, and FunctionNamed picks out one function's body. The helpers find the copy
 * into main.x or turn a CompilerError into its "Type: message" text. The cases cover folding with
 * compile-time arguments, refusals, run-time expansion of any, all and divmod, inline assembly
 * operands, and the narrowing and type-name helpers used by casts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/TypeTables.h"
#include "support/pipeline/CompileToIr.h"

using namespace tevko::ir;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::testing::CompileToIr;

namespace {

// Linear search by name. It throws rather than returning a fallback, so a missing function fails
// the test clearly.
const Function& FunctionNamed(const ProgramIR& program, const std::string& name) {
  for (const Function& f : program.Functions)
    if (f.Name == name) return f;
  throw std::runtime_error("no function " + name);
}

// The value main copies into main.x for `x = <expr>`.
ValPtr ValueOfX(const std::string& expr) {
  // Returns the source of the first copy whose destination is main.x, which is the folded value
  // when the expression is constant.
  ProgramIR program = CompileToIr("def main():\n    x = " + expr + "\n    check(x)\n");
  for (const Instr& i : FunctionNamed(program, "main").Body)
    if (const auto* copy = As<Copy>(i))
      if (const auto* v = As<Variable>(copy->Dst); v != nullptr && v->Name == "main.x") return copy->Src;
  throw std::runtime_error("no copy into main.x for " + expr);
}

// The refusal of a program whose main evaluates `expr`, as "Type: message".
std::string Refusal(const std::string& body) {
  // Only CompilerError is caught; any other exception leaves the test. A successful compile
  // returns "accepted", which contains none of the expected messages.
  try {
    CompileToIr("def main():\n" + body);
  } catch (const CompilerError& e) {
    return e.ErrorType() + ": " + e.what();
  }
  return "accepted";
}

TEST(BuiltinsTest, CompileTimeArgumentsFoldToConstants) {
  const struct {
    const char* expr;
    std::int32_t value;
  } cases[] = {
      {"uint8(300)", 44}, {"int8(200)", -56}, {"int16(70000)", 4464}, {"int(3.9)", 3},
      {"uint8(-1.5)", 255}, {"uint16(-1)", 65535}, {"int32(1000000000000.0)", 2147483647},
      {"bitcast(uint32, 1.0)", 1065353216}, {"len(\"h\u00e9llo\")", 5}, {"len({1: 2})", 1},
      {"abs(-128)", 128}, {"abs(-2147483647 - 1)", -2147483647 - 1}, {"min(3, 7, 1)", 1},
      {"max(3, 9, 1)", 9}, {"pow(2, 10)", 1024}, {"pow(5, 0)", 1}, {"pow(-2, 31)", -2147483647 - 1},
      {"int.from_bytes([0x34, 0x12], \"little\")", 0x1234},
      {"int.from_bytes([0x34, 0x12], \"big\")", 0x3412}, {"ord(\"A\")", 65}, {"chr(66)", 66},
      {"any([])", 0}, {"all([])", 1}, {"any([0, 3])", 1}, {"all([1, 0])", 0}, {"sum([1, 2, 3])", 6},
  };
  // Integer casts wrap to the type width: uint8(300) is 300 - 256 = 44, int8(200) is 200 - 256 =
  // -56, and int16(70000) is 70000 - 65536 = 4464. Float arguments are truncated (int(3.9) is 3)
  // and saturate at the int32 limits. abs of the int32 minimum stays the minimum.
  for (const auto& c : cases) {
    ValPtr v = ValueOfX(c.expr);
    ASSERT_TRUE(ConstantValue(*v).has_value()) << c.expr;
    EXPECT_EQ(*ConstantValue(*v), c.value) << c.expr;
  }
  // Float results are FloatConstant nodes, so they are read through As rather than ConstantValue.
  EXPECT_EQ(As<FloatConstant>(ValueOfX("float(3)"))->Value, 3.0);
  EXPECT_EQ(As<FloatConstant>(ValueOfX("bitcast(float, 1065353216)"))->Value, 1.0);
}

TEST(BuiltinsTest, TextBuiltinsShareStringLiteralIds) {
  ProgramIR program = CompileToIr(
      "def main():\n    check(hex(255), \"0xff\", hex(-1), \"0xffffffff\", bin(5), \"0b101\", str(-3), \"-3\")\n");
  std::vector<std::int32_t> ids;
  for (const Instr& i : FunctionNamed(program, "main").Body)
    if (const auto* call = As<Call>(i); call != nullptr && call->FunctionName == "check")
      for (const ValPtr& a : *call->Args) ids.push_back(*ConstantValue(*a));
  ASSERT_EQ(ids.size(), 8u);
  // Arguments alternate builtin and literal, so each even index must equal the next: a builtin's
  // text result reuses the id of the equal literal.
  for (std::size_t i = 0; i < 8; i += 2) EXPECT_EQ(ids[i], ids[i + 1]) << i;
}

TEST(BuiltinsTest, RefusalsNameTheBuiltinAndTheProblem) {
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"    x = chr(300)\n", "ValueError: chr() arg not in range(256): 300"},
      {"    x = chr(-1)\n", "ValueError: chr() arg not in range(256): -1"},
      {"    y = 3\n    x = pow(2, y + f())\n", "pow() arguments must be compile-time constant integers"},
      {"    x = pow(2, -1)\n", "pow() negative exponent not supported"},
      {"    x = pow(2, 32)\n", "ValueError: the integer value does not fit in 32 bits"},
      {"    x = len(5)\n", "len() argument must be a fixed-size array or list literal"},
      {"    x = len(1, 2)\n", "len() expects exactly one argument"},
      {"    x = abs(\"a\")\n", "abs() argument must be numeric, not a string"},
      {"    x = min(1)\n", "min() expects at least two arguments"},
      {"    x = ord(\"ab\")\n", "ord() argument must be a single character"},
      {"    x = sum(5)\n", "sum() requires a list literal or fixed-size array"},
      {"    x = any(5)\n", "any() requires a list literal argument"},
      {"    x = hex(f())\n", "hex() argument must be a compile-time constant integer"},
      {"    q, r = divmod(f(), 0)\n", "divmod(): division by zero"},
      {"    x = divmod(7, 2)\n", "divmod() gives two values: unpack them, as in q, r = divmod(a, b)"},
      {"    x = int.from_bytes([1], \"big\")\n", "int.from_bytes() requires at least 2 bytes"},
      {"    x = int.from_bytes([1, 2, 3], \"little\")\n", "int.from_bytes() supports at most 2 bytes"},
      {"    x = int.from_bytes([1, 2], \"middle\")\n", "int.from_bytes() endian must be 'little' or 'big'"},
      {"    x = uint8(\"a\")\n", "uint8() argument must be numeric, not a string"},
      {"    x = int16()\n", "int16() expects exactly one argument"},
      {"    x = bitcast(double, 1)\n", "bitcast(): unknown type 'double'"},
      {"    x = bitcast(1)\n", "bitcast() expects exactly two arguments: bitcast(type, value)"},
      {"    s = 1\n    asm(s)\n", "asm() argument must be a string literal, got variable 's'"},
      {"    asm()\n", "asm() requires at least one string argument"},
      {"    x = gc_alloc()\n", "gc_alloc() expects exactly one argument: gc_alloc(size)"},
  };
  // Matching uses find, so the message only has to appear inside the "Type: message" text. Refusal
  // runs a second time to print the full text on failure.
  for (const auto& c : cases) EXPECT_NE(Refusal(c.body).find(c.message), std::string::npos) << c.body << Refusal(c.body);
}

TEST(BuiltinsTest, AnyAndAllLowerEachItemOnce) {
  ProgramIR program = CompileToIr("def main():\n    x = f()\n    check(any([g(), x]), all([h(), x]))\n");
  int g = 0;
  int h = 0;
  for (const Instr& i : FunctionNamed(program, "main").Body)
    if (const auto* call = As<Call>(i)) {
      g += call->FunctionName == "g";
      h += call->FunctionName == "h";
    }
  // Each item call appears once in the body, whatever short-circuiting any and all perform.
  EXPECT_EQ(g, 1);
  EXPECT_EQ(h, 1);
}

TEST(BuiltinsTest, RunTimeDivmodChecksTheDivisorFirst) {
  ProgramIR program = CompileToIr("def f(a: int16, b: int16):\n    q, r = divmod(a, b)\n    check(q, r)\n");
  std::vector<std::string> kinds;
  for (const Instr& i : FunctionNamed(program, "f").Body) {
    if (Is<JumpIfNotZero>(i)) kinds.push_back("jnz");
    if (const auto* s = As<SignalError>(i)) kinds.push_back("sigerr " + std::to_string(*ConstantValue(*s->Code)));
    if (const auto* b = As<Binary>(i)) kinds.push_back(b->Op == BinaryOp::FloorDiv ? "floordiv" : "binary");
  }
  // The expected order is: a jnz on the divisor, then the signal error with code 6, then the floor
  // division, then one more binary operation.
  EXPECT_EQ(kinds, (std::vector<std::string>{"jnz", "sigerr 6", "floordiv", "binary"}));
}

TEST(BuiltinsTest, InlineAssemblyKeepsItsOperandListAbsentWhenThereIsNone) {
  ProgramIR program = CompileToIr("def main():\n    y = f()\n    asm(\"nop\")\n    asm(\"mov {0}, {1}\", y, 5)\n");
  std::vector<const InlineAsm*> asms;
  for (const Instr& i : FunctionNamed(program, "main").Body)
    if (const auto* a = As<InlineAsm>(i)) asms.push_back(a);
  ASSERT_EQ(asms.size(), 2u);
  EXPECT_EQ(asms[0]->Code, "nop");
  // asm("nop") has no operands, so Operands stays null rather than pointing to an empty list. The
  // second asm carries two, y and 5.
  EXPECT_EQ(asms[0]->Operands, nullptr);
  ASSERT_NE(asms[1]->Operands, nullptr);
  EXPECT_EQ(asms[1]->Operands->size(), 2u);
}

TEST(BuiltinsTest, CastsNarrowConstantsAsACopyWould) {
  // Narrowing wraps as a copy would: -1 to UINT8 is 255, 128 to INT8 is -128, and -32769 to INT16
  // is 32767. UINT32 keeps -1 as is. TypeTierOf maps "int" to INT16 and gives nothing for an
  // unknown name.
  EXPECT_EQ(tevko::irgen::NarrowConstant(-1, DataType::UINT8), 255);
  EXPECT_EQ(tevko::irgen::NarrowConstant(128, DataType::INT8), -128);
  EXPECT_EQ(tevko::irgen::NarrowConstant(-32769, DataType::INT16), 32767);
  EXPECT_EQ(tevko::irgen::NarrowConstant(-1, DataType::UINT32), -1);
  EXPECT_EQ(tevko::irgen::TypeTierOf("int"), DataType::INT16);
  EXPECT_FALSE(tevko::irgen::TypeTierOf("double").has_value());
}

} // namespace

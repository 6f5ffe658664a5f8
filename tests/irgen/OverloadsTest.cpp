#include <gtest/gtest.h>

#include <string>

#include "frontend/Ast.h"
#include "irgen/Generator.h"
#include "irgen/MethodCalls.h"
#include "support/ParseHelpers.h"

using tevko::common::Arena;
using tevko::frontend::CallExpr;
using tevko::frontend::FunctionDef;
using tevko::irgen::FunctionInfo;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::CalleeNames;

namespace {

// Every overload of the table, registered as the function scan does: each
// name defined twice or more lives under its suffixed keys.
constexpr const char* kOverloads = R"(
def f(x: uint8) -> uint8:
    return x
def f(x: uint16) -> uint16:
    return x
def g(x: uint8, y: uint8 = 10) -> uint8:
    return x
def g(x: uint8, y: uint8, z: uint8) -> uint8:
    return x
def k(x: const[uint8]) -> uint8:
    return x
def k(x: uint16, y: uint8) -> uint8:
    return x
def n() -> uint8:
    return 1
def n(x: uint8) -> uint8:
    return x
def s(x: uint8) -> uint8:
    return x
def s(t: const[str]) -> uint8:
    return 1
def p(x: uint8) -> uint8:
    return x
def p(pt: Point) -> uint8:
    return 1
def p(b: bytearray) -> uint8:
    return 2
def q(x: uint8) -> uint8:
    return x
def q(x: uint16) -> uint8:
    return x
def plain(x: uint8) -> uint8:
    return x
)";

struct OverloadsTest : ::testing::Test {
  Arena arena;
  ProgramLowering programLevel;
  Generator gen{programLevel};

  void SetUp() override {
    for (FunctionDef* def : tevko::testing::ParseSource(kOverloads, arena)->Functions) {
      FunctionInfo info = FunctionInfo::Of(*def, gen.State.Signatures);
      info.Expanded = true;
      gen.Program.RegisterByOverloadRule(std::string(def->Name.Text()), std::move(info), false);
    }
    gen.State.ClassNames.insert("Point");
    gen.LowerAs("main");
  }

  std::string Resolve(const std::string& name, const char* call) {
    auto* expr = tevko::frontend::As<CallExpr>(tevko::testing::ParseExpressionText(call, arena));
    EXPECT_NE(expr, nullptr) << call;
    return CalleeNames(gen).ResolveOverloadedCallee(name, *expr);
  }
};

TEST_F(OverloadsTest, ArgumentTypesChooseTheOverload) {
  // The program's own names for the argument-word cases.
  gen.State.InstanceClass["main.here"] = "geo_Point";  // a class behind a module prefix
  gen.Aliases().Bind(gen.Sym("main.a"), gen.Sym("main.b"));
  gen.Aliases().Bind(gen.Sym("main.b"), gen.Sym("main.c"));
  gen.State.InstanceClass["main.c"] = "Point";  // reached through two alias links
  gen.State.ImportAliasOriginal["Pt"] = "Point";
  gen.Facts().VarIndexedArrays.insert("main.buf");
  gen.State.StringValues["main.label"] = "abc";
  gen.Aliases().Bind(gen.Sym("main.text"), gen.Sym("main.label"));

  const struct {
    const char* name;
    const char* call;
    const char* expected;
  } cases[] = {
      // The exact key, from the inferred types of the literals.
      {"f", "f(300)", "f___uint16"},
      {"f", "f(3)", "f___uint8"},
      // No positional argument is "void"; keywords do not count.
      {"n", "n()", "n___void"},
      {"n", "n(x=4)", "n___void"},
      {"n", "n(4)", "n___uint8"},
      // The arity pass compares normalised types (const[T] is T).
      {"k", "k(5)", "k___const[uint8]"},
      // The defaults pass: one argument for (x, y = 10).
      {"g", "g(1)", "g___uint8_uint8"},
      {"g", "g(1, 2, 3)", "g___uint8_uint8_uint8"},
      // Nothing matches the types: the first overload the defaults pass
      // remembered, in the order the overloads were defined.
      {"g", "g(-1)", "g___uint8_uint8"},
      {"q", "q(-1)", "q___uint8"},
      // Nothing matches the arity either: the name goes on unchanged.
      {"f", "f(1, 2, 3)", "f"},
      // A name that is not overloaded is never touched.
      {"plain", "plain(300)", "plain"},
      // Strings, instances, constructor calls and byte arrays.
      {"s", "s(\"abc\")", "s___const[str]"},
      {"s", "s(text)", "s___const[str]"},
      {"p", "p(here)", "p___Point"},
      {"p", "p(a)", "p___Point"},
      {"p", "p(Point(1))", "p___Point"},
      {"p", "p(Pt(1))", "p___Point"},
      {"p", "p(buf)", "p___bytearray"},
      {"p", "p(7)", "p___uint8"},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.name, c.call), c.expected) << c.call;
}

TEST_F(OverloadsTest, AliasCyclesEndTheWalk) {
  gen.Aliases().Bind(gen.Sym("main.a"), gen.Sym("main.b"));
  gen.Aliases().Bind(gen.Sym("main.b"), gen.Sym("main.a"));
  EXPECT_EQ(Resolve("p", "p(a)"), "p___uint8");
}

} // namespace

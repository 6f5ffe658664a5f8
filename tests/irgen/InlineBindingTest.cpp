/*
 * Checks how an argument binds a parameter of an inline function. The first test calls
 * InlineExpansion::BindInlinePositional on a Generator whose inline prefix is "inline1.g.", after
 * seeding stale knowledge for the parameter, and Summary then reduces what the compile-time maps
 * hold for it and what was emitted to one string. Each row gets its own ProgramLowering and
 * Generator, so no row sees another's state. The second test compares whole bodies of keyword and
 * positional inline calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "common/CompilerError.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "StatementTestSupport.h"

using namespace tevko::ir;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::InlineExpansion;
using tevko::irgen::TypeAnnotation;
using tevko::testing::BodyOf;
using tevko::testing::Joined;

namespace {

// The inline prefix followed by the parameter name a.
constexpr const char* kParam = "inline1.g.a";

// What the compile-time maps hold for the parameter, and what was emitted.
std::string Summary(const Generator& gen) {
  const auto& s = gen.State;
  std::string out;
  auto add = [&](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
  if (const auto* c = s.Constants.find(kParam)) add("const=" + std::to_string(*c));
  if (const auto* t = s.StringValues.find(kParam)) add("str=" + *t);
  if (const auto* f = s.FloatValues.find(kParam)) add("float=" + std::to_string(*f));
  if (const auto* a = gen.Aliases().AliasMap.find(gen.Aliases().Known(kParam))) add("alias=" + *a);
  if (const auto* a = s.KnownAddresses.find(kParam)) add("addr=" + std::to_string(*a));
  if (s.KnownAddresses.contains(std::string(kParam) + "_type")) add("addr_type");
  if (s.ListLiteralParams.contains(kParam)) add("list");
  if (const auto* c = s.InstanceClass.find(kParam)) add("class=" + *c);
  if (const auto* t = s.VarTypes.find(kParam)) add("type=" + std::to_string(int(*t)));
  for (const Instr& i : gen.Body()) {
    const auto* copy = As<Copy>(i);
    add(copy != nullptr ? "copy " + *NameOf(*copy->Src) + "->" + *NameOf(*copy->Dst) : "other");
  }
  return out;
}

// type is annotation text for TypeAnnotation::Parse. value builds the argument and may seed the
// generator's state first; expected is the summary, or the message when binding throws; literal is
// source text handed over with the argument.
struct Row {
  const char* what;
  const char* type;
  std::function<ValPtr(Generator&)> value;  // null: a list literal
  const char* expected;
  const std::string* literal = nullptr;
};

TEST(InlineBindingTest, EachPositionalRowLeavesItsKnowledgeAndEmitsOnlyForRunTimeValues) {
  static const std::string kLiteral = "hi";
  const Row rows[] = {
      {"list literal", "uint8", nullptr, "list"},
      {"float to an integer type", "uint8", [](Generator&) { return ValPtr(Make<FloatConstant>(2.7)); },
       "const=2 type=0"},
      {"float to a float", "float", [](Generator&) { return ValPtr(Make<FloatConstant>(2.5)); },
       "float=2.500000 type=6"},
      {"variable holding a string, const[str]", "const[str]",
       [](Generator& g) {
         g.State.StringValues["main.s"] = "text";
         return ValPtr(Make<Variable>(tevko::testing::Sym("main.s"), DataType::UINT8));
       },
       "str=text"},
      {"variable holding a float", "int16",
       [](Generator& g) {
         g.State.FloatValues["main.f"] = -1.9;
         return ValPtr(Make<Variable>(tevko::testing::Sym("main.f"), DataType::FLOAT));
       },
       "const=-1 type=3"},
      {"const parameter, constant through an alias", "const[uint8]",
       [](Generator& g) {
         g.Aliases().Bind(g.Sym("main.k"), g.Sym("main.base"));
         g.State.Constants["main.base"] = 9;
         return ValPtr(Make<Variable>(tevko::testing::Sym("main.k"), DataType::UINT8));
       },
       "const=9"},
      {"const parameter, a function name", "const",
       [](Generator& g) {
         // With blink among the program's functions, main.blink given to a bare const parameter is
         // kept as an alias rather than refused.
         g.State.Functions["blink"] = {};
         return ValPtr(Make<Variable>(tevko::testing::Sym("main.blink"), DataType::UINT8));
       },
       "alias=main.blink type=0"},
      {"variable", "uint16", [](Generator&) { return ValPtr(Make<Variable>(tevko::testing::Sym("main.y"), DataType::UINT8)); },
       "alias=main.y type=2"},
      {"temporary holding a string id", "uint8",
       [](Generator& g) {
         // Unlike the next row's 4, this temporary holds an id interned by the program, and it
         // binds as the string abc.
         const std::int32_t id = g.Program.InternString("abc");
         g.State.Constants["tmp_7"] = id;
         return ValPtr(Make<Temporary>(tevko::testing::Sym("tmp_7"), DataType::UINT16));
       },
       "str=abc"},
      {"temporary holding a constant", "uint8",
       [](Generator& g) {
         g.State.Constants["tmp_7"] = 4;
         return ValPtr(Make<Temporary>(tevko::testing::Sym("tmp_7"), DataType::UINT8));
       },
       "const=4"},
      {"temporary holding an instance", "uint8",
       [](Generator& g) {
         g.State.InstanceClass["tmp_7"] = "Led";
         return ValPtr(Make<Temporary>(tevko::testing::Sym("tmp_7"), DataType::UINT8));
       },
       "class=Led type=0 copy tmp_7->inline1.g.a"},
      {"constant", "uint8", [](Generator&) { return ValPtr(Make<Constant>(300)); }, "const=300"},
      {"address", "ptr", [](Generator&) { return ValPtr(Make<MemoryAddress>(0x25, DataType::UINT8)); }, "addr=37"},
      {"run-time value", "int16", [](Generator&) { return ValPtr(Make<Temporary>(tevko::testing::Sym("tmp_7"), DataType::UINT8)); },
       "type=3 copy tmp_7->inline1.g.a"},
      {"const[str] from the literal", "const[str]", [](Generator& g) { return ValPtr(Make<Constant>(g.Program.InternString("hi"))); },
       "str=hi", &kLiteral},
      {"const[str] from a string id", "const[str]", [](Generator& g) { return ValPtr(Make<Constant>(g.Program.InternString("id"))); },
       "str=id"},
      {"const[str] without a string", "const[str]", [](Generator&) { return ValPtr(Make<Constant>(3)); },
       "Parameter 'a' is declared as const[str] and requires a compile-time string constant value"},
      {"const parameter, constant", "const[uint8]", [](Generator&) { return ValPtr(Make<Constant>(3)); }, "const=3"},
      {"const parameter, run-time value", "const[uint8]",
       [](Generator&) { return ValPtr(Make<Temporary>(tevko::testing::Sym("tmp_7"), DataType::UINT8)); },
       "Parameter 'a' is declared as const and requires a compile-time constant value"},
      {"const parameter, a variable that varies", "const[uint8]",
       [](Generator&) { return ValPtr(Make<Variable>(tevko::testing::Sym("main.i"), DataType::UINT8)); },
       "Parameter 'a' is declared as const[uint8] and requires a compile-time constant; 'i' varies at "
       "runtime. A loop variable only qualifies when the loop unrolls (small constant range with a simple "
       "body); otherwise select with explicit constants (if/elif or match)"},
  };
  static const std::vector<tevko::frontend::Expression*> kNoElements;
  for (const Row& row : rows) {
    ProgramLowering programLevel;
    Generator gen{programLevel};
    // Makes the parameter's full name kParam.
    gen.Inline().InlinePrefix = "inline1.g.";
    // What an earlier expansion at the same depth left behind.
    gen.State.Constants[kParam] = 99;
    gen.State.StringValues[kParam] = "stale";
    gen.Aliases().Bind(gen.Sym(kParam), gen.Sym("main.old"));
    Generator::InlineArg arg;
    tevko::frontend::ListExpr list;
    if (row.value) {
      arg.Value = row.value(gen);
      arg.Literal = row.literal;
    } else {
      // A null value marks the list row; the argument points at an empty ListExpr and the
      // parameter is only noted as a list.
      arg.List = &list;
    }
    std::string got;
    try {
      InlineExpansion(gen).BindInlinePositional("a", TypeAnnotation::Parse(row.type), arg);
      got = Summary(gen);
    } catch (const CompilerError& e) {
      // Error rows compare the message alone, since Summary is never reached.
      got = e.Message();
    }
    EXPECT_EQ(got, row.expected) << row.what;
  }
}

// A keyword argument binds its parameter as the same argument given by
// position does (an alias for a variable, a constant, a copy of a run-time
// value): g(a=1.5) held 1 in a byte where g(1.5) held the float.
TEST(InlineBindingTest, KeywordArgumentsBindAsPositionalOnes) {
  // g has one untyped parameter and one with a default of 7, so the calls cover a float, a
  // variable, a constant, a run-time sum and an overridden default, each given by keyword and by
  // position.
  const std::string g = "@inline\ndef g(a, b: uint16 = 7):\n    print(a + b)\n\ndef f(y: uint8, w: uint16):\n    ";
  const std::pair<const char*, const char*> calls[] = {
      {"g(1.5)", "g(a=1.5)"},
      {"g(y)", "g(a=y)"},
      {"g(5)", "g(a=5)"},
      {"g(y + w, 300)", "g(a=y + w, b=300)"},
      {"g(2.5, y)", "g(a=2.5, b=y)"},
  };
  for (const auto& [positional, keyword] : calls)
    EXPECT_EQ(Joined(BodyOf(g + keyword + "\n", "f")), Joined(BodyOf(g + positional + "\n", "f"))) << keyword;
}

} // namespace

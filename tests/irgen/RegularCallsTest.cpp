#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "irgen/Generator.h"
#include "irgen/CallLowering.h"
#include "support/ParseHelpers.h"

using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::irgen::FunctionInfo;
using tevko::irgen::CallLowering;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using namespace tevko::frontend;

namespace {

// Keyword binding against def f(x, y=5, z=7): the arguments in parameter
// order as source text, or the refusal's message.
struct ReorderCase {
  const char* call;
  const char* expected;
};

std::string Text(const Expression* e) {
  if (const auto* i = As<IntegerLiteral>(e)) return std::to_string(i->Value);
  if (const auto* v = As<VariableExpr>(e)) return std::string(v->Name.Text());
  return "?";
}

TEST(RegularCallsTest, ReorderCallArgsBindsKeywordsAndDefaultsInParameterOrder) {
  const ReorderCase cases[] = {
      {"f(1, 2)", "1 2"},                 // no keyword: unchanged, defaults left to the call
      {"f(1, y=2)", "1 2"},               // trailing parameters after the last bound one stay out
      {"f(1, z=9)", "1 5 9"},             // a skipped parameter takes its default
      {"f(z=9, x=1)", "1 5 9"},           // keywords in any order
      {"f(y=2, 1)", "1 2"},               // keywords may precede positional arguments
      {"f(a, y=b)", "a b"},
      {"f(y=2)", "missing argument 'x' in call to 'f'"},
      {"f(1, x=2)", "multiple values for argument 'x' in call to 'f'"},
      {"f(1, q=2)", "unknown keyword argument 'q' in call to 'f'"},
      {"f(1, y=2, y=3)", "keyword argument 'y' repeated in call to 'f'"},
      {"f(1, 2, 3, 4, y=2)", "Function 'f' expects 3 arguments, but 5 were provided"},
      {"g(x=1)", "keyword arguments are not supported in call to 'g'"},
      {"m.f(x=1)", "keyword arguments are not supported in call to 'f'"},
  };
  Arena arena;
  auto* program = tevko::testing::ParseSource("def f(x: uint8, y: uint8 = 5, z: uint8 = 7):\n    pass\n", arena);
  FunctionDef* def = program->Functions[0];
  for (const ReorderCase& c : cases) {
    ProgramLowering programLevel;
    Generator gen{programLevel};
    FunctionInfo info = FunctionInfo::Of(*def, gen.State.Signatures);
    // Only a top-level function's defaults fill in missing arguments.
    EXPECT_EQ(info.ParamDefault(1), nullptr);
    info.TopLevel = true;
    gen.State.Functions["f"] = info;
    auto* call = Cast<CallExpr>(tevko::testing::ParseExpressionText(c.call, arena));
    std::string callee = Is<VariableExpr>(call->Callee) ? Cast<VariableExpr>(call->Callee)->Name.Str() : "m.f";
    std::string got;
    try {
      for (Expression* e : CallLowering(gen).ReorderCallArgs(call->Args, gen.Sym(callee))) {
        if (!got.empty()) got += ' ';
        got += Text(e);
      }
    } catch (const CompilerError& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, c.expected) << c.call;
  }
}

} // namespace

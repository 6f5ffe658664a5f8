/*
 * Checks how inline calls are expanded into the caller's IR: the exit label each expansion gets,
 * the begin and end markers around nested expansions, the depth-numbered names of the locals
 * written inside them, the refusal of a tuple result whose unpack count does not match, and how a
 * plain exception from lowering a body is reported. The first two tests compile whole programs
 * with CompileToIr and read the bodies back. The last two drive
 * InlineExpansion::EmitInlineFunctionCall directly on a Generator that is first set to lower
 * "main".
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IR.h"
#include "irgen/Generator.h"
#include "irgen/InlineExpansion.h"
#include "support/ParseHelpers.h"
#include "support/pipeline/CompileToIr.h"

using namespace tevko::ir;
using tevko::common::Arena;
using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::ProgramLowering;
using tevko::irgen::InlineExpansion;
using tevko::testing::CompileToIr;

namespace {

// Searches by exact name. It throws instead of returning a sentinel, so a missing function fails
// the test with its name rather than through a bad reference.
const Function& FunctionNamed(const ProgramIR& program, const std::string& name) {
  for (const Function& f : program.Functions)
    if (f.Name == name) return f;
  throw std::runtime_error("no function " + name);
}

// The exit labels of the expansions in order, and every inline local written.
struct Expansions {
  std::vector<std::string> markers;  // "+name" at a begin, "-name" at an end
  std::vector<std::string> written;  // inline variables written, in order
};

// Makes one pass over the body in emission order, so each vector keeps the order the lowering
// produced. Only Copy instructions whose destination is a Variable named with the "inline" prefix
// count as writes; copies into temporaries or caller variables are skipped.
Expansions Scan(const Function& f) {
  Expansions out;
  for (const Instr& i : f.Body) {
    if (const auto* m = As<InlineExpansionMarker>(i)) out.markers.push_back((m->IsEnd ? "-" : "+") + m->FuncName);
    if (const auto* c = As<Copy>(i))
      if (const auto* v = As<Variable>(c->Dst); v != nullptr && v->Name.Text().starts_with("inline")) out.written.push_back(std::string(v->Name.Text()));
  }
  return out;
}

tevko::frontend::ProgramNode* ParseSourceOrDie(const char* source, Arena& arena) {
  return tevko::testing::ParseSource(source, arena);
}

// f contains no other labels, so the expected list holds exactly one label per expansion of g,
// numbered in the order they were emitted.
TEST(InlineExpansionTest, TwoCallsInOneStatementGetTwoExitLabels) {
  ProgramIR program = CompileToIr(
      "@inline\ndef g(a: uint8) -> uint8:\n    return a + 1\n\n"
      "def f(y: uint8) -> uint8:\n    return g(y) + g(y)\n");
  std::vector<std::string> labels;
  for (const Instr& i : FunctionNamed(program, "f").Body)
    if (const auto* l = As<Label>(i)) labels.push_back(std::string(l->Name.Text()));
  EXPECT_EQ(labels, (std::vector<std::string>{"L_0", "L_1"}));
}

// The markers nest: inner opens and closes inside outer. Depth, not a running count, names the
// locals. The second outer(...) starts after the first has closed, so it again writes
// inline1.outer.a and inline2.inner.b rather than inline3.
TEST(InlineExpansionTest, NestedExpansionsUseDepthTwoAndConsecutiveOnesDepthOne) {
  ProgramIR program = CompileToIr(
      "@inline\ndef inner(b: uint8) -> uint8:\n    return b * 3\n\n"
      "@inline\ndef outer(a: uint8) -> uint8:\n    return inner(a + 1)\n\n"
      "def f(y: uint8) -> uint8:\n    p = outer(y + 2)\n    q = outer(y + 4)\n    return p + q\n");
  Expansions e = Scan(FunctionNamed(program, "f"));
  EXPECT_EQ(e.markers, (std::vector<std::string>{"+@inl:outer", "+@inl:inner", "-@inl:inner", "-@inl:outer",
                                                 "+@inl:outer", "+@inl:inner", "-@inl:inner", "-@inl:outer"}));
  EXPECT_EQ(e.written, (std::vector<std::string>{"inline1.outer.a", "inline2.inner.b", "inline1.outer.a",
                                                 "inline2.inner.b"}));
}

// ExpectedTupleResults stands for the unpack targets the caller supplies. With 0 (pair() alone as
// a statement) the error asks for 2 targets; with 3 the error reports the mismatch against the
// declared 2.
TEST(InlineExpansionTest, TupleResultsMustMatchTheUnpacking) {
  Arena arena;
  auto* program = tevko::testing::ParseSource(
      "@inline\ndef pair() -> tuple[uint8, uint8]:\n    return 1, 2\n\ndef main():\n    pair()\n", arena);
  // Functions[0] is pair, since main is parsed after it.
  tevko::frontend::FunctionDef* def = program->Functions[0];
  auto* call = tevko::frontend::Cast<tevko::frontend::CallExpr>(tevko::testing::ParseExpressionText("pair()", arena));
  const struct {
    int targets;
    const char* message;
  } cases[] = {
      {0, "'pair' returns 2 values (uint8, uint8); unpack them into 2 targets"},
      {3, "'pair' is declared to return 2 values (uint8, uint8), but 3 unpack target(s) were given"},
  };
  for (const auto& c : cases) {
    // A fresh ProgramLowering and Generator per case, so nothing left behind by the first refused
    // expansion reaches the second.
    ProgramLowering programLevel;
    Generator gen{programLevel};
    gen.LowerAs("main");
    gen.Inline().ExpectedTupleResults = c.targets;
    try {
      InlineExpansion(gen).EmitInlineFunctionCall(*call, gen.Sym("pair"), *def);
      ADD_FAILURE() << "accepted " << c.targets << " targets";
    } catch (const CompilerError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(InlineExpansionTest, AnInternalFailureInTheBodyIsReportedAtTheCallAndMarked) {
  using namespace tevko::frontend;
  Arena arena;
  auto* program = ParseSourceOrDie("@inline\ndef g():\n    pass\n", arena);
  FunctionDef* def = program->Functions[0];
  // An operator no lowering knows stands in for a fault inside a lowering:
  // it fails with a plain exception, not a compiler error.
  auto* expr = arena.Make<BinaryExpr>(static_cast<tevko::frontend::BinaryOp>(200), arena.Make<IntegerLiteral>(1),
                                      arena.Make<IntegerLiteral>(2));
  // Replaces g's parsed `pass` body with the single bad statement.
  auto* stmt = arena.Make<ExprStmt>();
  stmt->Expr = expr;
  def->Body->Statements = {stmt};
  auto* call = Cast<CallExpr>(tevko::testing::ParseExpressionText("g()", arena));
  ProgramLowering programLevel;
  Generator gen{programLevel};
  gen.LowerAs("main");
  // The position of the call. The expected e.Line() of 6 shows that the failure inside g's body is
  // attributed to the call site and wrapped as a CompileError.
  gen.Pos.Line = 6;
  try {
    InlineExpansion(gen).EmitInlineFunctionCall(*call, gen.Sym("g"), *def);
    ADD_FAILURE() << "accepted";
  } catch (const CompilerError& e) {
    EXPECT_EQ(e.ErrorType(), "CompileError");
    EXPECT_EQ(e.Line(), 6);
    EXPECT_TRUE(e.WrapsInternalFailure());
  }
}

} // namespace

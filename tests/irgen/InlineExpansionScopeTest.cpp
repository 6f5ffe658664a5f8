// Every kind of inline expansion leaves the caller's lowering state as it
// found it, also when a compiler error leaves the body, however deeply nested;
// and none expands itself again inside its own body.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/CompilerError.h"
#include "irgen/InlineExpansionScope.h"
#include "ScanTestSupport.h"
#include "support/ParseHelpers.h"
#include "StatementTestSupport.h"

using tevko::common::CompilerError;
using tevko::irgen::Generator;
using tevko::irgen::InlineExpansionScope;

namespace {

// `f` reaches a refused cast through an expansion of the given kind.
struct Case {
  const char* kind;
  const char* source;
  // The line of f's statement, whose marker stays in force, for the
  // expansions that start their body's markers afresh (0: not checked).
  int line;
};

const Case kCases[] = {
    {"call",
     "@inline\ndef inner(b: uint8) -> uint8:\n    return int(\"x\") + b\n\n"
     "@inline\ndef outer(a: uint8) -> uint8:\n    return inner(a) + 1\n\n"
     "def f(y: uint8) -> uint8:\n    z: uint8 = y + 1\n    return outer(z)\n",
     11},
    {"super()",
     "class A:\n    def __init__(self, v: uint8):\n        self.v = int(\"x\") + v\n\n"
     "class B(A):\n    def __init__(self, v: uint8):\n        super().__init__(v)\n\n"
     "@inline\ndef outer(a: uint8) -> uint8:\n    b = B(a)\n    return b.v\n\n"
     "def f(y: uint8) -> uint8:\n    z: uint8 = y + 1\n    return outer(z)\n",
     16},
    {"operator method",
     "class V:\n    def __init__(self, x: uint8):\n        self.x = x\n\n"
     "    def __add__(self, o: V) -> uint8:\n        return int(\"x\") + self.x\n\n"
     "def f() -> uint8:\n    v = V(1)\n    return v + v\n",
     0},
    {"property setter",
     "class T:\n    def __init__(self, raw: uint8):\n        self._raw = raw\n\n"
     "    @property\n    def c(self) -> uint8:\n        return self._raw\n\n"
     "    @c.setter\n    def c(self, v: uint8):\n        self._raw = int(\"x\") + v\n\n"
     "def f():\n    t = T(1)\n    t.c = 3\n",
     0},
};

TEST(InlineExpansionScopeTest, AnErrorInANestedExpansionRestoresTheCallersState) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    // The program is scanned with `f` inline, so that nothing lowers it;
    // then `f` is lowered as a function of its own by a function level the
    // test keeps, to read its state after the error.
    std::string source = c.source;
    source.insert(source.find("def f("), "@inline\n");
    tevko::testing::GeneratorRun run;
    run.Run(source);
    tevko::frontend::FunctionDef* f = nullptr;
    for (tevko::frontend::FunctionDef* def : run.gen->State.MainProgram->Functions)
      if (def->Name == "f") f = def;
    ASSERT_NE(f, nullptr);
    f->IsInline = false;
    tevko::irgen::Generator level(*run.gen);
    try {
      level.VisitFunction(*f);
      ADD_FAILURE() << "accepted";
      continue;
    } catch (const CompilerError& e) {
      EXPECT_EQ(e.Message(), "int() argument must be numeric, not a string");
    }
    EXPECT_EQ(level.FunctionName(), "f");
    EXPECT_EQ(level.Inline().InlineDepth, 0);
    EXPECT_TRUE(level.Inline().InlineStack.empty());
    EXPECT_EQ(level.InlinePrefix(), "");
    EXPECT_EQ(level.ModulePrefix(), "");
    if (c.line != 0) {
      // One line more: the decorator.
      EXPECT_EQ(level.LastLineMarker(), c.line + 1);
    }
  }
}

// The context stays reachable while nested expansions grow the stack past
// its first allocation, and each level restores exactly what it changed.
TEST(InlineExpansionScopeTest, NestedScopesKeepTheirContextsAndUnwindInOrder) {
  tevko::irgen::ProgramLowering program;
  Generator gen(program, "mod_");
  const std::string text(200, '\n');
  const tevko::irgen::SourceLines lines(text);
  gen.State.MainSourceLines = &lines;
  tevko::common::Arena arena;
  tevko::frontend::Statement* pass = tevko::testing::ParseSource("pass\n", arena)->Statements.front();
  // The line marker of a statement on `line` is emitted.
  auto markLine = [&](int line) {
    pass->Line = line;
    gen.VisitStatement(*pass);
    ASSERT_EQ(gen.LastLineMarker(), line);
  };
  markLine(7);
  gen.Nesting().GuardDepth = 2;
  constexpr int kLevels = 20;
  auto enter = [&](auto& self, int level) -> void {
    InlineExpansionScope scope(gen, {.Prefix = "c" + std::to_string(level) + "_",
                                    .LocalPrefix = "inline" + std::to_string(level) + ".",
                                    .FunctionName = "fn" + std::to_string(level),
                                    .ReturnNames = {"r0", "r1", "r2"}});
    scope.StartLineMarkersAfresh();
    markLine(100 + level);
    ++gen.Nesting().GuardDepth;
    EXPECT_EQ(gen.Inline().InlineDepth, level);
    EXPECT_EQ(gen.InlinePrefix(), "inline" + std::to_string(level) + ".");
    if (level < kLevels) {
      try {
        self(self, level + 1);
      } catch (const CompilerError&) {
        EXPECT_EQ(gen.Inline().InlineDepth, level);
        EXPECT_EQ(gen.Inline().InlineStack.size(), static_cast<std::size_t>(level));
        EXPECT_EQ(gen.ModulePrefix(), "c" + std::to_string(level) + "_");
        EXPECT_EQ(gen.InlinePrefix(), "inline" + std::to_string(level) + ".");
        EXPECT_EQ(gen.LastLineMarker(), 100 + level);
        EXPECT_EQ(scope.Context().FunctionName, "fn" + std::to_string(level));
        EXPECT_EQ(scope.Context().GuardDepth, level + 1);
        EXPECT_EQ(scope.Context().ResultValues.size(), 3u);
        --gen.Nesting().GuardDepth;
        throw;
      }
    }
    --gen.Nesting().GuardDepth;
    throw CompilerError("CompileError", "deepest", 1, 1, 1);
  };
  EXPECT_THROW(enter(enter, 1), CompilerError);
  EXPECT_EQ(gen.Inline().InlineDepth, 0);
  EXPECT_TRUE(gen.Inline().InlineStack.empty());
  EXPECT_EQ(gen.ModulePrefix(), "mod_");
  EXPECT_EQ(gen.InlinePrefix(), "");
  EXPECT_EQ(gen.LastLineMarker(), 7);
}

// A lambda's body, one expression, takes its local names alone: the depth,
// module prefix and contexts stay those of the expansion around it, so the
// expansions inside the body are numbered and searched as without it.
TEST(InlineExpansionScopeTest, ALambdaBodyTakesOnlyItsLocalNames) {
  tevko::irgen::ProgramLowering program;
  Generator gen(program, "mod_");
  InlineExpansionScope outer(gen, {.Prefix = "c_", .LocalPrefix = "inline1.", .FunctionName = "g"});
  {
    InlineExpansionScope lambda(gen, {.LocalPrefix = "__lam0_", .LocalNamesOnly = true});
    EXPECT_EQ(gen.InlinePrefix(), "__lam0_");
    EXPECT_EQ(gen.ModulePrefix(), "c_");
    EXPECT_EQ(gen.Inline().InlineDepth, 1);
    EXPECT_EQ(gen.Inline().InlineStack.size(), 1u);
  }
  EXPECT_EQ(gen.InlinePrefix(), "inline1.");
  EXPECT_EQ(gen.ModulePrefix(), "c_");
  EXPECT_EQ(outer.Context().FunctionName, "g");
}

// An operator method or property setter that applies itself again is
// refused at the statement that starts the chain, as recursive calls are.
TEST(InlineExpansionScopeTest, SelfApplyingOperatorMethodsAndSettersAreRecursion) {
  const std::string v = "class V:\n    def __init__(self, x: uint8):\n        self.x = x\n\n";
  const std::pair<std::string, std::string> cases[] = {
      {v + "    def __add__(self, o: V) -> uint8:\n        y: uint8 = self + o\n        return y\n\n"
           "def main():\n    v = V(1)\n    w = v + v\n",
       "11: RecursionError: function '__add__' is recursive"},
      {v + "    def __getitem__(self, i: uint8) -> uint8:\n        return self[i]\n\n"
           "def main():\n    v = V(1)\n    q = v[0]\n",
       "10: RecursionError: function '__getitem__' is recursive"},
      {"class A:\n    def __init__(self):\n        self._x = 0\n\n"
       "    @property\n    def x(self) -> uint8:\n        return self._x\n\n"
       "    @x.setter\n    def x(self, v: uint8):\n        self.x = v\n\n"
       "def main():\n    a = A()\n    a.x = 3\n",
       "15: RecursionError: function 'x' is recursive"},
  };
  for (const auto& [source, refusal] : cases)
    EXPECT_EQ(tevko::testing::RefusalOf(source),
              refusal + "; Tevko has no call frame for inlined or ZCA methods, so recursion is not supported — "
                        "rewrite it as a loop");
}

} // namespace

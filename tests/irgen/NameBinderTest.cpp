#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "common/Arena.h"
#include "common/CompilerError.h"
#include "frontend/NodeChildren.h"
#include "irgen/InstanceRenaming.h"
#include "irgen/NameBinder.h"
#include "support/ParseHelpers.h"

using tevko::frontend::Expression;
using tevko::frontend::NodeFamily;
using tevko::frontend::NodeKindSet;
using tevko::frontend::ProgramNode;
using tevko::frontend::Statement;
using tevko::frontend::VariableExpr;
using tevko::irgen::NameBinder;
using tevko::irgen::NameBinding;
namespace NameBindings = tevko::irgen::NameBindings;

namespace {

// Each name in `program` with what the step bound its reads to (the first
// read of each name met by the walk).
std::map<std::string, std::optional<NameBinding>> BindingsByName(const ProgramNode& program) {
  std::map<std::string, std::optional<NameBinding>> out;
  auto visitExpression = [&](const Expression* root) {
    tevko::frontend::ForEachNestedExpression(root, NodeKindSet::Family(NodeFamily::Expression),
                                             [&](const Expression* e) {
                                               const auto* v = tevko::frontend::As<VariableExpr>(e);
                                               if (v == nullptr) return;
                                               // A store's target is no read: a read of the name decides.
                                               std::optional<NameBinding>& slot = out[std::string(v->Name.Text())];
                                               if (!slot) slot = NameBindings::Of(*v);
                                             });
  };
  auto visitStatement = [&](const Statement* root) {
    tevko::frontend::ForEachNestedStatement(root, NodeKindSet::Family(NodeFamily::Statement),
                                            [&](const Statement* s) {
                                              tevko::frontend::ForEachChildExpression(s, visitExpression);
                                            });
  };
  for (const auto* def : program.Functions) visitStatement(def);
  for (const Statement* s : program.Statements) visitStatement(s);
  return out;
}

struct Bound {
  tevko::common::Arena arena;
  tevko::irgen::ModuleMap modules;
  ProgramNode* main = nullptr;

  void Bind(const std::string& source) {
    main = tevko::testing::ParseSource(source, arena);
    const ProgramNode* failing = nullptr;
    NameBinder::BindProgram(*main, modules, tevko::irgen::SourceLines(), tevko::irgen::LinesMap(),
                            [](std::string_view name) { return name == "F_KNOWN"; }, failing);
  }
};

// Every kind of binding, told apart where Python's scoping tells them apart:
// a method skips its class body, a nested function sees its enclosing
// function's names, a comprehension's variable is its own.
TEST(NameBinderTest, EachReadIsBoundToWhatItNames) {
  Bound b;
  b.Bind(
      "import lib\n"
      "from lib import thing as alias\n"
      "limit = 3\n"
      "\n"
      "class Box:\n"
      "    SIZE = 2\n"
      "    TWICE = SIZE * 2\n"
      "\n"
      "    def get(self) -> int:\n"
      "        return self.value\n"
      "\n"
      "def outer(param: int) -> int:\n"
      "    local = param + limit\n"
      "    @inline\n"
      "    def inner(q: int) -> int:\n"
      "        return q + local\n"
      "    squares = [k * k for k in range(local)]\n"
      "    return inner(alias) + lib.count + len(squares) + F_KNOWN + probe()\n");
  const auto got = BindingsByName(*b.main);
  const std::map<std::string, std::optional<NameBinding>> expected = {
      {"SIZE", NameBinding::ClassBody},  {"self", NameBinding::Parameter}, {"param", NameBinding::Parameter},
      {"limit", NameBinding::Global},     {"q", NameBinding::Parameter},    {"local", NameBinding::Enclosing},
      {"k", NameBinding::Local},          {"range", NameBinding::Builtin},  {"inner", NameBinding::Local},
      {"alias", NameBinding::Import},     {"lib", NameBinding::Import}, {"len", NameBinding::Builtin},
      {"squares", NameBinding::Local},    {"F_KNOWN", NameBinding::Builtin}, {"probe", NameBinding::External},
  };
  for (const auto& [name, binding] : expected) {
    const auto found = got.find(name);
    ASSERT_NE(found, got.end()) << name;
    EXPECT_EQ(found->second, binding) << name;
  }
}

// A read of a name the program does not call is refused with Python's
// NameError; a call of one is a function outside the program.
TEST(NameBinderTest, OnlyAnUnboundValueIsRefused) {
  Bound accepted;
  EXPECT_NO_THROW(accepted.Bind("def f():\n    probe(1)\n"));
  Bound refused;
  try {
    refused.Bind("def f():\n    probe(nope)\n");
    FAIL() << "expected a NameError";
  } catch (const tevko::common::CompilerError& e) {
    EXPECT_EQ(e.ErrorType(), "NameError");
    EXPECT_EQ(e.Message(), "name 'nope' is not defined");
    EXPECT_EQ(e.Line(), 2);
  }
}

// A name no scope of a module binds is decided for that module: a star
// import of another module binds it there and nowhere else; and a name
// only called is a function outside the program at its calls, not at a
// read of its value.
TEST(NameBinderTest, ANameNoScopeBindsIsDecidedForEachModuleAndEachRead) {
  auto nameErrorLine = [](Bound& b, const std::string& source) {
    try {
      b.Bind(source);
    } catch (const tevko::common::CompilerError& e) {
      EXPECT_EQ(e.ErrorType(), "NameError");
      return e.Line();
    }
    return 0;
  };
  Bound calledThenRead;
  EXPECT_EQ(nameErrorLine(calledThenRead, "def f():\n    probe(1)\n    return probe\n"), 3);

  Bound b;
  b.modules["lib"] = tevko::testing::ParseSource("thing = 1\n", b.arena);
  ProgramNode* mid = tevko::testing::ParseSource("from lib import *\n\ndef g():\n    return thing\n", b.arena);
  b.modules["mid"] = mid;
  EXPECT_EQ(nameErrorLine(b, "import mid\n\ndef f():\n    return thing\n"), 4);
  EXPECT_EQ(BindingsByName(*mid).at("thing"), NameBinding::Import);
  EXPECT_EQ(nameErrorLine(b, "import mid\n\ndef f():\n    return mid.g()\n"), 0);
}

// The binder skips the search for names bound by assignment expressions
// when the parser met none: wherever one stands, the parser must note it,
// and the name it binds is then bound for the reads of its scope.
TEST(NameBinderTest, AssignmentExpressionsAreMetWhereverTheyStand) {
  struct Case {
    const char* where;
    const char* source;
    const char* module;  // an imported module's source, or null
  };
  const Case cases[] = {
      {"function", "def f() -> int:\n    if (n := 3) > 1:\n        return n\n    return 0\n", nullptr},
      {"loop condition", "def f():\n    k = 9\n    while (n := k - 1) > 0:\n        k = n\n", nullptr},
      {"method", "class C:\n    def m(self) -> int:\n        return (n := 2) + n\n", nullptr},
      {"nested function",
       "def f() -> int:\n    @inline\n    def g() -> int:\n        return (n := 2) + n\n    return g()\n", nullptr},
      {"comprehension", "def f() -> int:\n    s = [k for k in range(4) if (n := k) > 1]\n    return n\n", nullptr},
      {"lambda", "def f() -> int:\n    g = lambda v: (n := v) + n\n    return g(1)\n", nullptr},
      {"module level", "print((n := 2) + n)\n", nullptr},
      {"f-string", "def f() -> int:\n    print(f\"{(n := 2)}\")\n    return n\n", nullptr},
      {"imported module", "import lib\n", "def h() -> int:\n    return (n := 4) + n\n"},
  };
  for (const Case& c : cases) {
    tevko::common::Arena arena;
    ProgramNode* main = tevko::testing::ParseSource(c.source, arena);
    tevko::irgen::ModuleMap modules;
    if (c.module != nullptr) modules["lib"] = tevko::testing::ParseSource(c.module, arena);
    const ProgramNode* failing = nullptr;
    const auto names = tevko::irgen::InstanceRenaming::Apply(*main, modules, failing);
    EXPECT_TRUE(names.AssignmentExpressions) << c.where;
    EXPECT_NO_THROW(NameBinder::BindProgram(*main, modules, tevko::irgen::SourceLines(), tevko::irgen::LinesMap(),
                                            [](std::string_view) { return false; }, failing,
                                            names.AssignmentExpressions))
        << c.where;
  }
  tevko::common::Arena arena;
  ProgramNode* plain = tevko::testing::ParseSource("def f(n: int) -> int:\n    return n\n", arena);
  const ProgramNode* failing = nullptr;
  EXPECT_FALSE(tevko::irgen::InstanceRenaming::Apply(*plain, tevko::irgen::ModuleMap(), failing).AssignmentExpressions);
}

// The binder looks for `global` declarations only in a module whose parser
// met one: wherever one stands, the parser must note it, and the bindings
// and refusals are those of the walk that looks everywhere.
TEST(NameBinderTest, GlobalDeclarationsAreMetWhereverTheyStand) {
  struct Case {
    const char* where;
    const char* source;
  };
  const Case cases[] = {
      {"function", "def f():\n    global g\n    g = 1\nprint(g)\n"},
      {"module level", "global g\nprint(g)\ng = 1\n"},
      {"method", "class C:\n    def m(self):\n        global g\n        g = 2\nprint(g)\n"},
      {"nested function", "def f():\n    @inline\n    def h():\n        global g\n        g = 3\n    h()\nprint(g)\n"},
      {"branch of a loop", "def f(k: int):\n    while k > 0:\n        if k == 2:\n            global g\n        k -= 1\n"
                           "        g = k\nprint(g)\n"},
      {"declared and bound at module level", "g = 0\n\ndef f():\n    global g\n    g = 1\nprint(g)\n"},
      {"none", "g = 0\n\ndef f() -> int:\n    return g\nprint(g)\n"},
      {"none and an unbound read", "def f() -> int:\n    g = 1\n    return g\nprint(g)\n"},
  };
  auto outcome = [](ProgramNode& main) {
    const ProgramNode* failing = nullptr;
    try {
      NameBinder::BindProgram(main, tevko::irgen::ModuleMap(), tevko::irgen::SourceLines(), tevko::irgen::LinesMap(),
                              [](std::string_view) { return false; }, failing);
    } catch (const tevko::common::CompilerError& e) {
      return e.ErrorType() + ": " + e.Message();
    }
    std::string bindings;
    for (const auto& [name, binding] : BindingsByName(main))
      bindings += name + "=" + (binding ? std::to_string(static_cast<int>(*binding)) : "-") + " ";
    return bindings;
  };
  for (const Case& c : cases) {
    tevko::common::Arena arena;
    ProgramNode* parsed = tevko::testing::ParseSource(c.source, arena);
    bool any = false;
    auto look = [&](const Statement* root) {
      tevko::frontend::ForEachNestedStatement(root, NodeKindSet::Family(NodeFamily::Statement), [&](const Statement* s) {
        any = any || tevko::frontend::Is<tevko::frontend::GlobalStmt>(s);
      });
    };
    for (const auto* def : parsed->Functions) look(def);
    for (const Statement* s : parsed->Statements) look(s);
    EXPECT_EQ(parsed->GlobalDeclarations, any) << c.where;
    ProgramNode* walked = tevko::testing::ParseSource(c.source, arena);
    walked->GlobalDeclarations = true;
    EXPECT_EQ(outcome(*parsed), outcome(*walked)) << c.where;
  }
}

// The module's straight-line code refuses a read that certainly runs before
// any statement binds the name, and only that: a read under a branch that
// may not run, a name an earlier statement (at any depth) or a function's
// definition binds, a declared or imported name are left alone. The walk
// that skips the search for assignment expressions decides as the one that
// makes it.
TEST(NameBinderTest, TheModulesStraightLineCodeRefusesOnlyAReadBeforeAnyBinding) {
  struct Case {
    const char* where;
    const char* source;
    int refusedLine;  // the NameError's line; 0 when the program is accepted
  };
  const Case cases[] = {
      {"read then bound", "print(x)\nx = 1\n", 1},
      {"bound then read", "x = 1\nprint(x)\n", 0},
      {"read in its own binding", "x = x + 1\n", 1},
      {"read later in a function", "def f():\n    return x\nx = 1\nprint(f())\n", 0},
      {"function defined later", "print(f())\ndef f():\n    return 1\n", 0},
      {"conditional branch", "y = 1 if True else x\nx = 2\n", 0},
      {"condition of a conditional", "y = 1 if x else 2\nx = 2\n", 1},
      {"right of or", "y = True or x\nx = 2\n", 0},
      {"left of and", "y = x and True\nx = 2\n", 1},
      {"branch inside a call", "print(len([1]) if False else x)\nx = 2\n", 0},
      {"comprehension's first iterable", "y = [k for k in range(x)]\nx = 3\n", 1},
      {"conditional first iterable", "y = [k for k in range(x if False else 1)]\nx = 3\n", 0},
      {"bound inside an earlier if", "if True:\n    x = 1\nprint(x)\n", 0},
      {"bound inside a later if", "print(x)\nif True:\n    x = 1\n", 1},
      {"second statement of two", "x = 1\ny = 2\nprint(x + y)\nz = 3\n", 0},
      {"declared global", "global x\nprint(x)\nx = 1\n", 0},
  };
  auto refusedLine = [](const char* source, bool assignmentExpressions) {
    tevko::common::Arena arena;
    ProgramNode* main = tevko::testing::ParseSource(source, arena);
    const ProgramNode* failing = nullptr;
    try {
      NameBinder::BindProgram(*main, tevko::irgen::ModuleMap(), tevko::irgen::SourceLines(), tevko::irgen::LinesMap(),
                              [](std::string_view) { return false; }, failing, assignmentExpressions);
    } catch (const tevko::common::CompilerError& e) {
      EXPECT_EQ(e.ErrorType(), "NameError") << source;
      return e.Line();
    }
    return 0;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusedLine(c.source, false), c.refusedLine) << c.where;
    EXPECT_EQ(refusedLine(c.source, true), c.refusedLine) << c.where;
  }
}

// `nonlocal` names a variable of an enclosing function; at module level, naming a module global or a name an enclosing
// function declares global, or a parameter of its own function, it is the
// SyntaxError Python raises while compiling (a top-level one was taken as a
// declaration and the read before it refused as unbound).
TEST(NameBinderTest, NonlocalNamesAVariableOfAnEnclosingFunction) {
  struct Case {
    const char* where;
    const char* source;
    int line;             // the SyntaxError's line; 0 when the program is accepted
    const char* message;  // its message
  };
  const Case cases[] = {
      {"module level", "nonlocal x\nprint(x)\nx = 1\n", 1, "nonlocal declaration not allowed at module level"},
      {"module level after a read", "print(x)\nnonlocal x\nx = 1\n", 2,
       "nonlocal declaration not allowed at module level"},
      {"module level inside an if", "if True:\n    nonlocal x\n", 2, "nonlocal declaration not allowed at module level"},
      {"module global", "x = 1\ndef f():\n    nonlocal x\n    x = 2\n", 3, "no binding for nonlocal 'x' found"},
      {"class at module level", "class C:\n    nonlocal x\n", 2, "no binding for nonlocal 'x' found"},
      {"enclosing global",
       "def g():\n    x = 1\n    @inline\n    def f():\n        global x\n        @inline\n        def h():\n"
       "            nonlocal x\n",
       8, "no binding for nonlocal 'x' found"},
      {"own parameter", "def g(x):\n    y = 1\n    nonlocal x\n", 3, "name 'x' is parameter and nonlocal"},
      {"enclosing local", "def g():\n    x = 1\n    @inline\n    def f():\n        nonlocal x\n        x = 2\n", 0, ""},
      {"enclosing parameter", "def g(x):\n    @inline\n    def f():\n        nonlocal x\n        x = 2\n", 0, ""},
      {"enclosing nonlocal",
       "def g():\n    x = 1\n    @inline\n    def f():\n        nonlocal x\n        @inline\n        def h():\n"
       "            nonlocal x\n",
       0, ""},
  };
  for (const Case& c : cases) {
    tevko::common::Arena arena;
    ProgramNode* main = tevko::testing::ParseSource(c.source, arena);
    const ProgramNode* failing = nullptr;
    try {
      NameBinder::BindProgram(*main, tevko::irgen::ModuleMap(), tevko::irgen::SourceLines(), tevko::irgen::LinesMap(),
                              [](std::string_view) { return false; }, failing);
      EXPECT_EQ(c.line, 0) << c.where;
    } catch (const tevko::common::CompilerError& e) {
      EXPECT_EQ(e.ErrorType(), "SyntaxError") << c.where;
      EXPECT_EQ(e.Line(), c.line) << c.where;
      EXPECT_EQ(e.Message(), c.message) << c.where;
    }
  }
}

} // namespace

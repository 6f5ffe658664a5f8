// The renaming of flattened instances whose fields would meet another name:
// the quick looks that pass over a function (for what its statements bind,
// then for a name an instance's fields could meet) must rename exactly
// what the full search renames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/NodeChildren.h"
#include "irgen/InstanceRenaming.h"
#include "support/ParseHelpers.h"

using tevko::frontend::Expression;
using tevko::frontend::NodeFamily;
using tevko::frontend::NodeKindSet;
using tevko::frontend::ProgramNode;
using tevko::frontend::Statement;
using tevko::frontend::VariableExpr;

namespace {

// Every name the program's expressions hold, in the order of the tree, and
// the names its loops and declarations bind.
std::vector<std::string> NamesOf(const ProgramNode& program) {
  // Walks every statement nested under each root. It records a for loop's variable and an
  // annotated assignment's name, then every VariableExpr found inside that statement's child
  // expressions, in tree order. Since the two runs are compared as whole lists, equal lists mean
  // both decisions renamed the same names at the same places.
  std::vector<std::string> names;
  auto statement = [&](const Statement* root) {
    tevko::frontend::ForEachNestedStatement(root, NodeKindSet::Family(NodeFamily::Statement), [&](const Statement* s) {
      if (const auto* loop = tevko::frontend::As<tevko::frontend::ForStmt>(s)) names.push_back(loop->Var.Str());
      if (const auto* ann = tevko::frontend::As<tevko::frontend::AnnAssign>(s)) names.push_back(ann->Name.Str());
      tevko::frontend::ForEachChildExpression(s, [&](const Expression* child) {
        tevko::frontend::ForEachNestedExpression(child, NodeKindSet::Family(NodeFamily::Expression),
                                                 [&](const Expression* e) {
                                                   if (const auto* v = tevko::frontend::As<VariableExpr>(e))
                                                     names.push_back(v->Name.Str());
                                                 });
      });
    });
  };
  // Function definitions are walked before top-level statements. Passing def as a Statement root
  // also takes in the function's body.
  for (const auto* def : program.Functions) statement(def);
  for (const Statement* s : program.Statements) statement(s);
  return names;
}

struct Case {
  const char* where;
  const char* source;
  // Checked only by its first character: an empty text means the case expects no rename.
  const char* renamed;  // a name only a rename gives, or "" when nothing is renamed
};

// P has the fields x and y_z, so a flattened instance p yields the names p_x and p_y_z. A case
// whose source already uses such a name, or a longer name under one (p_y_z_w), expects p to be
// renamed to p1. A name under p that is no field (p_y), or one that only starts alike (px, pp_x),
// expects nothing.
constexpr const char* kClass =
    "class P:\n    def __init__(self, x: int):\n        self.x = x\n        self.y_z = x\n\n";

// Negative cases mark where no flattened instance exists in the scope that meets the name: a
// parameter typed P, an instance only passed as an argument, a loop over plain numbers, or a
// module-level instance whose p_x is a function's own local. In "two functions renamed in turn", g
// already holds p1, so its instance must become p2.
const Case kCases[] = {
    {"a local meets a field", "def f() -> int:\n    p_x = 5\n    p = P(1)\n    return p.x + p_x\n", "p1"},
    {"no name meets a field", "def f() -> int:\n    q = 5\n    p = P(1)\n    return p.x + q\n", ""},
    {"a global read meets a field", "p_x = 3\n\ndef f() -> int:\n    p = P(1)\n    return p.x + p_x\n", "p1"},
    {"a name under the instance that no field is", "def f() -> int:\n    p_y = 2\n    p = P(1)\n    return p.x + p_y\n",
     ""},
    {"a field and more", "def f() -> int:\n    p_y_z_w = 2\n    p = P(1)\n    return p.x + p_y_z_w\n", "p1"},
    {"an instance under another's field", "def f() -> int:\n    p = P(1)\n    p_x = P(2)\n    return p.x + p_x.x\n",
     "p1"},
    {"a name that only starts alike",
     "def f() -> int:\n    p = P(1)\n    px = 2\n    pp_x = 3\n    return p.x + px + pp_x\n", ""},
    {"a lambda's parameter", "def f() -> int:\n    p = P(1)\n    g = lambda p_x: p_x + 1\n    return g(p.x)\n", "p1"},
    {"a comprehension's variable",
     "def f() -> int:\n    p = P(1)\n    xs = [p_x * 2 for p_x in range(3)]\n    return p.x + xs[0]\n", "p1"},
    {"a loop over instances",
     "def f() -> int:\n    p_x = 1\n    for p in [P(1), P(2)]:\n        p_x = p.x\n    return p_x\n",
     "p1"},
    {"a parameter is no instance here", "def f(p: P) -> int:\n    p_x = 2\n    return p.x + p_x\n", ""},
    {"a global instance",
     "p = P(1)\n\ndef f() -> int:\n    global p\n    p_x = 2\n    p = P(3)\n    return p.x + p_x\n",
     ""},
    {"an assignment expression",
     "def f() -> int:\n    p_x = 1\n    if (p := P(2)) is not None:\n        return p.x + p_x\n    return 0\n", "p1"},
    {"an assignment expression in an f-string",
     "def f() -> int:\n    p_x = 1\n    print(f\"{(p := P(2)).x}\")\n    return p.x + p_x\n", "p1"},
    {"a loop over a name when no call makes an instance",
     "def f() -> int:\n    xs = [1, 2]\n    p_x = 0\n    for p in xs:\n        p_x = p_x + p\n    return p_x\n", ""},
    {"a function made instance",
     "def mk() -> P:\n    return P(1)\n\ndef f() -> int:\n    p = mk()\n    p_x = 1\n    return p.x + p_x\n",
     "p1"},
    {"a tuple's element", "def f() -> int:\n    p, n = P(1), 2\n    p_x = n\n    return p.x + p_x\n", "p1"},
    {"a with statement's name", "def f() -> int:\n    p_x = 1\n    with P(1) as p:\n        return p.x + p_x\n", "p1"},
    {"bound inside a branch",
     "def f(k: int) -> int:\n    p_x = 1\n    if k > 0:\n        p = P(k)\n        return p.x + p_x\n    return 0\n",
     "p1"},
    {"an instance only passed on",
     "def g(p: P) -> int:\n    return p.x\n\ndef f() -> int:\n    p_x = 1\n    return g(P(1)) + p_x\n",
     ""},
    {"a module-level instance", "p = P(1)\np_x = 2\nprint(p.x + p_x)\n", "p1"},
    {"a module-level instance and a name only read", "p = P(1)\nprint(p.x + p_x)\n", "p1"},
    {"a module-level instance alone", "p = P(1)\nq_x = 2\nprint(p.x + q_x)\n", ""},
    {"a module-level instance and a function's local",
     "p = P(1)\n\ndef f() -> int:\n    p_x = 2\n    return p.x + p_x\n", ""},
    {"a module-level instance and a function's global",
     "p = P(1)\n\ndef f() -> int:\n    global p_x\n    p_x = 2\n    return p.x\n", "p1"},
    {"a nested function's instance",
     "def f() -> int:\n    @inline\n    def g() -> int:\n        p = P(1)\n        p_x = 3\n        return p.x + p_x\n"
     "    return g()\n",
     "p1"},
    {"a method's instance",
     "class Q:\n    def m(self) -> int:\n        p = P(1)\n        p_x = 2\n        return p.x + p_x\n", "p1"},
    {"two functions renamed in turn",
     "def f() -> int:\n    p = P(1)\n    p_x = 2\n    return p.x + p_x\n\n"
     "def g() -> int:\n    p = P(1)\n    p1 = 5\n    p_x = 2\n    return p.x + p_x + p1\n",
     "p2"},
    {"an annotated instance", "def f() -> int:\n    p: P = P(1)\n    p_x: int = 1\n    return p.x + p_x\n", "p1"},
    {"a module-level instance inside a branch", "if True:\n    p = P(1)\n    p_x = 2\n    print(p.x + p_x)\n", "p1"},
    {"a loop over a module-level display of instances",
     "ps = [P(1), P(2)]\n\ndef f() -> int:\n    p_x = 0\n    for p in ps:\n        p_x = p.x\n    return p_x\n", "p1"},
    {"an instance in a method nested in a loop's body",
     "for k in range(2):\n    class Q:\n        def m(self) -> int:\n            p = P(1)\n            p_x = 2\n"
     "            return p.x + p_x\n",
     "p1"},
    {"a global read deep in a call's arguments",
     "p_x = [3]\n\ndef g(k: int) -> int:\n    return k\n\ndef f() -> int:\n    p = P(1)\n    return g(p.x + g(p_x[0]))\n",
     "p1"},
    {"a global read in a loop's condition",
     "p_x = 3\n\ndef f() -> int:\n    p = P(1)\n    n = 0\n    while n < p_x:\n        n = n + p.x\n    return n\n", "p1"},
    {"a global read as a nested function's default",
     "p_x = 3\n\ndef f() -> int:\n    p = P(1)\n    @inline\n    def g(k: int = p_x) -> int:\n        return k\n    return p.x + g()\n",
     "p1"},
    {"a global read only inside a nested function",
     "p_x = 3\n\ndef f() -> int:\n    p = P(1)\n    @inline\n    def g() -> int:\n        return p_x\n    return p.x + g()\n", ""},
    {"a second instance's name read under the first's",
     "def f() -> int:\n    p = P(1)\n    q = P(2)\n    return p.x + q.x + p_y_z\n", "p1"},
    {"instances only as arguments and in a display of numbers",
     "def f() -> int:\n    p_x = 1\n    xs = [1, 2]\n    for p in [3, 4]:\n        p_x = p_x + p\n    return P(p_x).x\n", ""},
};

// Each case is parsed afresh for each run because Apply rewrites the tree in place. The quick look
// (decideAll false) and the full search (true) must then leave identical names.
TEST(InstanceRenamingTest, QuickLookRenamesWhatTheFullSearchRenames) {
  for (const Case& c : kCases) {
    const std::string source = std::string(kClass) + c.source;
    std::vector<std::string> names[2];
    for (const bool decideAll : {false, true}) {
      tevko::common::Arena arena;
      ProgramNode* program = tevko::testing::ParseSource(source, arena);
      // Output parameter of Apply; its value is not checked here.
      const ProgramNode* failing = nullptr;
      // An empty ModuleMap, so only the names of this one source take part.
      tevko::irgen::InstanceRenaming::Apply(*program, tevko::irgen::ModuleMap(), failing, decideAll);
      names[decideAll ? 1 : 0] = NamesOf(*program);
    }
    EXPECT_EQ(names[0], names[1]) << c.where;
    // Whether the expected rename appears is read from the full-search run. The quick look has
    // already been shown equal to it.
    const bool renamed = std::find(names[1].begin(), names[1].end(), std::string(c.renamed)) != names[1].end();
    EXPECT_EQ(renamed, *c.renamed != '\0') << c.where;
  }
}

} // namespace

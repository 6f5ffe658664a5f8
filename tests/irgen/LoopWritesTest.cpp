/*
 * Checks how irgen lists the names a loop writes. A while loop goes through CollectLoopWrites,
 * given its condition and body. A for loop goes through CollectForLoopWrites, which must return
 * what the general walk returns and also report whether the body rebinds the loop variable. Each
 * case parses a small `def f():` into its own arena, takes the loop node out of the tree and
 * compares the returned list in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/NodeChildren.h"
#include "irgen/LoopWrites.h"
#include "support/ParseHelpers.h"

using namespace tevko::frontend;
using tevko::common::Arena;

namespace {

// The names written by the loop of `def f():` whose first statement is a while.
std::vector<std::string> Writes(const std::string& loop) {
  // The arena owns every parsed node and dies with this call; the result is a vector of strings,
  // so nothing returned points into it.
  Arena arena;
  ProgramNode* program = tevko::testing::ParseSource("def f():\n" + loop, arena);
  // Every case's body starts with a while, so the front statement is taken as one; its condition
  // goes to the collector separately, which is how the condition's `c :=` reaches the list.
  const auto* w = Cast<WhileStmt>(program->Functions.front()->Body->Statements.front());
  return tevko::irgen::CollectLoopWrites(w->Condition, w->Body);
}

// Lists are compared in order, so the cases fix the collector's order: condition before body, a
// for target before its body, a right-hand side's := before the assignment's own target (w before
// s).
TEST(LoopWritesTest, NamesALoopWrites) {
  using V = std::vector<std::string>;
  // A name written twice appears once (x = x then x = 2), an attribute target is kept as its
  // dotted text (led.level), and calls and subscript stores add no name.
  const std::pair<const char*, V> cases[] = {
      {"    while n > 0:\n        n = n - 1\n", V{"n"}},
      {"    while a < 100:\n        a, b = b, a + b\n", V{"a", "b"}},
      {"    while x:\n        x += 1\n        y: uint8 = 2\n", V{"x", "y"}},
      {"    while (c := read()) != 0:\n        total = total + c\n", V{"c", "total"}},
      {"    while k:\n        for i in range(3):\n            s = i\n", V{"i", "s"}},
      {"    while k:\n        led.level = 1\n", V{"led.level"}},
      {"    while k:\n        if k > 3:\n            a = 1\n        elif k > 2:\n            b = 2\n        else:\n            c = 3\n",
       V{"a", "b", "c"}},
      {"    while k:\n        match k:\n            case [p, 2]:\n                q = p\n            case 5 as r:\n                pass\n",
       V{"p", "q", "r"}},
      {"    while k:\n        with lock as held:\n            m = held\n", V{"held", "m"}},
      {"    while k:\n        try:\n            t = 1\n        except ValueError:\n            u = 2\n        finally:\n            v = 3\n",
       V{"t", "u", "v"}},
      {"    while k:\n        while j:\n            j = j - 1\n            k = 0\n", V{"j", "k"}},
      {"    while k:\n        x = x\n        x = 2\n", V{"x"}},
      {"    while k:\n        print(k)\n        buf[k] = 1\n", V{}},
      // A := inside a comprehension binds in the loop's scope; a nested def's
      // and a lambda's bindings are their own.
      {"    while k:\n        s = [(w := i) for i in range(3)]\n", V{"w", "s"}},
      {"    while k:\n        @inline\n        def g():\n            z = 1\n        h = lambda: (y := 2)\n", V{"h"}},
  };
  for (const auto& [loop, expected] : cases) EXPECT_EQ(Writes(loop), expected) << loop;
}

// The `for` loops of `def f():` + body, outermost first, with the function.
struct Loops {
  // The function is kept with its loops; All holds every for statement at any depth, filled in
  // walk order.
  const FunctionDef* Def = nullptr;
  std::vector<const ForStmt*> All;
};

// The parse goes into the caller's arena, so Def and the loop pointers are valid only while that
// arena lives.
Loops LoopsOf(const std::string& body, Arena& arena) {
  Loops loops;
  ProgramNode* program = tevko::testing::ParseSource("def f():\n" + body, arena);
  loops.Def = program->Functions.front();
  ForEachNestedStatement(loops.Def->Body, NodeKindSet::Family(NodeFamily::Statement), [&](const Statement* s) {
    if (const auto* loop = As<ForStmt>(s)) loops.All.push_back(loop);
  });
  return loops;
}

// One walk gives a loop's writes as the general walk lists them, and
// whether its body writes the loop variable.
TEST(LoopWritesTest, ForLoopWritesAndItsVariable) {
  // The bool is whether the body rebinds i: an inner `for i`, or an `i += 1` under an if, counts;
  // writing the range bound n or the attribute p.i does not.
  const std::pair<const char*, bool> cases[] = {
      {"    for i in range(3):\n        x = i\n", false},
      {"    for i in range(3):\n        i = 2\n", true},
      {"    for i in range(n):\n        n = n - 1\n", false},
      {"    for i in range(3):\n        for i in range(2):\n            pass\n", true},
      {"    for i in range(3):\n        if i > 1:\n            i += 1\n", true},
      {"    for i in range(3):\n        p.i = 1\n        q = p.i\n", false},
  };
  for (const auto& [body, writesVar] : cases)
    for (const bool memberReads : {false, true}) {
      Arena arena;
      const ForStmt& loop = *LoopsOf(body, arena).All.front();
      // The flag starts as the opposite of the expected answer, so the check below passes only if
      // CollectForLoopWrites sets it, whichever way the answer goes.
      bool bodyWritesVar = !writesVar;
      // The general walk gets no condition and the for statement itself as its body, so the loop's
      // target and body are walked as they would be inside a while.
      EXPECT_EQ(tevko::irgen::CollectForLoopWrites(loop, memberReads, bodyWritesVar),
                tevko::irgen::CollectLoopWrites(nullptr, &loop, memberReads))
          << body;
      EXPECT_EQ(bodyWritesVar, writesVar) << body;
    }
}

} // namespace

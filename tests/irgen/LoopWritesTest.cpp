#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irgen/LoopWrites.h"
#include "support/ParseHelpers.h"

using namespace tevko::frontend;
using tevko::common::Arena;

namespace {

// The names written by the loop of `def f():` whose first statement is a while.
std::vector<std::string> Writes(const std::string& loop) {
  Arena arena;
  ProgramNode* program = tevko::testing::ParseSource("def f():\n" + loop, arena);
  const auto* w = Cast<WhileStmt>(program->Functions.front()->Body->Statements.front());
  return tevko::irgen::CollectLoopWrites(w->Condition, w->Body);
}

TEST(LoopWritesTest, NamesALoopWrites) {
  using V = std::vector<std::string>;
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

} // namespace

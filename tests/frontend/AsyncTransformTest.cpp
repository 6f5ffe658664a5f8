/*
 * Tests for AsyncTransform, which lowers async defs and generator functions into classes. Each
 * class has an __init__ that stores fields and a poll method that runs a numbered state machine.
 * Lowered parses the source into an arena, optionally adjusts the tree, runs TransformProgram,
 * then looks up classes, methods and functions and renders them as text with SourceView.
 * PollInterpreter runs a lowered class with a settable Clock and records the calls made in Trace.
 * The tests show that poll returns 0 when finished, 1 to make progress or keep waiting, and 2 once
 * a yielded value is stored in _value.
 */
#include "frontend/AsyncTransform.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/CompilerError.h"
#include "frontend/AsyncTransformTestSupport.h"

namespace tevko::frontend {
namespace {

using testing::ParseSource;
using testing::PollInterpreter;
using testing::SourceView;

// arena is declared first, so it is built before the tree is parsed into it and outlives any use
// of program.
struct Lowered {
  common::Arena arena;
  ProgramNode* program = nullptr;

  // `prepare` adjusts the parsed tree where the source syntax cannot say it.
  explicit Lowered(const std::string& source, const std::function<void(ProgramNode&)>& prepare = {}) {
    // ParseSource builds the tree inside this object's arena; the lowering then allocates its new
    // nodes there too.
    program = ParseSource(source, arena);
    if (prepare) prepare(*program);
    AsyncTransform::TransformProgram(*program, arena);
  }
  // Returns the first top-level ClassDef with the given name, or null; a lowered function
  // reappears here as a class.
  const ClassDef* Class(const std::string& name) const {
    for (auto* s : program->Statements)
      if (auto* c = As<ClassDef>(s); c && c->Name == name) return c;
    return nullptr;
  }
  // A missing class gives a readable placeholder instead of a null dereference, so text
  // comparisons fail with a message.
  std::string Text(const std::string& name) const {
    const ClassDef* c = Class(name);
    return c ? SourceView::Of(c) : "<no class " + name + ">";
  }
  // Searches the class body for a FunctionDef with the given name; used for the generated __init__
  // and poll.
  const FunctionDef* Method(const std::string& cls, const std::string& name) const {
    for (auto* s : Class(cls)->Body->Statements)
      if (auto* f = As<FunctionDef>(s); f && f->Name == name) return f;
    return nullptr;
  }
  std::string InitText(const std::string& cls) const { return SourceView::Of(Method(cls, "__init__")->Body->Statements); }
  std::string PollText(const std::string& cls) const { return SourceView::Of(Method(cls, "poll")->Body->Statements); }
  // Searches only program->Functions; a lowered function is removed from this list and appears
  // among the classes.
  const FunctionDef* Function(const std::string& name) const {
    for (auto* f : program->Functions)
      if (f->Name == name) return f;
    return nullptr;
  }
};

// The message of the SyntaxError the lowering raises, checked to sit at line 0.
std::string LoweringError(const std::string& source) {
  try {
    Lowered lowered(source);
  } catch (const common::SyntaxError& e) {
    EXPECT_EQ(e.Line(), 0);
    EXPECT_EQ(e.Column(), 0);
    EXPECT_EQ(e.Length(), 1);
    return e.Message();
  }
  return "<no error>";
}

// The states are: 0 for the initial assignment, 1 for the loop head, 2 for the body up to the
// sleep, 3 for the exit, 4 for the wait and 5 for the code after it. sleep_ms(500) compares
// against 500 * 1000 ticks. The finish stores 32767 and returns 0.
TEST(AsyncTransformTest, BlinkCoroutineLowersToSixStates) {
  Lowered l(R"(import asyncio
async def blink(n: uint8):
    i: uint8 = 0
    while i < n:
        led.toggle()
        await asyncio.sleep_ms(500)
        i += 1
)");
  // The async def leaves the function list and becomes a class on the same source line, 2.
  EXPECT_EQ(l.Function("blink"), nullptr);
  ASSERT_NE(l.Class("blink"), nullptr);
  EXPECT_EQ(l.Class("blink")->Line, 2);
  EXPECT_EQ(l.Text("blink"), R"(class blink:
  @inline
  def __init__(self, n: uint8) -> void:
    self._state: uint16 = 0
    self.n: uint8 = n
    self.i: uint8 = 0
    self._start0: uint32 = 0
  def poll(self) -> uint8:
    if self._state == 0:
      self.i = 0
      self._state = 1
      return 1
    if self._state == 1:
      if self.i < self.n:
        self._state = 2
        return 1
      self._state = 3
      return 1
    if self._state == 2:
      led.toggle()
      self._start0 = asyncio.ticks()
      self._state = 4
      return 1
    if self._state == 3:
      self._state = 32767
      return 0
    if self._state == 4:
      if (asyncio.ticks() - self._start0) < (500 * 1000):
        return 1
      self._state = 5
      return 1
    if self._state == 5:
      self.i += 1
      self._state = 1
      return 1
    return 0
)");

  // Driven like a scheduler: four polls per pass, the wait state pending
  // until 500000 ticks have gone by.
  PollInterpreter run(*l.Class("blink"));
  // The constructor gets n = 2, so the loop body should run twice.
  run.Construct({2});
  std::vector<std::int64_t> results;
  // Stops at the first 0; the cap of 50 polls ends a machine that never finishes.
  for (int i = 0; i < 50 && (results.empty() || results.back() != 0); ++i) {
    results.push_back(run.Poll());
    run.Clock += 250000;
  }
  EXPECT_EQ(run.Trace, (std::vector<std::string>{"led.toggle()", "led.toggle()"}));
  EXPECT_EQ(results.back(), 0);
  // The state left behind is FinishedState, the 32767 seen in the lowered text.
  EXPECT_EQ(run.Field("_state"), AsyncTransform::FinishedState);
  EXPECT_EQ(run.Poll(), 0);  // a finished object stays finished
}

// A generator becomes the same kind of class. A yield stores _value and returns 2, and a for over
// the call becomes a poll loop in a block. That loop breaks on 0, skips every result except 2, and
// otherwise reads _value into the loop variable.
TEST(AsyncTransformTest, CountToGeneratorAndLoopOverIt) {
  Lowered l(R"(def count_to(n: uint8):
    i: uint8 = 0
    while i < n:
        yield i
        i += 1

def main():
    for v in count_to(3):
        print(v)
)");
  // _value is uint32 here because the yielded value is a promoted variable, not a small constant;
  // see ValueFieldType.
  EXPECT_EQ(l.InitText("count_to"), R"(self._state: uint16 = 0
self.n: uint8 = n
self.i: uint8 = 0
self._value: uint32 = 0
)");
  EXPECT_EQ(l.PollText("count_to"), R"(if self._state == 0:
  self.i = 0
  self._state = 1
  return 1
if self._state == 1:
  if self.i < self.n:
    self._state = 2
    return 1
  self._state = 3
  return 1
if self._state == 2:
  self._value = self.i
  self._state = 4
  return 2
if self._state == 3:
  self._state = 32767
  return 0
if self._state == 4:
  self.i += 1
  self._state = 1
  return 1
return 0
)");
  EXPECT_EQ(SourceView::Of(l.Function("main")->Body->Statements), R"(block:
  __gen0 = count_to(3)
  while True:
    __gr0 = __gen0.poll()
    if __gr0 == 0:
      break
    if __gr0 != 2:
      continue
    v = __gen0._value
    print(v)
)");

  // Collects _value only when Poll returns PollValueReady and stops at PollFinished, so it sees
  // exactly 0, 1, 2 for n = 3.
  PollInterpreter run(*l.Class("count_to"));
  run.Construct({3});
  std::vector<std::int64_t> yielded;
  for (int i = 0; i < 40; ++i) {
    std::int64_t r = run.Poll();
    if (r == AsyncTransform::PollFinished) break;
    if (r == AsyncTransform::PollValueReady) yielded.push_back(run.Field("_value"));
  }
  EXPECT_EQ(yielded, (std::vector<std::int64_t>{0, 1, 2}));
}

// range(0, 7, 2) gives 0, 2, 4, 6. Because the continue at 2 runs the step, probe is skipped only
// for 2. If the step were skipped instead, k would stay 2 and the loop would never end.
TEST(AsyncTransformTest, ContinueInCutRangeLoopAdvancesByTheStep) {
  Lowered l(R"(import asyncio
async def tick():
    for k in range(0, 7, 2):
        if k == 2:
            continue
        probe(k)
        await asyncio.sleep_ms(1)
)");
  // The `continue` runs the step before going back to the head (state 1).
  EXPECT_NE(l.PollText("tick").find(R"(  if self.k == 2:
    block:
      self.k = self.k + 2
      self._state = 1
      return 1
)"),
            std::string::npos)
      << l.PollText("tick");

  // Each poll advances the clock by 1000 ticks, which is exactly one sleep_ms(1), so every wait
  // passes on its next poll; 100 polls bound the run.
  PollInterpreter run(*l.Class("tick"));
  run.Construct({});
  int polls = 0;
  while (run.Poll() != AsyncTransform::PollFinished) {
    run.Clock += 1000;
    ASSERT_LT(++polls, 100) << "the lowered loop does not end";
  }
  EXPECT_EQ(run.Trace, (std::vector<std::string>{"probe(0)", "probe(4)", "probe(6)"}));
}

// while True keeps a head state that tests True. Inside state 5, the outer continue and break
// become blocks that jump to states 1 and 3. The break of the inner range loop has no await, so
// the loop is copied as is and its break stays.
TEST(AsyncTransformTest, WhileLoopExitsAndNestedLoops) {
  Lowered l(R"(import asyncio
async def w(n: uint8):
    while True:
        await asyncio.sleep(1)
        if n == 1:
            continue
        for j in range(3):
            break
        break
)");
  // head 1, body 2, exit 3; the sleep's wait/after are 4/5. The nested
  // loop's own break stays; the outer ones transfer.
  EXPECT_EQ(l.PollText("w"), R"(if self._state == 0:
  self._state = 1
  return 1
if self._state == 1:
  if True:
    self._state = 2
    return 1
  self._state = 3
  return 1
if self._state == 2:
  self._start0 = asyncio.ticks()
  self._state = 4
  return 1
if self._state == 3:
  self._state = 32767
  return 0
if self._state == 4:
  if (asyncio.ticks() - self._start0) < (1 * 1000000):
    return 1
  self._state = 5
  return 1
if self._state == 5:
  if self.n == 1:
    block:
      self._state = 1
      return 1
  for j in range(3):
    break
  block:
    self._state = 3
    return 1
  self._state = 1
  return 1
return 0
)");
}

// The join after the if gets number 1 before the arms (2, 3, 4) are numbered. The await inside the
// first arm adds the wait state 5 and the after state 6, which jumps to the join.
TEST(AsyncTransformTest, IfWithAwaitDispatchesAndJoins) {
  Lowered l(R"(import asyncio
async def f(x: uint8):
    if x == 1:
        await asyncio.sleep_ms(5)
    elif x == 2:
        a()
    else:
        b()
    c()
)");
  // join 1, arms 2 and 3, else 4; sleep wait/after 5/6.
  EXPECT_EQ(l.PollText("f"), R"(if self._state == 0:
  if self.x == 1:
    self._state = 2
    return 1
  elif self.x == 2:
    self._state = 3
    return 1
  else:
    self._state = 4
    return 1
if self._state == 1:
  c()
  self._state = 32767
  return 0
if self._state == 2:
  self._start0 = asyncio.ticks()
  self._state = 5
  return 1
if self._state == 3:
  a()
  self._state = 1
  return 1
if self._state == 4:
  b()
  self._state = 1
  return 1
if self._state == 5:
  if (asyncio.ticks() - self._start0) < (5 * 1000):
    return 1
  self._state = 6
  return 1
if self._state == 6:
  self._state = 1
  return 1
return 0
)");
}

// With the module imported as aio, the lowering reads aio.ticks. sleep(2) waits 2 * 1000000 ticks
// and sleep_ms(250) waits 250 * 1000. Each sleep gets its own start field (_start0, _start1). The
// target x of an awaited sleep is dropped.
TEST(AsyncTransformTest, RangeLoopWithSleepAndSleepForms) {
  Lowered l(R"(import tevko.asyncio as aio
async def f():
    for i in range(10):
        x = await aio.sleep(2)
        await aio.sleep_ms(250)
)");
  std::string poll = l.PollText("f");
  EXPECT_NE(poll.find("  self.i = 0\n"), std::string::npos) << poll;
  EXPECT_NE(poll.find("  if self.i < 10:\n"), std::string::npos) << poll;
  EXPECT_NE(poll.find("(aio.ticks() - self._start0) < (2 * 1000000)"), std::string::npos) << poll;
  EXPECT_NE(poll.find("(aio.ticks() - self._start1) < (250 * 1000)"), std::string::npos) << poll;
  EXPECT_NE(poll.find("self.i = self.i + 1"), std::string::npos) << poll;
  EXPECT_EQ(poll.find("x ="), std::string::npos) << "the target of an awaited sleep is not assigned";
  EXPECT_EQ(l.InitText("f"), R"(self._state: uint16 = 0
self.i: uint32 = 0
self._start0: uint32 = 0
self._start1: uint32 = 0
)");
}

// The three range arguments become the start assignment, the < test against the stop, and the
// added step.
TEST(AsyncTransformTest, StepOfRangeLoop) {
  Lowered l(R"(import asyncio
async def f():
    for i in range(1, 9, 2):
        await asyncio.sleep(1)
)");
  std::string poll = l.PollText("f");
  EXPECT_NE(poll.find("self.i = 1\n"), std::string::npos) << poll;
  EXPECT_NE(poll.find("if self.i < 9:"), std::string::npos) << poll;
  EXPECT_NE(poll.find("self.i = self.i + 2"), std::string::npos) << poll;
}

// Without awaits there is a single state. The first Poll runs it and returns 0 at once.
TEST(AsyncTransformTest, BodiesWithoutCutsAndReturns) {
  // No awaits: one state, its statements, then the finish.
  Lowered plain(R"(import asyncio
async def f():
    a()
    b()
)");
  EXPECT_EQ(plain.PollText("f"), R"(if self._state == 0:
  a()
  b()
  self._state = 32767
  return 0
return 0
)");
  PollInterpreter run(*plain.Class("f"));
  run.Construct({});
  EXPECT_EQ(run.Poll(), 0);

  // A return with a value finishes with it; inside a copied `if` it becomes a
  // finish block; a nested def keeps its own return.
  Lowered ret(R"(import asyncio
async def f(x: uint8):
    if x:
        @inline
        def helper():
            return 3
        return 7
    await asyncio.sleep(1)
    return 5
    after()
)");
  // The nested def keeps its own return 3 and gains a -> void annotation. Each return in f stores
  // _value and finishes. The unreachable after() stays after the finish in state 2. _value is
  // uint8 because both returned values are small constants.
  EXPECT_EQ(ret.PollText("f"), R"(if self._state == 0:
  if self.x:
    @inline
    def helper() -> void:
      return 3
    block:
      self._value = 7
      self._state = 32767
      return 0
  self._start0 = asyncio.ticks()
  self._state = 1
  return 1
if self._state == 1:
  if (asyncio.ticks() - self._start0) < (1 * 1000000):
    return 1
  self._state = 2
  return 1
if self._state == 2:
  self._value = 5
  self._state = 32767
  return 0
  after()
  self._state = 32767
  return 0
return 0
)");
  EXPECT_NE(ret.InitText("f").find("self._value: uint8 = 0"), std::string::npos);
}

// Constant values pick the smallest unsigned type that holds them: 200 gives uint8 and 300 gives
// uint16, and returned values count too. A local declared int8 or int16 gives that type. Anything
// else gives uint32: a parameter, a promoted local, -1, 70000 or an expression.
TEST(AsyncTransformTest, ValueFieldType) {
  struct Case {
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"    yield 1\n    yield 200\n", "uint8"},
      {"    yield 1\n    yield 300\n", "uint16"},
      {"    x: int8 = 3\n    yield x\n", "int8"},
      {"    x: int16 = 3\n    yield x\n    yield 4\n", "int16"},
      {"    yield n\n", "uint32"},
      {"    yield -1\n", "uint32"},
      {"    yield 70000\n", "uint32"},
      {"    yield 1 + 1\n", "uint32"},
      {"    x: uint8 = 3\n    yield 1\n    yield x\n", "uint32"},  // x promoted: a field read
      {"    yield 0\n    return 300\n", "uint16"},
  };
  for (const Case& c : cases) {
    Lowered l(std::string("def g(n: uint8):\n") + c.body);
    std::string init = l.InitText("g");
    EXPECT_NE(init.find(std::string("self._value: ") + c.type + " = 0"), std::string::npos)
        << c.body << init;
  }
}

// Rows cover when a local becomes a field of the class. One written and read within a single state
// stays local. A name read before it is written, or a receiver used after a wait, becomes a field,
// typed uint32 unless declared. A parameter keeps its annotation. The first declared type wins.
// Globals stay globals.
TEST(AsyncTransformTest, PromotionOfLocals) {
  struct Case {
    const char* name;
    const char* source;
    const char* init;  // expected __init__ body
    const char* pollFragment;
  };
  const Case cases[] = {
      {"written then read in one state stays local",
       "async def f():\n    x: uint8 = 1\n    g(x)\n    await asyncio.sleep(1)\n",
       "self._state: uint16 = 0\nself._start0: uint32 = 0\n", "  x: uint8 = 1\n  g(x)\n"},
      {"read before written becomes a field",
       "async def f():\n    g(x)\n    x = 1\n    await asyncio.sleep(1)\n",
       "self._state: uint16 = 0\nself.x: uint32 = 0\nself._start0: uint32 = 0\n",
       "  g(self.x)\n  self.x = 1\n"},
      {"a method receiver used after a wait is a field",
       "async def f():\n    led = Led()\n    while True:\n        led.toggle()\n        await asyncio.sleep(1)\n",
       "self._state: uint16 = 0\nself.led: uint32 = 0\nself._start0: uint32 = 0\n",
       "  self.led.toggle()\n"},
      {"unannotated parameter, first declared type wins",
       "async def f(p, q: int8 = 2):\n    y: uint16 = p\n    await asyncio.sleep(1)\n    y: uint8 = q\n",
       "self._state: uint16 = 0\nself.p: uint32 = p\nself.q: int8 = q\nself.y: uint16 = 0\n"
       "self._start0: uint32 = 0\n",
       "  self.y = self.q\n"},
      {"loop variable of a copied loop keeps its field in step",
       "async def f():\n    for j in range(3):\n        g(j)\n    await asyncio.sleep(1)\n    g(j)\n",
       "self._state: uint16 = 0\nself.j: uint32 = 0\nself._start0: uint32 = 0\n",
       "  for j in range(3):\n    self.j = j\n    g(self.j)\n"},
      {"bracketed declaration without a value is declared by __init__",
       "async def f():\n    buf: uint8[4]\n    await asyncio.sleep(1)\n    buf[0] = 1\n",
       "self._state: uint16 = 0\nself.buf: uint8[4] = 0\nself._start0: uint32 = 0\n",
       "  pass\n  self._start0"},
      {"bracketed declaration with a value stores it in the field",
       "async def f():\n    buf: uint8[2] = [1, 2]\n    await asyncio.sleep(1)\n    buf[0] = 1\n",
       "self._state: uint16 = 0\nself.buf: uint8[2] = 0\nself._start0: uint32 = 0\n",
       "  self.buf = [1, 2]\n"},
      {"later uses of a bracketed field read the field",
       "async def f():\n    buf: uint8[2] = [1, 2]\n    await asyncio.sleep(1)\n    buf[0] = 1\n",
       "self._state: uint16 = 0\nself.buf: uint8[2] = 0\nself._start0: uint32 = 0\n",
       "  self.buf[0] = 1\n"},
      {"a global is never a field",
       "async def f():\n    global g\n    g = 1\n    await asyncio.sleep(1)\n    g = 2\n",
       "self._state: uint16 = 0\nself._start0: uint32 = 0\n", "  g = 2\n"},
      {"parameter in a copied loop's stop reads the field",
       "async def f(n: uint8):\n    for i in range(n):\n        g(i)\n",
       "self._state: uint16 = 0\nself.n: uint8 = n\n", "  for i in range(self.n):\n    g(i)\n"},
      {"every expression kind reaches the field",
       "async def f(n: uint8):\n    g([n, (n, 1)], lambda n: n, k=n)\n    a, b = n, 2\n    await asyncio.sleep(1)\n    g(a)\n",
       "self._state: uint16 = 0\nself.n: uint8 = n\nself._start0: uint32 = 0\n",
       "  g([self.n, (self.n, 1)], lambda n: n, k=self.n)\n"},
  };
  // Every row is prefixed with the asyncio import; the whole __init__ body must match, while only
  // a fragment of poll is looked for.
  for (const Case& c : cases) {
    Lowered l(std::string("import asyncio\n") + c.source);
    EXPECT_EQ(l.InitText("f"), c.init) << c.name;
    EXPECT_NE(l.PollText("f").find(c.pollFragment), std::string::npos) << c.name << "\n" << l.PollText("f");
  }
}

// Decorator arguments are evaluated where the def stands. The parameter n and the local k, which
// is kept across the sleep, are rewritten to field reads there.
TEST(AsyncTransformTest, DecoratorArgumentsOfANestedDefReadTheField) {
  // Evaluated where the `def` stands, like its defaults: a name kept across
  // states reads its field there, and a local read there is kept.
  Lowered l(R"(import asyncio
async def f(n: uint8):
    k = 3
    await asyncio.sleep(1)
    @inline
    @rp2.asm_pio(set_init=n, out_init=k)
    def inner():
        pass
)");
  EXPECT_NE(l.InitText("f").find("self.k: uint32 = 0"), std::string::npos) << l.InitText("f");
  // The nested def sits in the Then block of one of poll's state tests; the loop takes the last
  // one found.
  const FunctionDef* inner = nullptr;
  for (auto* state : l.Method("f", "poll")->Body->Statements)
    if (auto* test = As<IfStmt>(state))
      for (auto* s : test->Then->Statements)
        if (auto* def = As<FunctionDef>(s)) inner = def;
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inner->PioArgs.find("set_init"), nullptr);
  ASSERT_NE(inner->PioArgs.find("out_init"), nullptr);
  EXPECT_EQ(SourceView::Expr(*inner->PioArgs.find("set_init")), "self.n");
  EXPECT_EQ(SourceView::Expr(*inner->PioArgs.find("out_init")), "self.k");
}

// The cases show the rules. An inline generator, a generator whose yield sits in a try, one whose
// yield is used as a value, a plain loop and a method are all left alone. An async def is lowered
// even when marked inline.
TEST(AsyncTransformTest, WhichFunctionsAreLowered) {
  Lowered l(R"(import asyncio
@inline
def ig():
    yield 1
async def ia():
    pass
def in_try():
    try:
        yield 1
    except:
        pass
def assigned():
    x = yield 1
def plain():
    for v in items():
        pass
class C:
    def m(self):
        yield 1
)",
            [](ProgramNode& p) {
              // IsInline is set directly on the parsed async def, since the decorator syntax
              // cannot be put on one.
              for (auto* f : p.Functions)
                if (f->Name == "ia") f->IsInline = true;  // no source syntax decorates an async def
            });
  EXPECT_NE(l.Function("ig"), nullptr);
  EXPECT_NE(l.Class("ia"), nullptr);
  EXPECT_NE(l.Function("in_try"), nullptr);
  EXPECT_NE(l.Function("assigned"), nullptr);
  EXPECT_NE(l.Function("plain"), nullptr);
  EXPECT_EQ(l.Class("m"), nullptr);
}

// With nothing to lower, an ordinary for loop keeps its text and no top-level statements are
// added.
TEST(AsyncTransformTest, ModuleWithoutCoroutinesIsUntouched) {
  Lowered l("def f():\n    for v in items():\n        pass\n");
  EXPECT_EQ(SourceView::Of(l.Function("f")->Body->Statements), "for v in items():\n  pass\n");
  EXPECT_TRUE(l.program->Statements.empty());
}

// Each row shows the name that the asyncio module is bound to. Plain, dotted and from-imports are
// all recognised, as is a relative import. When asyncio is imported twice, the first alias wins;
// with no import of it the result is nullopt.
TEST(AsyncTransformTest, AsyncioAlias) {
  struct Case {
    const char* imports;
    std::optional<std::string> alias;
  };
  const Case cases[] = {
      {"import asyncio\n", "asyncio"},
      {"import tevko.asyncio\n", "asyncio"},
      {"import tevko.asyncio as aio\n", "aio"},
      {"from tevko import asyncio\n", "asyncio"},
      {"from tevko import asyncio as tio\n", "tio"},
      {"from . import asyncio\n", "asyncio"},
      {"import os\nimport asyncio as first\nimport asyncio as second\n", "first"},
      {"import os\nfrom tevko import time\n", std::nullopt},
  };
  for (const Case& c : cases) {
    common::Arena arena;
    ProgramNode* p = ParseSource(c.imports, arena);
    EXPECT_EQ(AsyncTransform::FindAsyncioAlias(*p), c.alias) << c.imports;
  }
}

// Generator loops are numbered in source order across the function, so the nested loop gets __gen1
// and the later one __gen2.
TEST(AsyncTransformTest, GeneratorLoopNumbering) {
  const char* source = R"(def gen():
    yield 1
def main():
    for a in gen():
        for b in gen():
            pass
    if x:
        for c in gen():
            pass
)";
  Lowered first(source);
  std::string body = SourceView::Of(first.Function("main")->Body->Statements);
  for (const char* name : {"__gen0 = gen()", "__gen1 = gen()", "__gen2 = gen()", "b = __gen1._value",
                           "c = __gen2._value"})
    EXPECT_NE(body.find(name), std::string::npos) << name << "\n" << body;

  // The counter belongs to one module.
  Lowered second("def gen():\n    yield 1\nfor q in gen():\n    pass\n");
  // A second program starts again from __gen0, since the counter is kept per module.
  EXPECT_NE(SourceView::Of(second.program->Statements).find("__gen0 = gen()"), std::string::npos);
}

// Every message names the function. An await nested in an unsupported statement names the node
// kind, such as TryStmt or VarDecl. An await in a position where no cut point is looked for fails
// with the rewriter's general statement-only message. A for loop with an await must use range with
// a positive constant step.
TEST(AsyncTransformTest, ErrorMessages) {
  struct Case {
    const char* source;
    const char* message;
  };
  const std::string onlySleep =
      "async def 'f': only `await asyncio.sleep(n)` / `sleep_ms(n)` can be awaited (awaiting another "
      "coroutine or future is not supported; call it as a plain function instead).";
  auto inside = [](const char* kind) {
    return std::string("async def 'f': `await` inside a ") + kind +
           " is not supported (supported: if/elif/else, while, for-in-range).";
  };
  const std::string forRange = "async def 'f': `await` inside a for-loop is only supported for `for i in range(...)`.";
  const std::string step = "async def 'f': for-range with `await` needs a positive constant step.";
  const std::string asStatement = "`await` is only valid as a statement (e.g. `await sleep(n)`).";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"async def f():\n    await asyncio.sleep(1)\n",
       "this module uses `async def` but never imports asyncio. Add `import asyncio` (or `import "
       "tevko.asyncio as asyncio`) and await `asyncio.sleep(...)`."},
      {"import asyncio\nasync def f():\n    await other()\n", onlySleep},
      {"import asyncio\nasync def f():\n    x = await other()\n", onlySleep},
      {"import asyncio as aio\nasync def f():\n    await asyncio.sleep(1)\n",
       "async def 'f': only `await aio.sleep(n)` / `sleep_ms(n)` can be awaited (awaiting another "
       "coroutine or future is not supported; call it as a plain function instead)."},
      {"import asyncio\ndef f():\n    yield 1\n    await asyncio.sleep(1)\n",
       "async def 'f': only `await .sleep(n)` / `sleep_ms(n)` can be awaited (awaiting another "
       "coroutine or future is not supported; call it as a plain function instead)."},
      {"import asyncio\nasync def f():\n    try:\n        await asyncio.sleep(1)\n    except:\n        pass\n",
       inside("TryStmt")},
      {"import asyncio\nasync def f():\n    with a:\n        await asyncio.sleep(1)\n", inside("WithStmt")},
      {"import asyncio\nasync def f():\n    match x:\n        case 1:\n            await asyncio.sleep(1)\n",
       inside("MatchStmt")},
      {"import asyncio\nasync def f():\n    x: uint8 = await asyncio.sleep(1)\n", inside("VarDecl")},
      {"import asyncio\nasync def f():\n    x += await asyncio.sleep(1)\n", inside("AugAssignStmt")},
      {"import asyncio\nasync def f():\n    g(await asyncio.sleep(1))\n", inside("ExprStmt")},
      {"import asyncio\nasync def f():\n    x = g(await asyncio.sleep(1))\n", inside("AssignStmt")},
      {"import asyncio\nasync def f():\n    await asyncio.sleep(s=1)\n", onlySleep},
      // An `await` where no cut point is looked for reaches the rewriter.
      {"import asyncio\nasync def f():\n    x = [await asyncio.sleep(1)]\n", asStatement},
      {"import asyncio\nasync def f():\n    g(k=await asyncio.sleep(1))\n", asStatement},
      {"import asyncio\nasync def f():\n    assert await asyncio.sleep(1)\n", asStatement},
      {"import asyncio\nasync def f():\n    a, b = await asyncio.sleep(1)\n", asStatement},
      {"import asyncio\nasync def f():\n    for x in await items():\n        pass\n", asStatement},
      {"import asyncio\nasync def f():\n    with await lock():\n        pass\n", asStatement},
      {"import asyncio\nasync def f():\n    @inline\n    def inner():\n        await asyncio.sleep(1)\n", asStatement},
      {"import asyncio\nasync def f():\n    for x in items:\n        await asyncio.sleep(1)\n", forRange},
      {"import asyncio\nasync def f():\n    for x in range(0, 4, 0):\n        await asyncio.sleep(1)\n", step},
      {"import asyncio\nasync def f():\n    for x in range(0, 4, -1):\n        await asyncio.sleep(1)\n", step},
      {"import asyncio\nasync def f():\n    for x in range(0, 4, s):\n        await asyncio.sleep(1)\n", step},
      {"import asyncio\nasync def f():\n    if await ready():\n        await asyncio.sleep(1)\n", asStatement},
      {"import asyncio\nasync def f():\n    return await ready()\n", asStatement},
      {"def g():\n    yield 1\ndef main():\n    for a, b in g():\n        pass\n",
       "async def 'g': a loop over a generator takes one loop variable; `for a, b in g(...)` is not "
       "supported."},
      {"import asyncio\nasync def f():\n    x = 1\n    await asyncio.sleep(1)\n    g((x := 2))\n",
       "async def 'f': `:=` cannot assign 'x', which is kept across a wait or a yield; assign it with `=` "
       "instead."},
  };
  for (const auto& [source, message] : cases) EXPECT_EQ(LoweringError(source), message) << source;
}

// The prepare callback clears the Value of the first yield, which the lowering then stores as 0.
TEST(AsyncTransformTest, BareYieldYieldsZero) {
  // A bare `yield` reaches the lowering as a yield without an operand.
  Lowered l("def g():\n    yield 9\n", [](ProgramNode& p) {
    Cast<YieldExpr>(Cast<ExprStmt>(p.Functions[0]->Body->Statements[0])->Expr)->Value = nullptr;
  });
  EXPECT_NE(l.PollText("g").find("self._value = 0\n"), std::string::npos) << l.PollText("g");
}

} // namespace
} // namespace tevko::frontend

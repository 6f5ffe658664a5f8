// Calls, the error model, indirect and virtual calls, and interrupts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "support/ir/IrInterpreter.h"

using namespace tevko::testing;
using tevko::ir::BinaryOp;
using tevko::ir::DataType;
using tevko::ir::ProgramIR;

namespace {

using Strings = std::vector<std::string>;

// The text begins with the prefix (fault texts end with where they happened).
testing::AssertionResult Begins(const std::string& text, const std::string& prefix) {
  // compare over prefix.size() characters reports a mismatch when the text is shorter than the
  // prefix, so a short text fails.
  if (text.compare(0, prefix.size(), prefix) == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text << "\" does not begin with \"" << prefix << "\"";
}

TEST(IrInterpreterCallsTest, CallsBindArgumentsAndConvertResults) {
  ProgramBuilder p;
  // f(a: uint8, b: int16) -> uint8: returns a + b, passed through an INT32 temporary.
  p.Function("f")
      .Params({"f.a", "f.b"})
      .Returns(DataType::UINT8)
      .Binary(BinaryOp::Add, Var("f.a"), Var("f.b", DataType::INT16), Tmp("tmp_0", DataType::INT32))
      .Ret(Tmp("tmp_0", DataType::INT32));
  // g takes one parameter that is never read. The call passes it and keeps no result.
  p.Function("g").Params({"g.unused"}).Ret();
  p.Function("main")
      .Call("f", {Const(300), Const(-2)}, Tmp("tmp_1", DataType::INT32))
      .Copy(Tmp("tmp_1", DataType::INT32), Var("main.r", DataType::INT32))
      .Call("f", {Const(250), Const(10)}, Var("main.s", DataType::INT32))
      .Call("g", {Const(1)})
      .Ret();
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  // 300 arrives as 44 in a UINT8 parameter; 260 leaves as 4 through the UINT8 return type.
  EXPECT_EQ(r.Int("f.a"), 250);
  // 300 becomes 44 in the UINT8 f.a, -2 keeps its sign in the INT16 f.b, and 44 + -2 = 42 passes
  // the UINT8 return unchanged.
  EXPECT_EQ(r.Int("main.r"), 42);
  // 250 + 10 = 260, which becomes 260 - 256 = 4 through the UINT8 return, and 4 is stored in the
  // INT32 main.s.
  EXPECT_EQ(r.Int("main.s"), 4);
  // Every callee has a body, so nothing is logged.
  EXPECT_TRUE(r.trace.empty());
}

// Three kinds of call without a body are logged: a name with no function at all, an extern symbol,
// and a function marked Extern. Arguments print in order, with the float and None included.
TEST(IrInterpreterCallsTest, CallsWithoutABodyAreLoggedAndYieldZero) {
  ProgramBuilder p;
  p.ExternSymbol("c_helper");
  p.Function("ext").Extern();
  p.Function("main")
      .Copy(FConst(2.5), Var("main.f", DataType::FLOAT))
      .Call("foo", {Const(7), Const(-1), Var("main.f", DataType::FLOAT), NoneV()})
      .Call("c_helper", {}, Var("main.x", DataType::INT16))
      .Call("ext", {Const(1)})
      .Ret();
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.CallLog(), (Strings{"foo(7, -1, 2.5, None)", "c_helper()", "ext(1)"}));
  // A result taken from a bodyless call is zero.
  EXPECT_EQ(r.Int("main.x"), 0);
}

TEST(IrInterpreterCallsTest, RecursionAndArityAreFaults) {
  ProgramBuilder p;
  // a and b call each other, so the second call of a while it is still active faults with the full
  // chain. The text then names where the fault happened, hence the prefix match.
  p.Function("a").Call("b").Ret();
  p.Function("b").Call("a").Ret();
  p.Function("main").Call("a").Ret();
  EXPECT_TRUE(
      Begins(RunIr(p.Build()).outcome.ToText(),
             "fault: recursion: a is called while it is still running (main -> a -> b -> a) (in b at"));

  ProgramBuilder q;
  // f declares one parameter but the call passes none.
  q.Function("f").Params({"f.x"}).Ret();
  q.Function("main").Call("f").Ret();
  EXPECT_TRUE(Begins(RunIr(q.Build()).outcome.ToText(), "fault: f takes 1 argument(s), the call passes 0"));

  // A function that returns nothing cannot fill a result.
  ProgramBuilder v;
  v.Function("f").Ret();
  v.Function("main").Call("f", {}, Tmp("tmp_0")).Ret();
  EXPECT_TRUE(Begins(RunIr(v.Build()).outcome.ToText(),
                     "fault: f returns no value, but its caller stores the result in tmp(\"tm"));

  // Calling the same function twice in sequence is no recursion; storage is static.
  ProgramBuilder s;
  s.Function("f").Params({"f.x"}).AugAssign(BinaryOp::Add, Var("f.x"), Const(1)).Ret();
  // Each call rebinds f.x and adds one: 1 + 1 = 2, then 5 + 1 = 6, which remains.
  s.Function("main").Call("f", {Const(1)}).Call("f", {Const(5)}).Ret();
  RunResult r = RunIr(s.Build());
  EXPECT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.Int("f.x"), 6);
}

// Outcomes of the error model on small hand-built programs.
struct ErrorCase {
  const char* what;
  std::function<void(ProgramBuilder&)> build;
  const char* outcome;
  Strings calls;
  // These are the vectors to fire after main returns, in order. Only the interrupt row fires any.
  std::vector<std::int32_t> interrupts = {};
};

TEST(IrInterpreterCallsTest, ErrorsAreCaughtPropagatedLostOrUnhandled) {
  const ErrorCase cases[] = {
      {"raise caught in its own function",
       [](ProgramBuilder& p) {
         // SignalError with a catch label jumps straight to L_0, so foo(1) never runs. The handler
         // reads the code 3 from __exn_r22_capture.
         p.Function("main")
             .SignalError(Const(3), "L_0")
             .Call("foo", {Const(1)})
             .Label("L_0")
             .Copy(Var("__exn_r22_capture"), Var("__exn_code_0"))
             .Call("foo", {Var("__exn_code_0")})
             .Ret();
       },
       "returned",
       {"foo(3)"}},
      {"raise caught in the caller's try",
       [](ProgramBuilder& p) {
         p.Function("f").SignalError(Const(32)).Ret();
         // f raises 32 without a catch label and returns with it pending. main's branch still sees
         // it although a DebugLine stands between, so only foo(32) is logged.
         p.Function("main")
             .Call("f")
             .DebugLine(3)
             .BranchOnError("L_1")
             .Call("foo", {Const(0)})
             .Label("L_1")
             .Copy(Var("__exn_r22_capture"), Var("__exn_code_0"))
             .Call("foo", {Var("__exn_code_0")})
             .Ret();
       },
       "returned",
       {"foo(32)"}},
      {"propagated through a function without try, unhandled in main",
       [](ProgramBuilder& p) {
         p.Function("f").SignalError(Const(6)).Ret();
         // g's propagation label passes the pending 6 on with SignalError(0). main's branch to
         // __tevko_unhandled_exn then ends the run, so neither foo call happens.
         p.Function("g")
             .Call("f")
             .BranchOnError("__exn_prop_g")
             .Call("foo", {Const(1)})
             .Ret()
             .Label("__exn_prop_g")
             .SignalError(Const(0));
         p.Function("main").Call("g").BranchOnError("__tevko_unhandled_exn").Call("foo", {Const(2)}).Ret();
       },
       "unhandled 6",
       {}},
      {"no branch after the failing call",
       [](ProgramBuilder& p) {
         p.Function("f").SignalError(Const(1)).Ret();
         // With no BranchOnError right after the call, the run ends at once, before foo(1).
         p.Function("main").Call("f").Call("foo", {Const(1)}).Ret();
       },
       "error lost after call of f",
       {}},
      {"a label between the call and the branch loses the error",
       [](ProgramBuilder& p) {
         p.Function("f").SignalError(Const(1)).Ret();
         // A label between the call and the branch loses the error, unlike the DebugLine in the
         // earlier row.
         p.Function("main").Call("f").Label("L_0").BranchOnError("L_0").Ret();
       },
       "error lost after call of f",
       {}},
      {"main raising ends unhandled",
       [](ProgramBuilder& p) { p.Function("main").Call("foo", {Const(1)}).SignalError(Const(4)).Ret(); },
       "unhandled 4",
       {"foo(1)"}},
      {"the unhandled routine reports the captured code",
       [](ProgramBuilder& p) {
         p.Function("f").SignalError(Const(5)).Ret();
         p.Function("g").Ret();
         // A finally body's call clears the pending code; the capture keeps it.
         p.Function("main")
             .Call("f")
             .BranchOnError("L_0")
             .Ret()
             .Label("L_0")
             .Call("g")
             .Call("__tevko_unhandled_exn")
             .Ret();
       },
       "unhandled 5",
       {}},
      {"an unmatched handler passes the pending code on",
       [](ProgramBuilder& p) {
         // f catches its own 2 at L_0. The code is not 1, so SignalError(0) passes 2 on and main's
         // branch ends the run unhandled. A code of 1 would jump to L_1 and return normally.
         p.Function("f")
             .SignalError(Const(2), "L_0")
             .Ret()
             .Label("L_0")
             .Copy(Var("__exn_r22_capture"), Var("__exn_code_0"))
             .JumpIfEqual(Var("__exn_code_0"), Const(1), "L_1")
             .SignalError(Const(0))
             .Label("L_1")
             .Ret();
         p.Function("main").Call("f").BranchOnError("__tevko_unhandled_exn").Ret();
       },
       "unhandled 2",
       {}},
      {"a normal return clears the pending code",
       [](ProgramBuilder& p) {
         // f catches its own raise and returns normally, so main's branch is not taken and only
         // foo(1) runs.
         p.Function("f").SignalError(Const(2), "L_0").Label("L_0").Ret();
         p.Function("main")
             .Call("f")
             .BranchOnError("L_9")
             .Call("foo", {Const(1)})
             .Ret()
             .Label("L_9")
             .Call("foo", {Const(9)})
             .Ret();
       },
       "returned",
       {"foo(1)"}},
      {"a variable code",
       [](ProgramBuilder& p) {
         // The code may come from a variable, here 33 copied in first.
         p.Function("main").Copy(Const(33), Var("__exn_code_1")).SignalError(Var("__exn_code_1")).Ret();
       },
       "unhandled 33",
       {}},
      {"an error leaving an interrupt handler",
       [](ProgramBuilder& p) {
         // The handler for vector 3 runs after main returns, and an error leaving it ends the run
         // unhandled.
         p.Function("isr").Interrupt(3).SignalError(Const(1)).Ret();
         p.Function("main").Ret();
       },
       "unhandled 1",
       {},
       {3}},
  };
  // Each row gets a fresh builder and its own interrupt list. Both the outcome text and the call
  // log must match.
  for (const ErrorCase& c : cases) {
    ProgramBuilder p;
    c.build(p);
    InterpreterOptions options;
    options.Interrupts = c.interrupts;
    RunResult r = RunIr(p.Build(), options);
    EXPECT_EQ(r.outcome.ToText(), c.outcome) << c.what;
    EXPECT_EQ(r.CallLog(), c.calls) << c.what;
  }
}

TEST(IrInterpreterCallsTest, PassingOnWithNothingPendingIsAFault) {
  ProgramBuilder p;
  p.Function("g").Ret();
  // f's own catch takes code 1, then g's normal return clears it, so the later pass-on finds
  // nothing pending.
  p.Function("f").SignalError(Const(1), "L_0").Label("L_0").Call("g").SignalError(Const(0));
  p.Function("main").Call("f").BranchOnError("__tevko_unhandled_exn").Ret();
  EXPECT_TRUE(Begins(RunIr(p.Build()).outcome.ToText(),
                     "fault: SignalError passes on the pending error, but no error is pending (in f"));

  ProgramBuilder q;
  // Calling the routine when no error was ever captured is also a fault.
  q.Function("main").Call("__tevko_unhandled_exn").Ret();
  EXPECT_TRUE(Begins(RunIr(q.Build()).outcome.ToText(),
                     "fault: __tevko_unhandled_exn is called, but no error was ever captured (in "));
}

TEST(IrInterpreterCallsTest, IndirectCallsFollowFunctionReferences) {
  ProgramBuilder p;
  p.GlobalArray("handlers", 4);
  p.Function("on_a").Call("foo", {Const(1)}).Ret();
  p.Function("on_b").Call("foo", {Const(2)}).Ret();
  p.Function("get").Returns(DataType::UINT16).Ret(Const(40));
  // get's 40 comes back through a function reference held in a variable and is logged as foo(40).
  // The loop then calls the two references stored in handlers at 0 and 1, giving foo(1) and
  // foo(2).
  p.Function("main")
      .Copy(FRef("get"), Var("main.cb", DataType::FUNCREF))
      .IndirectCall(Var("main.cb", DataType::FUNCREF), {}, Tmp("tmp_0", DataType::UINT16))
      .Call("foo", {Tmp("tmp_0", DataType::UINT16)})
      .ArrayStore("handlers", Const(0), FRef("on_a"), DataType::FUNCREF, 2)
      .ArrayStore("handlers", Const(1), FRef("on_b"), DataType::FUNCREF, 2)
      .Copy(Const(0), Var("main.i"))
      .Label("L_0")
      .JumpIfGreaterOrEqual(Var("main.i"), Const(2), "L_1")
      .ArrayLoad("handlers", Var("main.i"), Tmp("tmp_1", DataType::FUNCREF), DataType::FUNCREF, 2)
      .IndirectCall(Tmp("tmp_1", DataType::FUNCREF))
      .AugAssign(BinaryOp::Add, Var("main.i"), Const(1))
      .Jump("L_0")
      .Label("L_1")
      // A reference to a name without a body reaches the call log.
      .IndirectCall(FRef("extern_tick"), {Const(5)})
      .Ret();
  RunResult r = RunIr(p.Build());
  ASSERT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.CallLog(), (Strings{"foo(40)", "foo(1)", "foo(2)", "extern_tick(5)"}));

  ProgramBuilder q;
  // 77 is copied as a function reference but names no function, and the fault prints it as 0x4d.
  q.Function("main")
      .Copy(Const(77), Var("main.cb", DataType::FUNCREF))
      .IndirectCall(Var("main.cb", DataType::FUNCREF))
      .Ret();
  EXPECT_TRUE(Begins(RunIr(q.Build()).outcome.ToText(),
                     "fault: indirect call through 0x4d, which is no function address"));
}

TEST(IrInterpreterCallsTest, VirtualCallsReachTheNearestDefinitionAboveTheReceiverClass) {
  // A defines m and n; B derives from A and redefines m; C derives from B.
  auto build = [] {
    ProgramBuilder p;
    // The builder records the class tree and which class defines each method. The dispatch results
    // below show which of A_m, B_m and A_n each receiver reaches.
    p.Subclass("A", "B").Subclass("B", "C").Method("A", "m").Method("A", "n").Method("B", "m");
    p.Function("A_m").Params({"A_m.self", "A_m.k"}).Call("foo", {Const(1), Var("A_m.k")}).Ret();
    p.Function("B_m").Params({"B_m.self", "B_m.k"}).Call("foo", {Const(2), Var("B_m.k")}).Ret();
    p.Function("A_n").Params({"A_n.self"}).Call("foo", {Const(3), Var("A_n.self", DataType::UINT16)}).Ret();
    // A_n logs its self argument, 0x100, as 256.
    p.Function("main")
        .Copy(Const(0x100), Var("main.obj", DataType::UINT16))
        .VirtualCall("A", "A", "m", 0, Var("main.obj", DataType::UINT16), {Const(9)})
        .VirtualCall("A", "A", "n", 1, Var("main.obj", DataType::UINT16))
        .Ret();
    return p.Build();
  };
  // B and C both reach B's m, C through its parent. n is defined only in A, so every receiver
  // reaches A_n.
  const std::pair<const char*, Strings> receivers[] = {
      {"A", {"foo(1, 9)", "foo(3, 256)"}},
      {"B", {"foo(2, 9)", "foo(3, 256)"}},
      {"C", {"foo(2, 9)", "foo(3, 256)"}},
  };
  // The program is built once and run with each receiver class in turn.
  const ProgramIR program = build();
  for (const auto& [receiver, calls] : receivers) {
    InterpreterOptions options;
    options.ReceiverClass["A"] = receiver;
    RunResult r = RunIr(program, options);
    EXPECT_EQ(r.outcome.ToText(), "returned") << receiver;
    EXPECT_EQ(r.CallLog(), calls) << receiver;
  }
}

TEST(IrInterpreterCallsTest, InterruptsFireInOrderAfterMainReturns) {
  ProgramBuilder p;
  p.Global("ticks", DataType::UINT8);
  p.Function("tick")
      .Interrupt(5)
      .AugAssign(BinaryOp::Add, Var("ticks"), Const(1))
      .Call("foo", {Var("ticks")})
      .Ret();
  p.Function("other").Interrupt(2).Call("bar").Ret();
  // main sets ticks to 10 before any interrupt fires.
  p.Function("main").Copy(Const(10), Var("ticks")).Ret();
  InterpreterOptions options;
  // Vectors fire in the listed order once main returns. ticks goes 10, 11, 12 across the two
  // firings of vector 5, with other's bar() logged between them.
  options.Interrupts = {5, 2, 5};
  RunResult r = RunIr(p.Build(), options);
  EXPECT_EQ(r.outcome.ToText(), "returned");
  EXPECT_EQ(r.CallLog(), (Strings{"foo(11)", "bar()", "foo(12)"}));

  options.Interrupts = {7};
  // A vector with no handler is a fault. This text has no location suffix, so it is matched whole.
  EXPECT_EQ(RunIr(p.Build(), options).outcome.ToText(), "fault: no interrupt handler for vector 7");
}

} // namespace

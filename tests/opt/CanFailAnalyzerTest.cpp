/*
 * Tests CanFailAnalyzer. Analyze sets each function's CanFail flag and rejects interrupt handlers
 * and C exports that can fail. InsertUncaughtPropagation puts a BranchOnError after each uncovered
 * call that may fail. In an ordinary function the branch goes to a new __exn_prop_<name> block
 * that ends with SignalError(0); in main it goes to __tevko_unhandled_exn and no block is added.
 * The helpers build the IR shapes described in the file's opening comment, and Analyzed runs both
 * passes in that order and checks that the result is well-formed. HasUnhandledSignalError is
 * tested on its own, one function at a time.
 */
#include "opt/CanFailAnalyzer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IrSerializer.h"
#include "ir/IrText.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrTexts.h"
#include "support/ir/IrChecker.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// The shapes below are what the generator emits for raise, try/except and
// calls: SignalError for raise (with the try's catch label inside a try
// body), a BranchOnError after each call in a try body, and the handlers'
// code comparisons after the catch label.

// def f(x): if x > 3: raise ValueError
IrBuilder RaisesWhenLarge(const std::string& name, std::int32_t code = 1) {
  // The conditional jump skips the raise when x <= 3, so the SignalError is reachable but not on
  // every path. code is the raised error code.
  return IrBuilder(name)
      .DebugLine(2)
      .Add(Make<JumpIfLessOrEqual>(Var(name + ".x"), Const(3), tevko::testing::Sym("L_9")))
      .DebugLine(3)
      .SignalError(Const(code))
      .Label("L_9")
      .Ret();
}

// def g(x): try: f(x) except <handler>: pass
IrBuilder CallsInTry(const std::string& name, const std::string& callee, bool catchesAll) {
  // After the call, a BranchOnError goes to L_0, which copies the captured code into __exn_code_0.
  // A typed handler (catchesAll false) compares it with 1 and jumps to L_2 on a mismatch, where
  // the code is raised again. When catchesAll is true, the handler jumps to L_1 first, so the L_2
  // raise cannot be reached.
  IrBuilder g(name);
  g.DebugLine(6).DebugLine(7).Call(callee, {Var(name + ".x")}).BranchOnError("L_0").Jump("L_1");
  g.Label("L_0").Copy(Var("__exn_r22_capture"), Var("__exn_code_0"));
  if (!catchesAll)
    g.Binary(BinaryOp::Equal, Var("__exn_code_0"), Const(1), Tmp("tmp_0")).JumpIfZero(Tmp("tmp_0"), "L_2");
  g.DebugLine(9).Jump("L_1");
  // No handler matched: the error leaves g with its code.
  g.Label("L_2").SignalError(Var("__exn_code_0"));
  return g.Label("L_1").Ret();
}

// A single call with a constant argument, under line marker 10 and not covered by any branch, so
// its function fails whenever the callee does.
IrBuilder Calls(const std::string& name, const std::string& callee) {
  return IrBuilder(name).DebugLine(10).Call(callee, {Const(5)}).Ret();
}

// Throws instead of returning an invalid reference when no function has that name, which makes a
// missing function fail the test loudly.
const Function& Fn(const ProgramIR& p, const std::string& name) {
  for (const Function& fn : p.Functions)
    if (fn.Name == name) return fn;
  throw std::runtime_error("no function " + name);
}

// The analysis and the insertion, with the result checked for well-formed
// labels and temporaries.
ProgramIR Analyzed(ProgramIR p) {
  // The tests always run analysis before insertion, and they repeat the two in this order in
  // SecondInsertionChangesNothing.
  CanFailAnalyzer::Analyze(p);
  CanFailAnalyzer::InsertUncaughtPropagation(p);
  // CheckProgramIr returns the problems it finds, so an empty list means labels and temporaries
  // are well-formed.
  EXPECT_EQ(CheckProgramIr(p), std::vector<std::string>{});
  return p;
}
ProgramIR Analyzed(const ProgramBuilder& b) { return Analyzed(b.Build()); }

// f raises itself; g calls f without cover and so gains a branch plus a block; main calls g and
// branches to the shared unhandled-error label.
TEST(CanFailAnalyzerTest, ErrorsPassUpThroughUncoveredCalls) {
  const IrBuilder f = RaisesWhenLarge("f");
  const IrBuilder g = Calls("g", "f");
  const IrBuilder main = Calls("main", "g");
  const ProgramIR p = Analyzed(ProgramBuilder().Add(f).Add(g).Add(main));

  EXPECT_TRUE(Fn(p, "f").CanFail);
  EXPECT_TRUE(Fn(p, "g").CanFail);
  EXPECT_TRUE(Fn(p, "main").CanFail) << "main may be marked without any error";
  EXPECT_EQ(Texts(Fn(p, "f").Body), Texts(f.Body())) << "f raises itself and gets no block";

  const Instr toG = Make<BranchOnError>(tevko::testing::Sym("__exn_prop_g"));
  // g's body is DebugLine, Call, Ret. The branch goes right after the Call, and the label and
  // SignalError(0) are appended after the Ret.
  EXPECT_EQ(Texts(Fn(p, "g").Body),
            Texts({g.Body()[0], g.Body()[1], toG, g.Body()[2], Make<Label>(tevko::testing::Sym("__exn_prop_g")),
                   Make<SignalError>(Const(0), std::nullopt)}));
  EXPECT_EQ(Texts(Fn(p, "main").Body),
            Texts({main.Body()[0], main.Body()[1], Make<BranchOnError>(tevko::testing::Sym("__tevko_unhandled_exn")), main.Body()[2]}));
  // main gets no propagation block of its own, so its name appears in no __exn_prop_ label.
  EXPECT_EQ(IrSerializer::SerializeToString(p).find("__exn_prop_main"), std::string::npos);
}

// apply calls through a FUNCREF variable. Whether that call may fail depends only on whether some
// function whose address is taken can fail.
TEST(CanFailAnalyzerTest, CallsThroughAnAddressFailWhenAFunctionWhoseAddressIsTakenCan) {
  // def apply(fn, v): fn(v) -- called with f's address, or with g's.
  auto apply = [] {
    return IrBuilder("apply").DebugLine(4).Add(
        Make<IndirectCall>(ValPtr(Var("apply.fn", DataType::FUNCREF)), MakeValList({ValPtr(Var("apply.v"))}), NoneV())).Ret();
  };
  auto mainPassing = [](const std::string& target) {
    return IrBuilder("main").DebugLine(8).Call("apply", {FRef(target), Const(9)}).Ret();
  };
  const IrBuilder quiet = IrBuilder("quiet").Ret();
  {
    // f raises and its address is taken: apply fails through the call.
    const ProgramIR p =
        Analyzed(ProgramBuilder().Add(RaisesWhenLarge("f")).Add(quiet).Add(apply()).Add(mainPassing("f")));
    EXPECT_TRUE(Fn(p, "apply").CanFail);
    EXPECT_TRUE(Fn(p, "main").CanFail);
    const std::vector<std::string> body = Texts(Fn(p, "apply").Body);
    ASSERT_GE(body.size(), 3u);
    // Indices 0 and 1 are the DebugLine and the IndirectCall, so the inserted branch sits at index
    // 2.
    EXPECT_EQ(body[2], Texts({Make<BranchOnError>(tevko::testing::Sym("__exn_prop_apply"))})[0]);
  }
  {
    // Only a function whose address nobody takes raises: nothing changes.
    const IrBuilder a = apply();
    const ProgramIR p =
        Analyzed(ProgramBuilder().Add(RaisesWhenLarge("f")).Add(quiet).Add(a).Add(mainPassing("quiet")));
    EXPECT_FALSE(Fn(p, "apply").CanFail);
    // Nothing is inserted, so the body matches what the builder produced.
    EXPECT_EQ(Texts(Fn(p, "apply").Body), Texts(a.Body()));
  }
}

TEST(CanFailAnalyzerTest, WhatCoversACall) {
  struct Case {
    const char* what;
    IrBuilder g;
    bool gFails;
    std::size_t inserted; // branches InsertUncaughtPropagation adds to g
  };
  // Worked case: "two uncaught raises and one branch" fails through its raises, yet inserts
  // nothing, because h's call is already covered and h cannot fail. A raise caught by its own
  // label, or one placed after Ret, does not make g fail.
  const std::vector<Case> cases = {
      {"a call in a try that catches everything", CallsInTry("g", "f", true), false, 0},
      // A typed handler passes other errors on with a SignalError of its own.
      {"a call in a try with a typed handler", CallsInTry("g", "f", false), true, 0},
      {"a branch after line markers still covers",
       IrBuilder("g").Call("f").DebugLine(8).DebugLine(9).BranchOnError("L_0").Ret().Label("L_0").Ret(), false, 0},
      {"a call last but for line markers is uncovered", IrBuilder("g").Ret().Call("f").DebugLine(8), true, 1},
      {"the branch goes before the line markers after the call",
       IrBuilder("g").Call("f").DebugLine(8).Copy(Const(1), Var("g.y")).Ret(), true, 1},
      {"two uncovered calls get one branch each", IrBuilder("g").Call("f").Call("f").Ret(), true, 2},
      // The address read by the call itself is taken, and f raises.
      {"an indirect call may reach a function that raises", IrBuilder("g").IndirectCall(FRef("f")).Ret(), true, 1},
      {"a call of an extern function gets no branch", IrBuilder("g").Call("ext").Ret(), false, 0},
      {"a caught raise does not fail",
       IrBuilder("g").SignalError(Const(1), "L_0").Label("L_0").Ret(), false, 0},
      {"an uncaught raise that cannot run does not fail",
       IrBuilder("g").Ret().SignalError(Const(1)), false, 0},
      {"two uncaught raises and one branch fail",
       IrBuilder("g")
           .JumpIfZero(Var("g.c"), "L_1")
           .SignalError(Const(1))
           .Label("L_1")
           .JumpIfZero(Var("g.d"), "L_2")
           .SignalError(Const(2))
           .Label("L_2")
           .Call("h")
           .BranchOnError("L_3")
           .Label("L_3")
           .Ret(),
       true, 0},
      {"one uncaught raise and one branch fail",
       IrBuilder("g")
           .JumpIfZero(Var("g.c"), "L_1")
           .SignalError(Const(1))
           .Label("L_1")
           .Call("h")
           .BranchOnError("L_3")
           .Label("L_3")
           .Ret(),
       true, 0},
  };
  for (const Case& c : cases) {
    // The same surrounding program for every case: f raises, ext is extern and raises, and h
    // cannot fail.
    ProgramIR p = ProgramBuilder()
                      .Add(RaisesWhenLarge("f"))
                      .Add(IrBuilder("ext").Extern().SignalError(Const(1)))
                      .Add(IrBuilder("h").Ret())
                      .Add(c.g).Build();
    // The size before analysis, used to check exactly how much the insertion adds.
    const std::size_t before = c.g.Body().size();
    p = Analyzed(std::move(p));
    const Function& g = Fn(p, "g");
    EXPECT_EQ(g.CanFail, c.gFails) << c.what;
    std::size_t inserted = 0;
    for (const Instr& i : g.Body)
      if (const auto* boe = As<BranchOnError>(i); boe != nullptr && boe->ErrorLabel == "__exn_prop_g") ++inserted;
    EXPECT_EQ(inserted, c.inserted) << c.what;
    // Each inserted branch adds one instruction, and any insertion adds the label and the
    // SignalError once. For example, two uncovered calls give before + 2 + 2.
    EXPECT_EQ(g.Body.size(), before + c.inserted + (c.inserted > 0 ? 2 : 0)) << c.what;
    // Checked only when something was inserted, because the case with an existing branch after
    // line markers would otherwise trip it.
    for (std::size_t k = 0; k + 1 < g.Body.size(); ++k)
      if (Is<BranchOnError>(g.Body[k + 1]) && c.inserted > 0 && Is<DebugLine>(g.Body[k]))
        ADD_FAILURE() << c.what << ": a branch placed after a line marker";
  }
}

// Indices in the input: 0, 2, 4, 5 and 9 are the calls, and 3 is an existing branch. So new
// branches follow calls 0, 4, 5 and 9 but not call 2. The block is appended after the last branch,
// even though the body ends in a call rather than a Ret.
TEST(CanFailAnalyzerTest, EachBranchFollowsItsOwnCall) {
  // Calls first, in the middle, side by side and last; one already covered.
  const IrBuilder g = IrBuilder("g")
                          .Call("f")
                          .Copy(Const(1), Var("g.a"))
                          .Call("f")
                          .BranchOnError("L_0")
                          .Call("f")
                          .Call("f")
                          .Copy(Var("g.a"), Var("g.b"))
                          .Ret()
                          .Label("L_0")
                          .Call("f");
  const Instr toG = Make<BranchOnError>(tevko::testing::Sym("__exn_prop_g"));
  const std::vector<Instr>& in = g.Body();
  const ProgramIR p = Analyzed(ProgramBuilder().Add(RaisesWhenLarge("f")).Add(g).Add(Calls("main", "g")));
  EXPECT_EQ(Texts(Fn(p, "g").Body),
            Texts({in[0], toG, in[1], in[2], in[3], in[4], toG, in[5], toG, in[6], in[7], in[8], in[9], toG,
                   Make<Label>(tevko::testing::Sym("__exn_prop_g")), Make<SignalError>(Const(0), std::nullopt)}));
}

// f raises code 2. The typed handler only matches code 1, so the error reaches g's own
// SignalError; a catch-all handler stops it.
TEST(CanFailAnalyzerTest, UnmatchedHandlerMakesTheCallerFail) {
  for (bool catchesAll : {false, true}) {
    const ProgramIR p = Analyzed(ProgramBuilder()
                                     .Add(RaisesWhenLarge("f", 2))
                                     .Add(CallsInTry("g", "f", catchesAll))
                                     .Add(Calls("main", "g")));
    EXPECT_EQ(Fn(p, "g").CanFail, !catchesAll) << catchesAll;
    const std::vector<Instr>& main = Fn(p, "main").Body;
    ASSERT_GE(main.size(), 3u);
    // main is DebugLine, Call, then either the unhandled-error branch or Ret.
    EXPECT_TRUE(Is<Call>(main[1]));
    if (catchesAll) {
      EXPECT_FALSE(Is<BranchOnError>(main[2]));
    } else {
      EXPECT_EQ(ToText(main[2]), ToText(Make<BranchOnError>(tevko::testing::Sym("__tevko_unhandled_exn"))));
    }
  }
}

// Both functions are named 'isr', so the export message can be compared with the same name. When a
// function is both a handler and an export, the export message is the one expected.
TEST(CanFailAnalyzerTest, RefusesHandlersWithoutACaller) {
  struct Case {
    const char* what;
    IrBuilder fn;
    std::optional<std::string> message;
  };
  const std::string isr =
      "ISR 'isr' can propagate an error, but ISRs have no caller to receive the error signal. Handle errors inside "
      "the ISR or use a volatile error-flag global instead of raising.";
  const std::string exported =
      "Function 'isr' is exported to C (@export_c) but can propagate an error to its caller. Catch all errors inside "
      "the function or remove the error-raising path before exporting.";
  const std::vector<Case> cases = {
      {"an interrupt handler that raises", IrBuilder("isr").Interrupt(5).DebugLine(2).SignalError(Const(1)), isr},
      {"an interrupt handler that calls a failing function", IrBuilder("isr").Interrupt(5).Call("f").Ret(), isr},
      {"an interrupt handler that catches", CallsInTry("isr", "f", true).Interrupt(5), std::nullopt},
      {"a C export that raises", IrBuilder("isr").ExportC().SignalError(Const(1)), exported},
      {"the export message wins", IrBuilder("isr").Interrupt(5).ExportC().SignalError(Const(1)), exported},
  };
  for (const Case& c : cases) {
    ProgramIR p = ProgramBuilder().Add(RaisesWhenLarge("f")).Add(c.fn).Add(IrBuilder("main").Ret()).Build();
    try {
      CanFailAnalyzer::Analyze(p);
      EXPECT_FALSE(c.message) << c.what << ": accepted";
    } catch (const common::CompilerError& e) {
      ASSERT_TRUE(c.message) << c.what << ": " << e.what();
      EXPECT_EQ(e.ErrorType(), "CompileError") << c.what;
      EXPECT_EQ(e.Message(), *c.message) << c.what;
      EXPECT_EQ(e.Line(), 0) << c.what;
      EXPECT_EQ(e.Column(), 0) << c.what;
      EXPECT_EQ(e.Length(), 1) << c.what;
    }
  }
}

// ext (index 1) is marked CanFail before analysis, and Analyze clears the flag even though ext's
// body calls f and raises. The body is left as it was, and main stays DebugLine-free: Call and Ret
// only.
TEST(CanFailAnalyzerTest, ExternFunctionsNeverFailAndAreLeftAlone) {
  ProgramIR p = ProgramBuilder()
                    .Add(RaisesWhenLarge("f"))
                    .Add(IrBuilder("ext").Extern().Call("f").SignalError(Const(1)))
                    .Add(IrBuilder("main").Call("ext").Ret()).Build();
  p.Functions[1].CanFail = true;
  const std::vector<std::string> externBody = Texts(p.Functions[1].Body);
  p = Analyzed(std::move(p));
  EXPECT_FALSE(Fn(p, "ext").CanFail);
  EXPECT_EQ(Texts(Fn(p, "ext").Body), externBody);
  EXPECT_FALSE(Fn(p, "main").CanFail);
  EXPECT_EQ(Fn(p, "main").Body.size(), 2u);
}

// Running insertion again, or analysis and then insertion again, leaves the serialized text
// unchanged, so already covered calls are not covered twice.
TEST(CanFailAnalyzerTest, SecondInsertionChangesNothing) {
  ProgramIR p = Analyzed(ProgramBuilder()
                             .Add(RaisesWhenLarge("f"))
                             .Add(Calls("g", "f"))
                             .Add(CallsInTry("h", "g", false))
                             .Add(IrBuilder("main").Call("g").Call("h").Ret()));
  const std::string once = IrSerializer::SerializeToString(p);
  CanFailAnalyzer::InsertUncaughtPropagation(p);
  EXPECT_EQ(IrSerializer::SerializeToString(p), once);
  CanFailAnalyzer::Analyze(p);
  CanFailAnalyzer::InsertUncaughtPropagation(p);
  EXPECT_EQ(IrSerializer::SerializeToString(p), once);
}

// With callersFirst, callers come before their callees in the list, so the marking must not depend
// on visiting callees first.
TEST(CanFailAnalyzerTest, LongChainsInAnyOrderAreMarkedWhole) {
  const int n = 100000;
  for (bool callersFirst : {true, false}) {
    // f0 raises; f<k> calls f<k-1>; main calls the last.
    std::vector<IrBuilder> chain;
    chain.push_back(RaisesWhenLarge("f0"));
    for (int k = 1; k < n; ++k) chain.push_back(Calls(tevko::testing::NumberedName("f", k), tevko::testing::NumberedName("f", k - 1)));
    ProgramBuilder b;
    if (callersFirst)
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) b.Add(*it);
    else
      for (const IrBuilder& fn : chain) b.Add(fn);
    b.Add(Calls("main", tevko::testing::NumberedName("f", n - 1)));
    const ProgramIR p = Analyzed(b);
    std::size_t failing = 0, blocks = 0;
    for (const Function& fn : p.Functions) {
      failing += fn.CanFail ? 1 : 0;
      if (!fn.Body.empty() && Is<SignalError>(fn.Body.back()) && fn.Name != "f0") ++blocks;
    }
    // n chain functions plus main fail.
    EXPECT_EQ(failing, static_cast<std::size_t>(n) + 1) << callersFirst;
    // Each of f1..f99999 gets a block ending in SignalError. main's branch needs no block, and f0
    // is excluded by name.
    EXPECT_EQ(blocks, static_cast<std::size_t>(n) - 1) << callersFirst;
  }
}

// A SignalError without a catch label counts only if control can reach it from the entry: by
// falling through, by a jump, or by a branch on error.
TEST(CanFailAnalyzerTest, UnhandledSignalErrorIsAboutReachability) {
  EXPECT_FALSE(CanFailAnalyzer::HasUnhandledSignalError(IrBuilder("f").Ret().Build()));
  EXPECT_TRUE(CanFailAnalyzer::HasUnhandledSignalError(RaisesWhenLarge("f").Build()));
  EXPECT_FALSE(CanFailAnalyzer::HasUnhandledSignalError(CallsInTry("g", "f", true).Build()));
  EXPECT_TRUE(CanFailAnalyzer::HasUnhandledSignalError(CallsInTry("g", "f", false).Build()));
  // Reached only through a branch on error.
  EXPECT_TRUE(CanFailAnalyzer::HasUnhandledSignalError(
      IrBuilder("g").Call("f").BranchOnError("L_0").Ret().Label("L_0").SignalError(Var("c")).Build()));
  // Where control stops falling through from the entry, and what lies past it.
  const ValPtr c = Var("g.c");
  // A raise after Ret or one that is jumped over cannot run; one behind a label, a conditional
  // jump or a caught raise's handler label can.
  struct Case {
    const char* what;
    IrBuilder body;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"past a conditional jump", IrBuilder("g").JumpIfZero(c, "L_0").SignalError(c).Label("L_0").Ret(), true},
      {"past a label", IrBuilder("g").Label("L_0").SignalError(c).Ret(), true},
      {"after a return", IrBuilder("g").Ret().SignalError(c), false},
      {"jumped over", IrBuilder("g").Jump("L_0").SignalError(c).Label("L_0").Ret(), false},
      {"jumped to", IrBuilder("g").Jump("L_0").Ret().Label("L_0").SignalError(c), true},
      {"after a raise that is caught, whose handler returns",
       IrBuilder("g").SignalError(c, "L_0").SignalError(c).Label("L_0").Ret(), false},
      {"after a raise that is caught, in its handler",
       IrBuilder("g").SignalError(c, "L_0").Ret().Label("L_0").SignalError(c), true},
  };
  for (const Case& k : cases)
    EXPECT_EQ(CanFailAnalyzer::HasUnhandledSignalError(k.body.Build()), k.fails) << k.what;
}

} // namespace
} // namespace tevko::opt

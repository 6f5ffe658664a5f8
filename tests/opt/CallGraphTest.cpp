/*
 * Tests the call graph's three queries: recursion detection, reachability from roots, and globals
 * shared between interrupt handlers and main code. Each table-driven case builds a fresh ProgramIR
 * with ProgramBuilder, wraps it in a CallGraph and compares the result with the expected names,
 * sorted so that output order does not matter. Reachability and shared-global cases run a second
 * time after the program's Symbols are swapped for a new empty SymbolTable, which checks that
 * names are matched by their text. A final test uses 100000-function chains to show that the walks
 * do not recurse once per call.
 */
#include "opt/CallGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// The fixed suffix of every recursion message, so the expected message is "recursive call cycle: "
// followed by the cycle and then this text.
const std::string kTail =
    ". Tevko uses a static stack layout (no per-call frames), so recursion is not supported \u2014 rewrite it as a loop";

// Returns a sorted copy, so comparisons do not depend on the order in which the graph yields
// names.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}
// Converts each SymbolSet member to its text with Str() and sorts, because a set's member order is
// not something the tests fix.
std::vector<std::string> Sorted(const SymbolSet& names) {
  std::vector<std::string> out;
  for (const Symbol name : names.Members()) out.push_back(name.Str());
  return Sorted(std::move(out));
}

// The cycle text names each function in the cycle, joined by " -> ", and repeats the re-entered
// one at the end. The reported line is the first DebugLine of the cycle's first function, or 0
// when that function has none.
TEST(CallGraphTest, Recursion) {
  struct Case {
    const char* what;
    ProgramBuilder program;
    std::optional<std::string> cycle; // absent: no recursion
    // The expected e.Line(); it is only checked when a cycle is expected.
    int line;
  };
  const std::vector<Case> cases = {
      {"a direct self-call, shown by the source name",
       ProgramBuilder()
           .Add(IrBuilder("mod_fact").OriginalName("fact").DebugLine(4).DebugLine(5).Call("mod_fact", {Var("n")}).Ret())
           .Add(IrBuilder("main").DebugLine(9).Call("mod_fact").Ret()),
       "fact -> fact", 4},
      {"a pair names only the cycle, at the first line of its first function",
       ProgramBuilder()
           .Add(IrBuilder("main").DebugLine(1).Call("a").Ret())
           .Add(IrBuilder("a").DebugLine(10).Call("b").Ret())
           .Add(IrBuilder("b").DebugLine(20).Call("a").Ret()),
       "a -> b -> a", 10},
      {"the cycle starts where the walk re-enters",
       ProgramBuilder()
           .Add(IrBuilder("main").Call("a").Ret())
           .Add(IrBuilder("a").Call("b").Ret())
           .Add(IrBuilder("b").DebugLine(30).Call("c").Ret())
           .Add(IrBuilder("c").Call("b").Ret()),
       "b -> c -> b", 30},
      {"a function without line markers is reported at line 0",
       ProgramBuilder().Add(IrBuilder("f").Call("f").Ret()), "f -> f", 0},
      {"without a source name the function's name is shown",
       ProgramBuilder().Add(IrBuilder("lib_f").OriginalName("").Call("lib_f").Ret()), "lib_f -> lib_f", 0},
      {"the first function of a name is shown; the last one's calls count",
       ProgramBuilder()
           .Add(IrBuilder("f").OriginalName("first").DebugLine(3).Ret())
           .Add(IrBuilder("f").OriginalName("second").DebugLine(7).Call("f").Ret()),
       "first -> first", 3},
      {"functions are walked in list order",
       ProgramBuilder()
           .Add(IrBuilder("p").Call("p").Ret())
           .Add(IrBuilder("x").Call("y").Ret())
           .Add(IrBuilder("y").Call("x").Ret()),
       "p -> p", 0},
      {"a call through a function pointer is not an edge",
       ProgramBuilder().Add(IrBuilder("f").IndirectCall(FRef("f")).Ret()), std::nullopt, 0},
      {"a function reference is not an edge",
       ProgramBuilder().Add(IrBuilder("f").Copy(FRef("f"), Var("f.cb")).Call("g", {FRef("f")}).Ret()),
       std::nullopt, 0},
      {"a call of a routine the program does not define is not an edge",
       ProgramBuilder().Add(IrBuilder("main").Call("uart_write").Call("uart_write").Ret()), std::nullopt, 0},
      {"a shared callee is not a cycle",
       ProgramBuilder()
           .Add(IrBuilder("main").Call("a").Call("b").Ret())
           .Add(IrBuilder("a").Call("c").Ret())
           .Add(IrBuilder("b").Call("c").Ret())
           .Add(IrBuilder("c").Ret()),
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const ProgramIR program = c.program.Build();
    try {
      // A temporary graph is enough because each query is made once; returning normally means no
      // cycle was found.
      CallGraph(program).DetectRecursion();
      EXPECT_FALSE(c.cycle) << c.what << ": no error";
    } catch (const common::CompilerError& e) {
      // ASSERT ends this case, so *c.cycle below is never dereferenced when no cycle was expected.
      ASSERT_TRUE(c.cycle) << c.what << ": " << e.what();
      EXPECT_EQ(e.ErrorType(), "RecursionError") << c.what;
      EXPECT_EQ(e.Message(), "recursive call cycle: " + *c.cycle + kTail) << c.what;
      EXPECT_EQ(e.Line(), c.line) << c.what;
      // Column and length are 1 in every recursion case, with or without line markers.
      EXPECT_EQ(e.Column(), 1) << c.what;
      EXPECT_EQ(e.Length(), 1) << c.what;
    }
  }
}

// The roots checked here are main (counted even when the program has no main), interrupt handlers
// and C exports. Edges are direct calls, function references stored in variables, and virtual
// calls, which reach their class's method and each redefinition in subclasses. Callees the program
// does not define still appear by name.
TEST(CallGraphTest, Reachability) {
  struct Case {
    const char* what;
    ProgramBuilder program;
    // Kept in sorted order because it is compared with Sorted output.
    std::vector<std::string> reachable;
  };
  // In the virtual case, A declares m and C redefines it below B, so A_m and C_m are reached. D
  // only has n, so D_n is not, and B has no m of its own. In the cyclic class table, A and B are
  // each other's subclass; the case only finishes if each class is visited once.
  const std::vector<Case> cases = {
      {"from main through calls, routines the program lacks included",
       ProgramBuilder()
           .Add(IrBuilder("main").Call("a").Ret())
           .Add(IrBuilder("a").Call("uart_write").Ret())
           .Add(IrBuilder("b").Ret()),
       {"a", "main", "uart_write"}},
      {"main counts even when the program has none", ProgramBuilder().Add(IrBuilder("b").Ret()), {"main"}},
      {"a callback stored in a variable stays reachable",
       ProgramBuilder()
           .Add(IrBuilder("main").Copy(FRef("on_tick"), Var("main.cb", DataType::FUNCREF)).Ret())
           .Add(IrBuilder("on_tick").Ret()),
       {"main", "on_tick"}},
      {"interrupt handlers and C exports are roots",
       ProgramBuilder()
           .Add(IrBuilder("isr").Interrupt(3).Call("helper").Ret())
           .Add(IrBuilder("helper").Ret())
           .Add(IrBuilder("api").ExportC().Ret())
           .Add(IrBuilder("dead").Ret()),
       {"api", "helper", "isr", "main"}},
      {"the target of an indirect call through a variable is not followed",
       ProgramBuilder()
           .Add(IrBuilder("main").IndirectCall(Var("main.cb", DataType::FUNCREF)).Ret())
           .Add(IrBuilder("f").Ret()),
       {"main"}},
      // Devirtualisation runs after the removal and may name any of them.
      {"a virtual call reaches its defining class's method and every redefinition below",
       ProgramBuilder()
           .Subclass("A", "B")
           .Subclass("B", "C")
           .Subclass("A", "D")
           .Method("A", "m")
           .Method("C", "m")
           .Method("D", "n")
           .Add(IrBuilder("main")
                    .Add(Make<VirtualCall>(tevko::testing::Sym("A"), tevko::testing::Sym("A"), tevko::testing::Sym("m"), 0, Make<Variable>(tevko::testing::Sym("main.o"), DataType::UINT16),
                                           MakeValList({}), NoneV()))
                    .Ret())
           .Add(IrBuilder("A_m").Ret())
           .Add(IrBuilder("C_m").Ret())
           .Add(IrBuilder("D_n").Ret()),
       {"A_m", "C_m", "main"}},
      {"a cycle in the class table is walked once",
       ProgramBuilder()
           .Subclass("A", "B")
           .Subclass("B", "A")
           .Method("B", "m")
           .Add(IrBuilder("main")
                    .Add(Make<VirtualCall>(tevko::testing::Sym("A"), tevko::testing::Sym("A"), tevko::testing::Sym("m"), 0, Make<Variable>(tevko::testing::Sym("main.o"), DataType::UINT16),
                                           MakeValList({}), NoneV()))
                    .Ret())
           .Add(IrBuilder("B_m").Ret()),
       {"A_m", "B_m", "main"}},
      {"a later function of the same name replaces the earlier's edges",
       ProgramBuilder()
           .Add(IrBuilder("main").Call("a").Ret())
           .Add(IrBuilder("main").Call("b").Ret())
           .Add(IrBuilder("a").Ret())
           .Add(IrBuilder("b").Ret()),
       {"b", "main"}},
  };
  for (const Case& c : cases) {
    const ProgramIR program = c.program.Build();
    // A ProgramIR built from the same builder, checked against the table it came with.
    EXPECT_EQ(Sorted(CallGraph(program).ReachableFunctions()), c.reachable) << c.what;
    ProgramIR apart = c.program.Build();
    apart.Symbols = std::make_shared<SymbolTable>();
    // Same expectation with an unrelated table, so lookups by symbol identity alone would miss
    // every name.
    EXPECT_EQ(Sorted(CallGraph(apart).ReachableFunctions()), c.reachable) << c.what << ", names of another table";
  }
}

// A scalar global counts as shared when it is touched both on the handler side (handlers and what
// they call) and on the main side (main, C exports and what they call). The main side does not
// step into a handler it calls, and a handler named main belongs to the handler side.
TEST(CallGraphTest, IsrSharedGlobals) {
  struct Case {
    const char* what;
    ProgramBuilder program;
    std::vector<std::string> shared;
  };
  // main storing 1 into flag; reused by the first case and by the no-handler case.
  const auto flagWriter = IrBuilder("main").Copy(Const(1), Var("flag")).Ret();
  // Worked case: tick and main both call bump, which reads count, so count is shared; other is
  // only written by main, so it is not.
  const std::vector<Case> cases = {
      {"main writes, a handler reads",
       ProgramBuilder()
           .Global("flag")
           .Add(IrBuilder("tick").Interrupt(3).Call("foo", {Var("flag")}).Ret())
           .Add(flagWriter),
       {"flag"}},
      {"used only by handlers and what they call",
       ProgramBuilder()
           .Global("count")
           .Add(IrBuilder("tick").Interrupt(3).Call("bump").Ret())
           .Add(IrBuilder("bump").AugAssign(BinaryOp::Add, Var("count"), Const(1)).Ret())
           .Add(IrBuilder("main").Ret()),
       {}},
      {"a function both sides call shares what it touches",
       ProgramBuilder()
           .Global("count")
           .Global("other")
           .Add(IrBuilder("tick").Interrupt(3).Call("bump").Ret())
           .Add(IrBuilder("bump").Copy(Var("count"), Tmp("tmp_0")).Ret(Tmp("tmp_0")))
           .Add(IrBuilder("main").Call("bump").Copy(Const(2), Var("other")).Ret()),
       {"count"}},
      {"main's side does not enter a handler it calls",
       ProgramBuilder()
           .Global("h")
           .Add(IrBuilder("tick").Interrupt(3).Copy(Const(1), Var("h")).Ret())
           .Add(IrBuilder("main").Call("tick").Ret()),
       {}},
      {"a C export is main code",
       ProgramBuilder()
           .Global("level")
           .Add(IrBuilder("tick").Interrupt(3).Copy(Var("level"), Tmp("t")).Ret())
           .Add(IrBuilder("api").ExportC().Copy(Const(4), Var("level")).Ret()),
       {"level"}},
      {"a handler named main is not main code",
       ProgramBuilder()
           .Global("g")
           .Add(IrBuilder("main").Interrupt(1).Copy(Const(1), Var("g")).Ret())
           .Add(IrBuilder("tick").Interrupt(3).Copy(Var("g"), Tmp("t")).Ret()),
       {}},
      {"arrays are not scalar globals",
       ProgramBuilder()
           .GlobalArray("buf", 4)
           .Global("other")
           .Add(IrBuilder("tick").Interrupt(3).ArrayStore("buf", Const(0), Const(1), DataType::UINT8, 4).Ret())
           .Add(IrBuilder("main").ArrayLoad("buf", Const(0), Tmp("t"), DataType::UINT8, 4).Ret()),
       {}},
      {"without interrupt handlers nothing is shared",
       ProgramBuilder().Global("flag").Add(flagWriter), {}},
  };
  for (const Case& c : cases) {
    const ProgramIR program = c.program.Build();
    EXPECT_EQ(Sorted(CallGraph(program).IsrSharedGlobals()), c.shared) << c.what;
    // A program whose table is not its names' (only tests make those): the
    // names are matched by their text.
    ProgramIR apart = c.program.Build();
    apart.Symbols = std::make_shared<SymbolTable>();
    EXPECT_EQ(Sorted(CallGraph(apart).IsrSharedGlobals()), c.shared) << c.what << ", another table";
  }
  // With arrays asked for, an array both sides index is shared.
  ProgramIR arrays = cases[6].program.Build();
  // cases[6] is the array case, so reordering the table changes what this checks. With arrays
  // included, buf is shared because tick stores into it and main loads from it.
  EXPECT_EQ(Sorted(CallGraph(arrays).IsrSharedGlobals(true)), std::vector<std::string>{"buf"});
  arrays.Symbols = std::make_shared<SymbolTable>();
  EXPECT_EQ(Sorted(CallGraph(arrays).IsrSharedGlobals(true)), std::vector<std::string>{"buf"}) << "another table";
}

// Each of n functions f0..f99999 calls the next one. A walk that recursed once per call would
// exhaust the stack at this depth.
TEST(CallGraphTest, LongCallChainsNeedNoDeepRecursion) {
  const int n = 100000;
  // Builds the chain. When closed is true the last function calls f0, so all n functions form one
  // cycle; otherwise the last one writes g. Both isr and main call f0, so the open chain reaches g
  // from both sides.
  auto chain = [&](bool closed) {
    ProgramBuilder p;
    p.Global("g");
    p.Add(IrBuilder("isr").Interrupt(2).Call("f0").Ret());
    p.Add(IrBuilder("main").Call("f0").Ret());
    for (int k = 0; k < n; ++k) {
      IrBuilder f(tevko::testing::NumberedName("f", k));
      if (k + 1 < n) f.Call(tevko::testing::NumberedName("f", k + 1));
      else if (closed) f.Call("f0");
      else f.Copy(Const(1), Var("g"));
      p.Add(f.Ret());
    }
    return p.Build();
  };
  const ProgramIR open = chain(false);
  const CallGraph graph(open);
  EXPECT_NO_THROW(graph.DetectRecursion());
  // n chain functions plus isr and main.
  EXPECT_EQ(graph.ReachableFunctions().size(), static_cast<std::size_t>(n) + 2);
  EXPECT_EQ(Sorted(graph.IsrSharedGlobals()), std::vector<std::string>{"g"});

  const ProgramIR closedChain = chain(true);
  try {
    CallGraph(closedChain).DetectRecursion();
    ADD_FAILURE() << "the closed chain is a cycle";
  } catch (const common::CompilerError& e) {
    // Only the two ends of the message are checked, because the full cycle lists 100000 names; on
    // failure the printout is cut to 80 characters.
    EXPECT_TRUE(e.Message().starts_with("recursive call cycle: f0 -> f1 -> f2 -> ")) << e.Message().substr(0, 80);
    EXPECT_TRUE(e.Message().ends_with("f99999 -> f0" + kTail));
  }
}

} // namespace
} // namespace tevko::opt

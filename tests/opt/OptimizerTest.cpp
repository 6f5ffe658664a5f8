/*
 * Tests Optimizer's whole-program entry points. Optimize returns an optimised program and must
 * leave a const input untouched; CheckWithoutOptimizing works on the program in place;
 * CloneFunction and ComputeIsrSharedGlobals are also covered. Programs come from ProgramBuilder
 * and are compared by function and global names or by the .mir text IrSerializer writes. Optimized
 * wraps Optimize and also requires IrChecker to find nothing wrong in the result. The cases cover
 * recursion errors, dropping functions and globals that main cannot reach (nothing is dropped
 * without a main), keeping function attributes and side tables, and recomputing the globals shared
 * with interrupt handlers.
 */
#include "opt/Optimizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CompilerError.h"
#include "ir/IrSerializer.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrChecker.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;
using T = DataType;

std::vector<std::string> FunctionNames(const ProgramIR& p) {
  std::vector<std::string> names;
  for (const Function& fn : p.Functions) names.push_back(fn.Name.Str());
  return names;
}

std::vector<std::string> GlobalNames(const ProgramIR& p) {
  std::vector<std::string> names;
  for (const VariablePtr& g : p.Globals) names.push_back(std::string(g->Name.Text()));
  return names;
}

// Comparing serialized text checks two whole programs, attributes included, for equality with one
// string comparison.
std::string Mir(const ProgramIR& p) { return IrSerializer::SerializeToString(p); }

// Optimize, with its result checked for well-formed labels, temporaries and
// markers.
ProgramIR Optimized(const ProgramIR& p) {
  ProgramIR result = Optimizer::Optimize(p);
  // Even with AllowOpenMarkers set, the checker must return an empty list of problems.
  EXPECT_EQ(CheckProgramIr(result, IrCheckOptions{.AllowOpenMarkers = true}), std::vector<std::string>{});
  return result;
}

ProgramIR WithFunctions(std::vector<Function> functions) {
  ProgramIR p;
  p.Functions = std::move(functions);
  return p;
}

ProgramIR SampleProgram() {
  // Each part has a known fate. dead cannot be reached from main, unused is never touched, and buf
  // is written by helper. flag is written by main and read by the interrupt handler tick, and
  // main's jump goes straight to the next label.
  ProgramIR p = ProgramBuilder()
                    .Global("flag")
                    .Global("unused")
                    .GlobalArray("buf", 4)
                    .Add(IrBuilder("tick").Interrupt(3).DebugLine(3).Call("foo", {Var("flag")}).Ret())
                    .Add(IrBuilder("helper")
                             .DebugLine(6)
                             .Copy(Var("helper.x"), Tmp("tmp_0"))
                             .ArrayStore("buf", Const(0), Const(1), T::UINT8, 4)
                             .Ret())
                    .Add(IrBuilder("dead").DebugLine(9).Ret())
                    .Add(IrBuilder("main")
                             .DebugLine(11)
                             .Copy(Const(1), Var("flag"))
                             .Call("helper")
                             .Jump("L_0")
                             .Label("L_0")
                             .Ret()).Build();
  // These side tables are filled so the tests can tell which ones Optimize carries over and which
  // it rebuilds.
  p.NeedsGc = true;
  p.ExternSymbols = {"uart_write"};
  p.ClassChildren["A"].insert("B");
  p.ClassDirectMethods["A"].insert("m");
  // What the optimiser makes afresh: whatever the input says is dropped.
  p.Vtables = {VtableSpec{"A", {VtableEntry{"m", "A"}}}};
  // A stale entry: the optimiser must derive the shared globals itself rather than keep this list.
  p.IsrSharedGlobals = {"unused"};
  return p;
}

TEST(OptimizerTest, InputStaysAsItWas) {
  const ProgramIR input = SampleProgram();
  const std::string before = Mir(input);
  std::vector<std::vector<Instr>> bodies;
  // Saving the instruction handles lets the loop below show that no instruction in the input was
  // replaced, not only that the text still matches.
  for (const Function& fn : input.Functions) bodies.push_back(fn.Body);

  const ProgramIR result = Optimized(input);

  EXPECT_EQ(Mir(input), before);
  ASSERT_EQ(input.Functions.size(), bodies.size());
  for (std::size_t f = 0; f < bodies.size(); ++f) {
    ASSERT_EQ(input.Functions[f].Body.size(), bodies[f].size());
    for (std::size_t k = 0; k < bodies[f].size(); ++k) EXPECT_EQ(input.Functions[f].Body[k], bodies[f][k]);
  }
  // The result must differ from the input, so the equality above cannot come from a run that
  // changed nothing.
  EXPECT_NE(Mir(result), before);
}

TEST(OptimizerTest, ResultKeepsUnchangedInstructionsAndIsRepeatable) {
  const ProgramIR input = SampleProgram();
  const ProgramIR result = Optimized(input);

  EXPECT_EQ(FunctionNames(result), (std::vector<std::string>{"tick", "helper", "main"}));
  const Function& main = result.Functions[2];
  // dead sits at index 2 in the input, so the input's main is at index 3 and the result's main at
  // index 2.
  const Function& inputMain = input.Functions[3];
  ASSERT_EQ(main.Body.size(), 4u) << "the jump to the next label and the label go";
  EXPECT_EQ(main.Body[0], inputMain.Body[0]);
  EXPECT_EQ(main.Body[1], inputMain.Body[1]);
  EXPECT_EQ(main.Body[2], inputMain.Body[2]);
  // Input positions 3 and 4 held the Jump and the Label, so the Ret moves from 5 to 3 and is still
  // the same handle.
  EXPECT_EQ(main.Body[3], inputMain.Body[5]);
  // Same must accept the first kept global, flag, and the input's flag.
  EXPECT_TRUE(Same(result.Globals[0], input.Globals[0]));

  EXPECT_FALSE(result.NeedsGc) << "the GC analysis sets it later";
  EXPECT_EQ(result.ExternSymbols, input.ExternSymbols);
  EXPECT_TRUE(result.ClassChildren.at("A").contains("B"));
  EXPECT_TRUE(result.ClassDirectMethods.at("A").contains("m"));
  EXPECT_TRUE(result.Vtables.empty());
  EXPECT_EQ(GlobalNames(result), std::vector<std::string>{"flag"});
  EXPECT_EQ(result.GlobalArrays.size(), 1u);
  // The stale entry unused gives way to flag, the global tick reads and main writes.
  EXPECT_EQ(result.IsrSharedGlobals, std::vector<std::string>{"flag"});

  EXPECT_EQ(Mir(Optimized(input)), Mir(result)) << "two runs write the same bytes";
  // The by-value call on a fresh SampleProgram must produce the same text as the const-reference
  // call.
  EXPECT_EQ(Mir(Optimizer::Optimize(SampleProgram())), Mir(result)) << "a program handed over is optimised in place alike";
}

// A function with every attribute set away from its default.
Function WithEveryAttribute() {
  Function fn = IrBuilder("isr")
                    .OriginalName("tick")
                    .Params({"isr.a"})
                    .Returns(T::UINT16)
                    .Interrupt(7)
                    .ExportC()
                    .DebugLine(1)
                    .Ret()
                    .Build();
  fn.IsNaked = true;
  fn.IsInline = true;
  fn.CanFail = true;
  fn.IsExtern = true;
  return fn;
}

TEST(OptimizerTest, CloneKeepsEveryAttribute) {
  const Function fn = WithEveryAttribute();
  const Function clone = Optimizer::CloneFunction(fn);
  EXPECT_EQ(Mir(WithFunctions({clone})), Mir(WithFunctions({fn})));
  EXPECT_EQ(clone.Body[0], fn.Body[0]);
  // The clone shares instruction handles with the original but owns a separate vector, so changing
  // one body's list leaves the other as it was.
  EXPECT_NE(clone.Body.data(), fn.Body.data());
}

TEST(OptimizerTest, OptimizeKeepsEveryAttribute) {
  // The body is one the pipeline leaves as it is.
  const Function fn = WithEveryAttribute();
  // There is no main, so nothing is removed, and the single function must serialise exactly as it
  // went in.
  const ProgramIR out = Optimized(WithFunctions({fn}));
  ASSERT_EQ(out.Functions.size(), 1u);
  EXPECT_EQ(Mir(WithFunctions({out.Functions[0]})), Mir(WithFunctions({fn})));
}

TEST(OptimizerTest, RecursionIsRefusedFirst) {
  const ProgramIR input = ProgramBuilder()
                              .Add(IrBuilder("main").DebugLine(4).Call("f", {Const(1)}).Ret())
                              .Add(IrBuilder("f").DebugLine(1).DebugLine(2).Call("f", {Var("f.n")}, Tmp("tmp_0")).Ret(Tmp("tmp_0"))).Build();
  try {
    Optimized(input);
    ADD_FAILURE() << "recursion accepted";
  } catch (const common::CompilerError& e) {
    EXPECT_EQ(e.ErrorType(), "RecursionError");
    EXPECT_EQ(e.Line(), 1);
    EXPECT_TRUE(e.Message().starts_with("recursive call cycle: f -> f. ")) << e.Message();
  }
}

TEST(OptimizerTest, ReachabilityDecidesWhichFunctionsStay) {
  const auto withMain = ProgramBuilder()
                            .Add(IrBuilder("unused").DebugLine(2).Call("foo", {Const(1)}).Ret())
                            .Add(IrBuilder("main").DebugLine(4).Call("foo", {Const(2)}).Ret()).Build();
  // With a main, only what main reaches stays; without one, even a function named unused survives.
  EXPECT_EQ(FunctionNames(Optimized(withMain)), std::vector<std::string>{"main"});
  const auto withoutMain = ProgramBuilder().Add(IrBuilder("unused").DebugLine(2).Call("foo", {Const(1)}).Ret()).Build();
  EXPECT_EQ(FunctionNames(Optimized(withoutMain)), std::vector<std::string>{"unused"});
}

// Functions dropped between kept ones leave the program the kept ones would
// make alone: each keeps its own body, in its place, whether the optimiser
// owns the program or reads a copy.
TEST(OptimizerTest, DroppedFunctionsBetweenKeptOnesLeaveNoTrace) {
  auto program = [](bool withDead) {
    ProgramBuilder b;
    if (withDead) b.Add(IrBuilder("dead1").DebugLine(1).Call("foo", {Const(1)}).Ret());
    b.Add(IrBuilder("helper").DebugLine(2).Call("foo", {Const(2)}).Ret());
    if (withDead) b.Add(IrBuilder("dead2").DebugLine(3).Call("foo", {Const(3)}).Ret());
    b.Add(IrBuilder("leaf").DebugLine(4).Call("foo", {Const(4)}).Ret());
    if (withDead) b.Add(IrBuilder("dead3").DebugLine(5).Call("foo", {Const(5)}).Ret());
    b.Add(IrBuilder("main").DebugLine(6).Call("helper").Call("leaf").Ret());
    return b.Build();
  };
  // Optimising the program with its three dead functions, by const reference or by value, must
  // give byte for byte the text of the program without them. Removing them shifts nothing in the
  // kept functions.
  const std::string alone = Mir(Optimized(program(false)));
  EXPECT_EQ(Mir(Optimized(program(true))), alone);
  EXPECT_EQ(Mir(Optimizer::Optimize(program(true))), alone);
  EXPECT_EQ(FunctionNames(Optimized(program(true))), (std::vector<std::string>{"helper", "leaf", "main"}));
}

TEST(OptimizerTest, FunctionsReferredToStayWhileTheReferenceDoes) {
  struct Case {
    const char* what;
    ProgramBuilder program;
    std::vector<std::string> kept;
  };
  // A function passed by FRef as a call argument is kept just like a called one. In the third
  // case, once the unread temporary goes, so does the only reference, and on_tick with it.
  const std::vector<Case> cases = {
      {"handed on by main", ProgramBuilder()
                                .Add(IrBuilder("on_tick").Ret())
                                .Add(IrBuilder("main").Call("attach", {FRef("on_tick")}).Ret()),
       {"on_tick", "main"}},
      {"handed on by a function main calls, after one that refers to nothing",
       ProgramBuilder()
           .Add(IrBuilder("on_tick").Ret())
           .Add(IrBuilder("plain").Call("foo", {Const(1)}).Ret())
           .Add(IrBuilder("setup").Call("attach", {FRef("on_tick")}).Ret())
           .Add(IrBuilder("main").Call("plain").Call("setup").Ret()),
       {"on_tick", "plain", "setup", "main"}},
      {"held only in a temporary nothing reads, which the optimiser drops",
       ProgramBuilder()
           .Add(IrBuilder("on_tick").Ret())
           .Add(IrBuilder("main").Copy(FRef("on_tick"), Tmp("tmp_1", DataType::FUNCREF)).Ret()),
       {"main"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FunctionNames(Optimized(c.program.Build())), c.kept) << c.what;
}

TEST(OptimizerTest, UntouchedGlobals) {
  struct Case {
    const char* what;
    ProgramBuilder program;
    std::vector<std::string> globals;
    std::string arrays; // the .mir's globalArrays member
  };
  // Each case gives the kept globals in declaration order and the exact globalArrays text, which
  // also follows declaration order. In the operands case, b appears only in braces in the
  // template, yet only a is kept.
  const std::vector<Case> cases = {
      {"read, written and untouched",
       ProgramBuilder()
           .Global("r")
           .Global("w")
           .Global("gone")
           .Add(IrBuilder("main").Copy(Var("r"), Var("main.x")).Copy(Const(1), Var("w")).Ret(Var("main.x"))),
       {"r", "w"}, "{}"},
      {"raw assembly names a global in braces, or spelled with underscores",
       ProgramBuilder()
           .Global("uart_count")
           .Global("mod.level")
           .Global("gone")
           .Add(IrBuilder("main").InlineAsm("lds r24, {count}").InlineAsm("sts mod_level, r24").Ret()),
       {"uart_count", "mod.level"}, "{}"},
      {"assembly with operands names only its operands",
       ProgramBuilder()
           .Global("a")
           .Global("b")
           .Add(IrBuilder("main").InlineAsm("mov {b}, %0", std::vector<ValPtr>{Var("a")}).Ret()),
       {"a"}, "{}"},
      {"augmented assignment, bit stores and roots use their targets",
       ProgramBuilder()
           .Global("aug")
           .Global("bits")
           .Global("root", T::GC_REF)
           .Add(IrBuilder("main")
                    .AugAssign(BinaryOp::Add, Var("aug"), Const(1))
                    .Add(Make<BitSet>(Var("bits"), 3))
                    .Add(Make<GcRoot>(Var("root", T::GC_REF)))
                    .Ret()),
       {"aug", "bits", "root"}, "{}"},
      // Arrays are reached by name in indexed loads and stores.
      {"arrays used by indexing stay",
       ProgramBuilder()
           .GlobalArray("table", 4)
           .GlobalArray("unused_buf", 4)
           .GlobalArray("asm_buf", 2)
           .GlobalArray("flash_tab", 3)
           .GlobalArray("bytes", 8)
           .GlobalArray("by_address", 2)
           .Add(IrBuilder("main")
                    .Call("f")
                    .InlineAsm("ldi r30, lo8({asm_buf})")
                    .Add(Make<ArrayLoadFlash>(tevko::testing::Sym("flash_tab"), Const(0), Tmp("tmp_5")))
                    .Add(Make<BytearrayStore>(tevko::testing::Sym("bytes"), Const(0), Const(1)))
                    .Call("g", {ABase("by_address")})
                    .Ret(Tmp("tmp_5")))
           .Add(IrBuilder("f").ArrayLoad("table", Var("f.i"), Tmp("tmp_0"), T::UINT8, 4).Ret(Tmp("tmp_0"))),
       {}, R"({"table":4,"asm_buf":2,"flash_tab":3,"bytes":8,"by_address":2})"},
      {"a global only an unreachable function uses goes",
       ProgramBuilder()
           .Global("level")
           .Add(IrBuilder("helper").Copy(Var("level"), Tmp("tmp_0")).Ret(Tmp("tmp_0")))
           .Add(IrBuilder("main").Ret()),
       {}, "{}"},
      // Without a main nothing is removed, so every function counts.
      {"without a main every kept function uses globals",
       ProgramBuilder()
           .Global("level")
           .Global("gone")
           .Add(IrBuilder("helper").Copy(Var("level"), Tmp("tmp_0")).Ret(Tmp("tmp_0"))),
       {"level"}, "{}"},
      {"a read the sweep removes no longer counts",
       ProgramBuilder().Global("level").Add(IrBuilder("main").Copy(Var("level"), Tmp("tmp_0")).Ret()), {}, "{}"},
  };
  for (const Case& c : cases) {
    const ProgramIR result = Optimized(c.program.Build());
    EXPECT_EQ(GlobalNames(result), c.globals) << c.what;
    const std::string mir = Mir(result);
    // Matching the trailing comma pins down the whole globalArrays object, not just a prefix of
    // it.
    EXPECT_NE(mir.find("\"globalArrays\":" + c.arrays + ","), std::string::npos) << c.what << "\n" << mir;
  }
}

TEST(OptimizerTest, IndexedArraysStayWhenTheOptimiserIsSkipped) {
  ProgramIR p = ProgramBuilder()
                    .GlobalArray("table", 4)
                    .GlobalArray("unused_buf", 4)
                    .GlobalArray("asm_buf", 2)
                    .Add(IrBuilder("main").Call("f").InlineAsm("ldi r30, lo8({asm_buf})").Ret())
                    .Add(IrBuilder("f").ArrayLoad("table", Var("f.i"), Tmp("tmp_0"), T::UINT8, 4).Ret(Tmp("tmp_0"))).Build();
  EXPECT_NE(Mir(Optimized(p)).find(R"("globalArrays":{"table":4,"asm_buf":2},)"), std::string::npos);
  // CheckWithoutOptimizing changes p in place but removes no arrays, so unused_buf is still
  // listed.
  Optimizer::CheckWithoutOptimizing(p);
  EXPECT_NE(Mir(p).find(R"("globalArrays":{"table":4,"unused_buf":4,"asm_buf":2},)"), std::string::npos);
}

TEST(OptimizerTest, IsrSharedGlobalsAreSortedAndStillDeclared) {
  const ProgramIR input =
      ProgramBuilder()
          .Global("b")
          .Global("B")
          .Global("a")
          .Global("vanishes")
          .Add(IrBuilder("tick")
                   .Interrupt(3)
                   .Call("use", {Var("a"), Var("b"), Var("B")})
                   .Copy(Var("vanishes"), Tmp("tmp_1"))
                   .Ret())
          .Add(IrBuilder("main")
                   .Copy(Const(1), Var("a"))
                   .Copy(Const(1), Var("b"))
                   .Copy(Const(1), Var("B"))
                   .Copy(Var("vanishes"), Tmp("tmp_2"))
                   .Ret()).Build();
  // Sorting by byte value puts uppercase B before a and b. vanishes is only read into temporaries
  // nothing uses, so it is gone once the passes run.
  EXPECT_EQ(Optimized(input).IsrSharedGlobals, (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(Optimizer::ComputeIsrSharedGlobals(input).Size(), 4u) << "the dead reads still count before the passes";
}

TEST(OptimizerTest, SkippingTheOptimiserStillChecksAndRecords) {
  ProgramIR recursive = ProgramBuilder()
                            .Add(IrBuilder("f").DebugLine(2).Call("f", {Var("f.n")}, Tmp("tmp_0")).Ret(Tmp("tmp_0")))
                            .Add(IrBuilder("main").DebugLine(4).Call("f", {Const(1)}).Ret()).Build();
  try {
    Optimizer::CheckWithoutOptimizing(recursive);
    ADD_FAILURE() << "recursion accepted";
  } catch (const common::CompilerError& e) {
    EXPECT_EQ(e.ErrorType(), "RecursionError");
    EXPECT_EQ(e.Line(), 2);
  }

  ProgramIR shared = ProgramBuilder()
                         .Global("flag")
                         .Global("z")
                         .Add(IrBuilder("tick").Interrupt(3).Call("foo", {Var("flag")}).Ret())
                         .Add(IrBuilder("dead").Ret())
                         .Add(IrBuilder("main").Copy(Const(1), Var("flag")).Ret()).Build();
  // Serialising tick and dead before and after the check shows their bodies are not rewritten.
  const std::string functionsBefore = Mir(WithFunctions({shared.Functions[0], shared.Functions[1]}));
  Optimizer::CheckWithoutOptimizing(shared);
  EXPECT_EQ(shared.IsrSharedGlobals, std::vector<std::string>{"flag"});
  // Without optimising nothing is removed, so dead and the untouched global z both remain.
  EXPECT_EQ(FunctionNames(shared), (std::vector<std::string>{"tick", "dead", "main"}));
  EXPECT_EQ(GlobalNames(shared), (std::vector<std::string>{"flag", "z"}));
  EXPECT_EQ(Mir(WithFunctions({shared.Functions[0], shared.Functions[1]})), functionsBefore);
}

} // namespace
} // namespace tevko::opt

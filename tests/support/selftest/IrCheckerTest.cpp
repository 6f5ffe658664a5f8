/*
 * Exercises the IR checker on hand-built function bodies. Each Case builds the body of a function
 * named f and checks it twice. Under default options every problem in strict is expected. With
 * open markers allowed, relaxed is expected, or strict without its marker problems when relaxed is
 * empty. Problem texts name the function, the instruction index (which counts labels and markers),
 * and the printed instruction. Two further tests check a whole program function by function and
 * check that the checker stays affordable on a large body.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ir/IrBuilder.h"
#include "support/ir/IrChecker.h"

using namespace tevko::testing;
using tevko::ir::BinaryOp;
using tevko::ir::DataType;

namespace {

using Strings = std::vector<std::string>;

// One table row holds a label for failure messages, the body to build, and the problems expected
// under each option set. An empty relaxed list is filled in from strict by the loop.
struct Case {
  const char* what;
  std::function<void(IrBuilder&)> body;
  Strings strict;  // problems in generator output
  Strings relaxed; // problems after optimisation
};

// These build new temporaries on each call; without a type they print as UINT8.
const auto t0 = [] { return Tmp("tmp_0"); };
const auto t1 = [] { return Tmp("tmp_1"); };

TEST(IrCheckerTest, ChecksLabelsTemporariesAndMarkers) {
  const Case cases[] = {
      {"generator-shaped body",
       [](IrBuilder& f) {
         // Every rule is kept: tmp_0 is written before it is read, labels are unique and the
         // inline markers pair up. BranchOnError may name __tevko_unhandled_exn without a label of
         // that name, whereas the next row shows that a Jump to it is refused.
         f.DebugLine(2)
             .Binary(BinaryOp::Add, Var("f.a"), Const(1), t0())
             .Copy(t0(), Var("f.a"))
             .Label("L_0")
             .JumpIfGreaterOrEqual(Var("f.a"), Const(9), "L_1")
             .Begin("@inl:g")
             .Call("g", {}, t1())
             .BranchOnError("__tevko_unhandled_exn")
             .Copy(t1(), Var("f.a"))
             .End("@inl:g")
             .Jump("L_0")
             .Label("L_1")
             .Ret();
       },
       {},
       {}},
      {"label defined twice",
       [](IrBuilder& f) { f.Label("L_0").Label("L_0").Ret(); },
       {"f: label L_0 is defined more than once"},
       {"f: label L_0 is defined more than once"}},
      {"targets that name no label",
       [](IrBuilder& f) {
         // Each kind of target is checked: conditional jump, SignalError catch label, plain jump
         // and error branch. Under the relaxed options the same four problems are expected, since
         // none of them mentions a marker.
         f.JumpIfZero(Var("f.a"), "L_7")
             .SignalError(Const(1), "L_8")
             .Jump("__tevko_unhandled_exn")
             .BranchOnError("__exn_prop_f")
             .Ret();
       },
       {"f: instruction 0 (jz(Condition=var(\"f.a\", UINT8), Target=\"L_7\")) names L_7, which is no label "
        "of this body",
        "f: instruction 1 (sigerr(Code=const(1), CatchLabel=\"L_8\")) names L_8, which is no label of this "
        "body",
        "f: instruction 2 (jmp(Target=\"__tevko_unhandled_exn\")) names __tevko_unhandled_exn, which is no "
        "label of "
        "this body",
        "f: instruction 3 (boe(ErrorLabel=\"__exn_prop_f\")) names __exn_prop_f, which is no label of this "
        "body"},
       {}},
      {"temporary read before any write",
       [](IrBuilder& f) { f.Copy(t0(), Var("f.x")).Copy(Const(1), t0()).Ret(); },
       {"f: instruction 0 (copy(Src=tmp(\"tmp_0\", UINT8), Dst=var(\"f.x\", UINT8))) reads tmp_0, which is "
        "not written "
        "on every path from the entry"},
       {}},
      {"written on one branch only",
       [](IrBuilder& f) {
         // When f.a is zero the jump skips the write, so the read at the join is reported. Labels
         // count as instructions, hence instruction 3.
         f.JumpIfZero(Var("f.a"), "L_0").Copy(Const(1), t0()).Label("L_0").Copy(t0(), Var("f.x")).Ret();
       },
       {"f: instruction 3 (copy(Src=tmp(\"tmp_0\", UINT8), Dst=var(\"f.x\", UINT8))) reads tmp_0, which is "
        "not written "
        "on every path from the entry"},
       {}},
      {"written on both branches",
       [](IrBuilder& f) {
         // Both arms write tmp_0 before L_1, so the read there is clean.
         f.JumpIfZero(Var("f.a"), "L_0")
             .Copy(Const(1), t0())
             .Jump("L_1")
             .Label("L_0")
             .Copy(Const(2), t0())
             .Label("L_1")
             .Copy(t0(), Var("f.x"))
             .Ret();
       },
       {},
       {}},
      {"the unhandled-error routine ends its path, as in main after a try no handler matched",
       [](IrBuilder& f) {
         // A call of __tevko_unhandled_exn does not fall through to L_1, so every path reaching
         // the read comes through the write.
         f.JumpIfZero(Var("f.a"), "L_0")
             .Copy(Const(1), t0())
             .Jump("L_1")
             .Label("L_0")
             .Call("__tevko_unhandled_exn")
             .Label("L_1")
             .Copy(t0(), Var("f.x"))
             .Ret();
       },
       {},
       {}},
      {"an ordinary call falls through to what follows",
       [](IrBuilder& f) {
         // g returns, so the L_0 path reaches the read without the write. It is instruction 6,
         // counting jz, copy, jmp, label, call and label.
         f.JumpIfZero(Var("f.a"), "L_0")
             .Copy(Const(1), t0())
             .Jump("L_1")
             .Label("L_0")
             .Call("g")
             .Label("L_1")
             .Copy(t0(), Var("f.x"))
             .Ret();
       },
       {"f: instruction 6 (copy(Src=tmp(\"tmp_0\", UINT8), Dst=var(\"f.x\", UINT8))) reads tmp_0, which is "
        "not written on every path from the entry"},
       {}},
      {"the entry block starts empty although a back edge reaches it",
       [](IrBuilder& f) { f.Label("L_0").Copy(t1(), Var("f.x")).Copy(Const(5), t1()).Jump("L_0"); },
       {"f: instruction 1 (copy(Src=tmp(\"tmp_1\", UINT8), Dst=var(\"f.x\", UINT8))) reads tmp_1, which is "
        "not written "
        "on every path from the entry"},
       {}},
      {"written before a loop, read inside it",
       [](IrBuilder& f) {
         // The write before L_0 covers the loop head, including when the back edge from the
         // AugAssign returns there.
         f.Copy(Const(0), t0())
             .Label("L_0")
             .JumpIfGreaterOrEqual(t0(), Const(4), "L_1")
             .AugAssign(BinaryOp::Add, t0(), Const(1))
             .Jump("L_0")
             .Label("L_1")
             .Ret();
       },
       {},
       {}},
      {"unreachable reads are not checked",
       [](IrBuilder& f) { f.Ret().Copy(t0(), Var("f.x")).Ret(); },
       {},
       {}},
      {"destinations of indirect calls, allocations and virtual calls are writes",
       [](IrBuilder& f) {
         // Reading t0 in GcAlloc, passing tmp_2 to the virtual call and returning t1 are clean
         // only because each was first written as a call or allocation result.
         f.IndirectCall(FRef("g"), {}, t0())
             .GcAlloc(t0(), Tmp("tmp_2", DataType::GC_REF))
             .VirtualCall("A", "A", "m", 0, Var("f.o"), {Tmp("tmp_2", DataType::GC_REF)}, t1())
             .Ret(t1());
       },
       {},
       {}},
      {"a bit store reads its target first",
       [](IrBuilder& f) { f.BitSet(t0(), 1).Ret(); },
       {"f: instruction 0 (bset(Target=tmp(\"tmp_0\", UINT8), Bit=1)) reads tmp_0, which is not written on "
        "every "
        "path from the entry"},
       {}},
      {"a catch label is reached from its SignalError",
       [](IrBuilder& f) {
         // SignalError branches to L_0 past the write of tmp_1, while tmp_0 was written before it.
         // Only the read of tmp_1, at instruction 5, is reported.
         f.Copy(Const(3), t0())
             .SignalError(Const(1), "L_0")
             .Copy(Const(4), t1())
             .Label("L_0")
             .Copy(t0(), Var("f.x"))
             .Copy(t1(), Var("f.y"))
             .Ret();
       },
       {"f: instruction 5 (copy(Src=tmp(\"tmp_1\", UINT8), Dst=var(\"f.y\", UINT8))) reads tmp_1, which is "
        "not written "
        "on every path from the entry"},
       {}},
      {"an error label is reached before the call's result is kept",
       [](IrBuilder& f) {
         // The error branch leaves before tmp_1 is written, so only the return after L_0, at
         // instruction 5, is reported. Reading tmp_0 after the call is clean because the call
         // wrote it.
         f.Call("g", {}, t0()).BranchOnError("L_0").Copy(t0(), t1()).Ret(t1()).Label("L_0").Ret(t1());
       },
       {"f: instruction 5 (ret(Value=tmp(\"tmp_1\", UINT8))) reads tmp_1, which is not written on every path "
        "from the "
        "entry"},
       {}},
      {"writes go to variables, temporaries and memory; a call may keep no result",
       [](IrBuilder& f) {
         // All three destinations count as storage, so nothing is reported.
         f.Copy(Const(1), Var("f.x")).Copy(Const(2), t0()).Copy(t0(), Mem(0x25)).Call("g").Ret();
       },
       {},
       {}},
      {"a write to a constant, a function, an array base or a flash text",
       [](IrBuilder& f) {
         // One line is reported per instruction. None mentions a marker, so the relaxed check
         // expects them too.
         f.Copy(Const(9), Const(3))
             .Binary(BinaryOp::Add, Var("f.a"), Const(1), FRef("g"))
             .Copy(Const(0), ABase("buf"))
             .Unary(tevko::ir::UnaryOp::Neg, Var("f.a"), FStr("__cstr_0"))
             .Copy(Const(1), NoneV())
             .Ret();
       },
       {"f: instruction 0 (copy(Src=const(9), Dst=const(3))) writes to const(3), which is no storage",
        "f: instruction 1 (binary(Op=Add, Src1=var(\"f.a\", UINT8), Src2=const(1), Dst=fref(\"g\"))) writes to "
        "fref(\"g\"), which is no storage",
        "f: instruction 2 (copy(Src=const(0), Dst=abase(\"buf\"))) writes to abase(\"buf\"), which is no storage",
        "f: instruction 3 (unary(Op=Neg, Src=var(\"f.a\", UINT8), Dst=fstr(\"__cstr_0\"))) writes to "
        "fstr(\"__cstr_0\"), which is no storage",
        "f: instruction 4 (copy(Src=const(1), Dst=none())) writes to none(), which is no storage"},
       {}},
      {"nested markers",
       [](IrBuilder& f) { f.Begin("@inl:a").Begin("@inl:b").End("@inl:b").End("@inl:a").Ret(); },
       {},
       {}},
      {"an end without a begin",
       [](IrBuilder& f) { f.Begin("@inl:a").End("@inl:a").End("@inl:a").Ret(); },
       {"f: end marker @inl:a at instruction 2 closes no open begin marker"},
       {"f: end marker @inl:a at instruction 2 closes no open begin marker"}},
      {"a begin left open",
       [](IrBuilder& f) { f.Begin("@inl:a").Begin("@inl:b").SignalError(Const(1)).End("@inl:a").Ret(); },
       {"f: end marker @inl:a at instruction 3 closes its begin marker while @inl:b (begun at instruction 1) "
        "is still "
        "open inside it"},
       {}},
      {"a begin never closed",
       [](IrBuilder& f) { f.Begin("g").Ret(); },
       {"f: begin marker g at instruction 0 is never closed"},
       {}},
  };
  for (const Case& c : cases) {
    // A fresh builder is made per case, which is why every problem names f.
    IrBuilder f("f");
    c.body(f);
    EXPECT_EQ(CheckFunctionIr(f.Function()), c.strict) << c.what;
    IrCheckOptions relaxed;
    relaxed.AllowOpenMarkers = true;
    Strings expected = c.relaxed;
    // The marker rule is the only one the option changes.
    if (expected.empty())
      for (const std::string& p : c.strict)
        if (p.find("marker") == std::string::npos) expected.push_back(p);
    EXPECT_EQ(CheckFunctionIr(f.Function(), relaxed), expected) << c.what;
  }
}

// Problems come in function order, each prefixed by its function. b adds nothing, and c's jump to
// a missing label is reported while its lack of a return is not.
TEST(IrCheckerTest, ChecksEveryFunctionOfAProgram) {
  ProgramBuilder p;
  p.Function("a").Copy(t0(), Var("a.x")).Ret();
  p.Function("b").Ret();
  p.Function("c").Jump("L_1");
  EXPECT_EQ(
      CheckProgramIr(p.Build()),
      (Strings{
          "a: instruction 0 (copy(Src=tmp(\"tmp_0\", UINT8), Dst=var(\"a.x\", UINT8))) reads tmp_0, which is "
          "not written on every path from the entry",
          "c: instruction 0 (jmp(Target=\"L_1\")) names L_1, which is no label of this body"}));
}

TEST(IrCheckerTest, ManyTemporariesAcrossManyBlocksStayCheap) {
  // 5,000 diamonds in a row, each with its own temporary: one set of every
  // temporary per block would take gigabytes here.
  IrBuilder f("f");
  // Each iteration adds a diamond whose arms both write its own temporary before the join reads
  // it.
  for (int i = 0; i < 5000; ++i) {
    const std::string a = "L_a" + std::to_string(i), b = "L_b" + std::to_string(i);
    const auto t = Tmp("tmp_" + std::to_string(i));
    f.JumpIfZero(Var("f.c"), a)
        .Copy(Const(1), t)
        .Jump(b)
        .Label(a)
        .Copy(Const(2), t)
        .Label(b)
        .Copy(t, Var("f.x"));
  }
  f.Ret();
  // No read is reported, since every join is reached only through writes.
  EXPECT_EQ(CheckFunctionIr(f.Function()), Strings{});
}

} // namespace

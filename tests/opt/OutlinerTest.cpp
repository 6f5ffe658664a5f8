/*
 * Tests OutlineInlineExpansions, which replaces repeated inline-expansion regions with calls to
 * new functions named "__tevko_outline_N". The tests check when a group is outlined, how differing
 * constants become parameters wide enough for every value, how inputs, results, temporaries and
 * labels are renamed, what is left alone, and that nested regions are tried from the inside out.
 * PlainOutline repeats the rounds from scratch using FindInnermostTaggedRegions,
 * TryCanonicalizeRegion, TryOutlineGroup and PromoteInnermostRegions. Random programs must come
 * out identical under both and pass the IR checker.
 */
#include "opt/Outliner.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ir/IrText.h"
#include "opt/InstrAccess.h"
#include "opt/Optimizer.h"
#include "support/NumberedName.h"
#include "support/ir/IrBuilder.h"
#include "support/ir/IrChecker.h"
#include "support/ir/IrInterpreter.h"
#include "support/ir/IrTexts.h"

namespace tevko::opt {
namespace {

using namespace tevko::ir;
using namespace tevko::testing;

// The parameter of "run", read by most generated bodies; it becomes the outlined functions' first
// parameter.
const ValPtr a = Var("run.a");

// Appends one expansion of `callee` whose body `fill` writes.
template <class F>
IrBuilder& Expansion(IrBuilder& b, const std::string& callee, F&& fill) {
  b.Begin("@inl:" + callee);
  fill(b);
  return b.End("@inl:" + callee);
}

std::vector<std::string> Names(const ProgramIR& p) {
  std::vector<std::string> names;
  for (const Function& fn : p.Functions) names.push_back(fn.Name.Str());
  return names;
}

// Throws when no function has the name, so a missing function fails the test instead of reading
// past the list.
const Function& Named(const ProgramIR& p, const std::string& name) {
  for (const Function& fn : p.Functions)
    if (fn.Name == name) return fn;
  throw std::runtime_error("no function " + name);
}

// Runs the outliner with no globals.
ProgramIR Outlined(ProgramBuilder& p) {
  ProgramIR program = p.Build();
  OutlineInlineExpansions(program, {});
  return program;
}

// A three-call body used twice is outlined into one function, and both sites become calls. A
// two-call body used twice is not outlined, though its markers are still removed.
TEST(OutlinerTest, OutlinesWhatCostsLessAsCalls) {
  auto cost10 = [](IrBuilder& b) { b.Call("x", {a}).Call("y", {a, a}).Call("x", {a}); };
  auto cost8 = [](IrBuilder& b) { b.Call("y", {a, a}).Call("y", {a, a}); };
  {
    ProgramBuilder p;
    IrBuilder& run = p.Function("run").Params({"run.a"});
    Expansion(run, "h", cost10);
    Expansion(run, "h", cost10).Ret();
    const ProgramIR out = Outlined(p);
    ASSERT_EQ(Names(out), (std::vector<std::string>{"run", "__tevko_outline_0"}));
    const Function& f = Named(out, "__tevko_outline_0");
    // run.a, the only value the body reads, becomes parameter p0.
    EXPECT_EQ(f.Params, std::vector<std::string>{"__tevko_outline_0.p0"});
    EXPECT_EQ(f.ReturnType, DataType::VOID);
    const ValPtr p0 = Var("__tevko_outline_0.p0");
    EXPECT_EQ(Texts(f.Body),
              Texts(IrBuilder().Call("x", {p0}).Call("y", {p0, p0}).Call("x", {p0}).Ret().Body()));
    EXPECT_EQ(Texts(Named(out, "run").Body),
              Texts(IrBuilder().Call("__tevko_outline_0", {a}).Call("__tevko_outline_0", {a}).Ret().Body()));
  }
  {
    ProgramBuilder p;
    IrBuilder& run = p.Function("run").Params({"run.a"});
    Expansion(run, "h", cost8);
    Expansion(run, "h", cost8).Ret();
    const ProgramIR out = Outlined(p);
    // No outline function is added, so the program still holds only "run".
    EXPECT_EQ(Names(out), std::vector<std::string>{"run"});
    // The markers go all the same.
    EXPECT_EQ(Texts(out.Functions[0].Body),
              Texts(IrBuilder().Call("y", {a, a}).Call("y", {a, a}).Call("y", {a, a}).Call("y", {a, a}).Ret().Body()));
  }
}

// The Add constant differs between sites, so it becomes parameter p1, whose type covers every
// site's value. 300 exceeds 255, giving UINT16. -5 with 3 fits INT8. -5 with 200 needs INT16.
// 70000 exceeds 65535, giving UINT32.
TEST(OutlinerTest, DifferingConstantsBecomeParametersWideEnoughForEveryValue) {
  const ValPtr t = Tmp("t");
  auto body = [&](std::int32_t k) {
    return [&t, k](IrBuilder& b) {
      b.Binary(BinaryOp::Add, a, Const(k), t).Call("x", {t}).Call("x", {t}).Call("x", {a});
    };
  };
  struct Case {
    std::vector<std::int32_t> constants;
    DataType parameter;
  };
  const std::vector<Case> cases = {
      {{5, 300, 7}, DataType::UINT16},
      {{5, 7, 9}, DataType::UINT8},
      {{-5, 3, 3}, DataType::INT8},
      {{-5, 200, 3}, DataType::INT16},
      {{70000, 1, 1}, DataType::UINT32},
  };
  for (const Case& c : cases) {
    ProgramBuilder p;
    IrBuilder& run = p.Function("run").Params({"run.a"});
    for (std::int32_t k : c.constants) Expansion(run, "h", body(k));
    run.Ret();
    const ProgramIR out = Outlined(p);
    ASSERT_EQ(out.Functions.size(), 2U) << c.constants[0];
    const Function& f = out.Functions[1];
    EXPECT_EQ(f.Params, (std::vector<std::string>{"__tevko_outline_0.p0", "__tevko_outline_0.p1"}));
    const ValPtr p0 = Var("__tevko_outline_0.p0");
    // The temporary t is renamed into the outlined function's own namespace.
    const ValPtr v1 = Tmp("__tevko_outline_0.v1");
    EXPECT_EQ(Texts(f.Body), Texts(IrBuilder()
                                       .Binary(BinaryOp::Add, p0, Var("__tevko_outline_0.p1", c.parameter), v1)
                                       .Call("x", {v1})
                                       .Call("x", {v1})
                                       .Call("x", {p0})
                                       .Ret()
                                       .Body()))
        << c.constants[0];
    IrBuilder calls;
    // Each call passes run.a and that site's own constant, in site order.
    for (std::int32_t k : c.constants) calls.Call("__tevko_outline_0", {a, Const(k)});
    EXPECT_EQ(Texts(out.Functions[0].Body), Texts(calls.Ret().Body()));
  }
}

// The two bodies differ only in their label names, yet both sites share one function, so labels do
// not enter the grouping text. The outlined function is appended after both callers, at index 2.
TEST(OutlinerTest, ResultsLabelsAndLocalsAreRenamed) {
  const ValPtr t = Tmp("t"), r = Var("run.r");
  auto body = [&](IrBuilder& b) {
    b.Call("x", {a}, t).JumpIfZero(t, "skip").Call("y", {a}).Call("y", {a}).Label("skip").Binary(BinaryOp::Mul, t,
                                                                                                   Const(3), r);
  };
  ProgramBuilder p;
  IrBuilder& run = p.Function("run").Params({"run.a"});
  Expansion(run, "h", body).Call("use", {r});
  // The same text in a second function: each site gets its call.
  IrBuilder& other = p.Function("other").Params({"run.a"});
  Expansion(other, "h", [&](IrBuilder& b) {
    b.Call("x", {a}, t).JumpIfZero(t, "skip2").Call("y", {a}).Call("y", {a}).Label("skip2").Binary(BinaryOp::Mul, t,
                                                                                                     Const(3), r);
  }).Call("use", {r}).Ret();
  run.Ret();
  const ProgramIR out = Outlined(p);
  ASSERT_EQ(out.Functions.size(), 3U);
  const Function& f = out.Functions[2];
  // r is read after the region, so the outlined function returns it, and each call site writes r
  // from the call.
  EXPECT_EQ(f.ReturnType, DataType::UINT8);
  // Inside the outlined function, locals are numbered after the parameters: v1 for the temporary,
  // v2 for the result, and L0 for the renamed label.
  const ValPtr p0 = Var("__tevko_outline_0.p0"), v1 = Tmp("__tevko_outline_0.v1"), v2 = Var("__tevko_outline_0.v2");
  EXPECT_EQ(Texts(f.Body), Texts(IrBuilder()
                                     .Call("x", {p0}, v1)
                                     .JumpIfZero(v1, "__tevko_outline_0.L0")
                                     .Call("y", {p0})
                                     .Call("y", {p0})
                                     .Label("__tevko_outline_0.L0")
                                     .Binary(BinaryOp::Mul, v1, Const(3), v2)
                                     .Ret(v2)
                                     .Body()));
  EXPECT_EQ(Texts(out.Functions[0].Body),
            Texts(IrBuilder().Call("__tevko_outline_0", {a}, r).Call("use", {r}).Ret().Body()));
  EXPECT_EQ(Texts(out.Functions[1].Body),
            Texts(IrBuilder().Call("__tevko_outline_0", {a}, r).Call("use", {r}).Ret().Body()));
}

TEST(OutlinerTest, WhatIsLeftAlone) {
  auto big = [](IrBuilder& b) { b.Call("x", {a}).Call("y", {a, a}).Call("x", {a}).Call("x", {a}); };
  {
    // Five parameters are too many.
    ProgramBuilder p;
    // The regions read five distinct inputs. Even with three copies, no function is outlined.
    const std::vector<ValPtr> in = {Var("r.a"), Var("r.b"), Var("r.c"), Var("r.d"), Var("r.e")};
    IrBuilder& run = p.Function("r");
    for (int k = 0; k < 3; ++k)
      Expansion(run, "h", [&](IrBuilder& b) {
        b.Call("x", {in[0], in[1], in[2], in[3], in[4]}).Call("x", {in[0], in[1], in[2], in[3], in[4]});
      });
    run.Ret();
    EXPECT_EQ(Outlined(p).Functions.size(), 1U);
  }
  {
    // One instruction and its result never pay, however often they occur.
    ProgramBuilder p;
    IrBuilder& run = p.Function("run").Params({"run.a"});
    // Twenty single-Add expansions are still not outlined: one instruction and its result never
    // pay, whatever the count.
    for (int k = 0; k < 20; ++k)
      Expansion(run, "h", [](IrBuilder& b) { b.Binary(BinaryOp::Add, a, Const(1), Var("run.r")); })
          .Call("use", {Var("run.r")});
    run.Ret();
    EXPECT_EQ(Outlined(p).Functions.size(), 1U);
  }
  {
    // Functions main does not reach are not outlined, but lose their markers;
    // markers without the inline tag stay.
    ProgramBuilder p;
    // Only main's reach is outlined. "unused" keeps its expansions, and main's untagged "m"
    // markers stay.
    p.Function("main").Begin("m").Call("z").End("m").Ret();
    IrBuilder& unused = p.Function("unused").Params({"run.a"});
    Expansion(unused, "h", big);
    Expansion(unused, "h", big).Ret();
    const ProgramIR out = Outlined(p);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"main", "unused"}));
    EXPECT_EQ(Texts(out.Functions[0].Body), Texts(IrBuilder().Begin("m").Call("z").End("m").Ret().Body()));
    // 9 = two expansions of four calls each, plus Ret, with both pairs of inline markers removed.
    EXPECT_EQ(out.Functions[1].Body.size(), 9U);
  }
}

TEST(OutlinerTest, NestedExpansionsAreTriedFromTheInside) {
  // The inner expansions are too small to pay; once their markers are gone
  // the outer ones are tried, and pay.
  auto outer = [](const std::string& inner) {
    return [inner](IrBuilder& b) {
      // Each inner region holds a single call to i1: too small to outline, so promotion removes
      // its markers and the outer regions become innermost.
      Expansion(b, inner, [&](IrBuilder& c) { c.Call(inner, {a}); });
      b.Call("x", {a}).Call("x", {a}).Call("x", {a});
    };
  };
  ProgramBuilder p;
  IrBuilder& run = p.Function("run").Params({"run.a"});
  Expansion(run, "o", outer("i1"));
  Expansion(run, "o", outer("i1"));
  run.Ret();
  const ProgramIR out = Outlined(p);
  ASSERT_EQ(out.Functions.size(), 2U);
  const ValPtr p0 = Var("__tevko_outline_0.p0");
  // The outlined outer body keeps the call to i1, since the inner markers were already removed.
  EXPECT_EQ(Texts(out.Functions[1].Body),
            Texts(IrBuilder().Call("i1", {p0}).Call("x", {p0}).Call("x", {p0}).Call("x", {p0}).Ret().Body()));
}

// ----------------------------------------------------------------------
// The outliner keeps each function's regions from round to round; this is
// the plain form, which works everything out afresh each round.

void PlainOutline(ProgramIR& program, const SymbolSet& globals) {
  // Set only when a function named "main" exists. Without one, every function is searched.
  std::optional<std::set<std::string>> reachable;
  for (const Function& fn : program.Functions)
    if (fn.Name == "main") {
      const std::vector<std::string> names = Optimizer::ComputeReachableFunctions(program);
      reachable.emplace(names.begin(), names.end());
    }
  // Numbers the outlined functions and is kept across rounds, so names stay unique.
  std::int32_t counter = 0;
  for (int round = 0; round < 100000; ++round) {
    OutlineRound tables;
    // Label jump counts are recounted every round, because outlining changes bodies and adds
    // functions.
    for (const Function& fn : program.Functions)
      for (const Instr& instr : fn.Body)
        if (const ir::PackedName* target = JumpTargetOf(*instr)) ++tables.LabelRefs[*target];
    // order keeps keys in first-seen order, so groups are tried in a fixed order and the result
    // does not depend on hash order.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<RegionCanon>> groups;
    for (std::size_t fn = 0; fn < program.Functions.size(); ++fn) {
      const Function& f = program.Functions[fn];
      if (reachable && !reachable->contains(f.Name.Str())) continue;
      // Liveness is asked only about names that an instruction strictly inside some region writes;
      // the markers at Start and End are excluded.
      RegionNames asked;
      const std::vector<RegionBounds> regions = FindInnermostTaggedRegions(f);
      for (const RegionBounds& r : regions)
        for (std::size_t i = r.Start + 1; i < r.End; ++i)
          if (const ir::NameOfVal dst = NameOf(GetDst(*f.Body[i]))) asked.insert(*dst);
      LazyFunctionLiveness liveness(f, asked);
      for (const RegionBounds& r : regions)
        if (auto canon = TryCanonicalizeRegion(program, fn, r.Start, r.End, r.Callee, globals, tables, liveness)) {
          // Grouping is by callee and text together, with a separator between them, so equal
          // bodies under different callees are never merged.
          const std::string key = canon->Callee + '\x01' + canon->Text;
          if (!groups.contains(key)) order.push_back(key);
          groups[key].push_back(std::move(*canon));
        }
    }
    bool outlined = false;
    for (const std::string& key : order) {
      // A lone region has nothing to share a function with.
      if (groups[key].size() < 2) continue;
      std::vector<const RegionCanon*> members;
      for (const RegionCanon& c : groups[key]) members.push_back(&c);
      // After one group is outlined, the round ends: the recorded positions and canonical forms
      // describe the body as it was before the change.
      if (TryOutlineGroup(program, members, counter)) {
        outlined = true;
        break;
      }
    }
    // When no group was outlined, one level of markers is promoted. When nothing is left to
    // promote either, the rounds stop.
    if (!outlined && !PromoteInnermostRegions(program)) break;
  }
  // Inline markers still left over, including those in functions main does not reach, are removed
  // at the end.
  for (Function& fn : program.Functions)
    std::erase_if(fn.Body, [](const Instr& i) { return IsInlineTag(*i); });
}

ProgramIR RandomProgram(std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  ProgramBuilder p;
  // One to four functions. The first is main and the rest are f1 to f3, so some regions lie in
  // functions that main may not reach.
  const int functions = 1 + static_cast<int>(pick(4));
  int label = 0;
  for (int k = 0; k < functions; ++k) {
    const std::string name = k == 0 ? "main" : NumberedName("f", k);
    IrBuilder& f = p.Function(name);
    const ValPtr x = Var(name + ".x"), y = Var(name + ".y", pick(2) == 0 ? DataType::UINT8 : DataType::UINT16);
    const ValPtr t = Tmp(name + ".t");
    const int regions = static_cast<int>(pick(6));
    for (int r = 0; r < regions; ++r) {
      // Calls to f1..f3 decide which functions main reaches, and so which are searched.
      if (pick(4) == 0) f.Call(NumberedName("f", 1 + pick(3)));
      // Two callee names, so identical bodies under different callees must stay in separate
      // groups.
      const std::string callee = NumberedName("h", pick(2));
      // About one region in four is wrapped in an outer expansion with three more calls, giving
      // promotion an outer level to try.
      const bool nested = pick(4) == 0;
      if (nested) f.Begin("@inl:outer");
      Expansion(f, callee, [&](IrBuilder& b) {
        // The label counter runs across all functions, so no two regions share a label name.
        const std::string skip = NumberedName("L", label++);
        switch (pick(3)) {
        case 0: b.Call("x", {x}).Call("x", {y}).Call("x", {x}).Call("z", {x}); break;
        case 1:
          // pick(3) * 150 - 100 gives -100, 50 or 200, so parameter types vary between INT8, UINT8
          // and INT16 depending on which values meet in a group.
          b.Binary(BinaryOp::Add, x, Const(static_cast<std::int32_t>(pick(3) * 150) - 100), t)
              .Call("x", {t})
              .Call("x", {t})
              .Call("x", {x});
          break;
        default:
          // Writes y after the label, so whether y is read later decides whether the region has a
          // result.
          b.Call("x", {x}, t).JumpIfZero(t, skip).Call("x", {y}).Call("x", {y}).Label(skip).Copy(t, y);
          break;
        }
      });
      if (nested) f.Call("x", {x}).Call("x", {x}).Call("x", {x}).End("@inl:outer");
      if (pick(3) == 0) f.Call("use", {y});
    }
    f.Ret();
  }
  return p.Build();
}

TEST(OutlinerTest, AgreesWithThePlainRoundsOnGeneratedPrograms) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const ProgramIR original = RandomProgram(rng);
    ProgramIR fast = original, plain = original;
    OutlineInlineExpansions(fast, {});
    PlainOutline(plain, {});
    ASSERT_EQ(Names(fast), Names(plain)) << "round " << round;
    for (std::size_t k = 0; k < fast.Functions.size(); ++k)
      ASSERT_EQ(Texts(fast.Functions[k].Body), Texts(plain.Functions[k].Body)) << "round " << round;
    // Labels, temporaries and markers stay well formed.
    EXPECT_EQ(CheckProgramIr(fast, IrCheckOptions{.AllowOpenMarkers = true}), std::vector<std::string>{});
  }
}

} // namespace
} // namespace tevko::opt

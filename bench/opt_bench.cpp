// Speed of the optimiser against the IR generator, in IR instructions per
// second, on programs of eight large functions with 1,000, 4,000 and 16,000
// statements each.
//
// BM_GenerateVsOptimize parses a generated source program (a fresh tree for
// every Generate, outside the timing, since the front end's last rewrites
// and Generate change the trees) and times IRGenerator::Generate and
// Optimizer::Optimize separately. The source
// uses only the statement forms in kLoweredForms: turn a form on there once
// the generator lowers it.
//
// BM_OptimizeHandBuilt times Optimize on IR built directly in the shapes the
// generator emits for assignments and arithmetic, if/elif/else, while loops,
// calls, @inline expansions (half of them worth outlining) and
// try/except/finally, so the optimiser can be
// measured on a realistic mix before the generator produces one.
//
// BM_Pass times each pass alone on one function of the hand-built shapes,
// 1,000 to 64,000 instructions, and fits its complexity; BM_UnrollManyLoops
// does the same for the unroller on a function of constant loops only.
//
// The figures to hold: at every size Optimize takes no longer than Generate,
// and Optimize's rate at 16,000 statements per function is at least half its
// rate at 1,000.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Arena.h"
#include "common/LineTable.h"
#include "frontend/AsyncTransform.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "frontend/TypeInference.h"
#include "ir/DataType.h"
#include "ir/DeviceConfig.h"
#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/ProgramIR.h"
#include "ir/Val.h"
#include "irgen/IRGenerator.h"
#include "opt/Coalescing.h"
#include "opt/ConstantFolder.h"
#include "opt/CopyPropagation.h"
#include "opt/DeadCode.h"
#include "opt/DeadStores.h"
#include "opt/FunctionPipeline.h"
#include "opt/JumpFusion.h"
#include "opt/LoopUnroller.h"
#include "opt/Optimizer.h"
#include "opt/Outliner.h"
#include "opt/RedundantArrayLoads.h"
#include "opt/RedundantControlFlow.h"
#include "opt/RedundantMasks.h"

namespace {

using namespace tevko;
using namespace tevko::ir;

constexpr int kBigFunctions = 8;
constexpr int kSmallFunctions = 8;

// ---------------------------------------------------------------- source

struct SourceForms {
  bool Assignments = false; // assignments and arithmetic
  bool Branches = false;    // if/elif/else
  bool Loops = false;       // while
  bool Calls = false;       // calls of small regular functions
  bool InlineCalls = false; // calls of @inline functions
  bool Try = false;         // try/except/finally
};

// What the IR generator lowers today: the forms above that are not, fall back to `pass`.
constexpr SourceForms kLoweredForms{.Assignments = true,
                                    .Branches = true,
                                    .Loops = true,
                                    .Calls = true,
                                    .InlineCalls = true,
                                    .Try = true};

bool AnyForm(const SourceForms& f) {
  return f.Assignments || f.Branches || f.Loops || f.Calls || f.InlineCalls || f.Try;
}

// One top-level statement of a large function, the k-th of its body.
void AppendStatement(std::string& src, const SourceForms& forms, int k) {
  std::vector<int> enabled;
  if (forms.Assignments) enabled.push_back(0);
  if (forms.Branches) enabled.push_back(1);
  if (forms.Loops) enabled.push_back(2);
  if (forms.Calls) enabled.push_back(3);
  if (forms.InlineCalls) enabled.push_back(4);
  if (forms.Try) enabled.push_back(5);
  if (enabled.empty()) {
    src += "    pass\n";
    return;
  }
  const std::string n = std::to_string(k % kSmallFunctions);
  switch (enabled[static_cast<std::size_t>(k) % enabled.size()]) {
  case 0: src += "    x = (x + " + n + ") * 2 - y\n"; break;
  case 1:
    src += "    if x > " + n + ":\n        y = y + 1\n    elif x == 2:\n        y = y - 1\n    else:\n        y = 0\n";
    break;
  case 2: src += "    i = 0\n    while i < 4:\n        x = x + i\n        i = i + 1\n"; break;
  case 3: src += "    y = small_" + n + "(x)\n"; break;
  case 4:
    // Every other one expands a body long enough to be worth outlining.
    src += k % 2 == 0 ? "    y = inl_add(x, y)\n" : "    inl_spin(x)\n";
    break;
  default:
    src += "    try:\n        y = small_" + n + "(y)\n    except ValueError:\n        y = 0\n    finally:\n        x = x + 1\n";
    break;
  }
}

std::string GenerateSource(int statements, const SourceForms& forms) {
  std::string src;
  const bool full = AnyForm(forms);
  if (full) {
    src += "@inline\ndef inl_add(a: uint8, b: uint8) -> uint8:\n    return a + b\n\n";
    src += "@inline\ndef inl_spin(a: uint8):\n    small_0(a)\n    small_1(a)\n    small_2(a)\n    small_3(a)\n\n";
    for (int s = 0; s < kSmallFunctions; ++s)
      src += "def small_" + std::to_string(s) + "(a: uint8) -> uint8:\n    return a + " + std::to_string(s) + "\n\n";
  }
  for (int f = 0; f < kBigFunctions; ++f) {
    src += "def big_" + std::to_string(f) + (full ? "(p: uint8) -> uint8:\n" : "():\n");
    // Annotated: the statements store arithmetic wider than a byte back
    // into them, which an unannotated local typed by its first value refuses.
    if (full) src += "    x: uint8 = p\n    y: uint8 = 0\n    i: uint8 = 0\n";
    for (int k = 0; k < statements; ++k) AppendStatement(src, forms, k);
    src += full ? "    return x\n\n" : "    return\n\n";
  }
  src += "def main():\n";
  for (int f = 0; f < kBigFunctions; ++f)
    src += full ? "    big_" + std::to_string(f) + "(1)\n" : "    pass\n";
  return src;
}

// The lines of `src`, which outlives the generation.
tevko::common::LineTable Lines(const std::string& src) { return tevko::common::LineTable(src); }

// CPU time of this thread: the two figures are compared with each other, and
// on a busy machine wall-clock time would charge one of them for the others' work.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::size_t InstructionCount(const ProgramIR& p) {
  std::size_t n = 0;
  for (const Function& fn : p.Functions) n += fn.Body.size();
  return n;
}

void BM_GenerateVsOptimize(benchmark::State& state) {
  const std::string src = GenerateSource(static_cast<int>(state.range(0)), kLoweredForms);
  const tevko::common::LineTable lines = Lines(src);
  DataTypeExtensions::SetPointerSize(2);
  double genSeconds = 0, optSeconds = 0;
  std::size_t instructions = 0;
  // One round: parse, then Generate and Optimize timed apart. Google
  // Benchmark's clock runs only around those two when `state` is given.
  auto round = [&](benchmark::State* timing) {
    if (timing) timing->PauseTiming();
    common::Arena arena;
    frontend::Parser parser(frontend::Lexer(src).Tokenize(), arena);
    frontend::ProgramNode* tree = parser.ParseProgram();
    // The front end's last rewrites, as the IR Generation phase runs them.
    frontend::AsyncTransform::TransformProgram(*tree, arena);
    frontend::TypeInference::InferProgram(tree, {});
    irgen::IRGenerator generator;
    if (timing) timing->ResumeTiming();

    const double t0 = ThreadSeconds();
    auto program = generator.Generate(tree, {}, DeviceConfig{}, lines, {}, arena);
    const double t1 = ThreadSeconds();
    ProgramIR optimised = opt::Optimizer::Optimize(*program);
    const double t2 = ThreadSeconds();
    if (timing) {
      timing->PauseTiming();
      genSeconds += t1 - t0;
      optSeconds += t2 - t1;
    }
    instructions = InstructionCount(*program);
    benchmark::DoNotOptimize(optimised.Functions.data());
    optimised = ProgramIR();
    program.reset();
    if (timing) timing->ResumeTiming();
  };
  // Google Benchmark runs many rounds of the small size and one of the large
  // ones; an untimed first round puts every size on a heap that has already
  // been faulted in, so the rates compare the work, not the page faults of
  // a first round.
  round(nullptr);
  for (auto _ : state) round(&state);
  state.counters["instructions"] = static_cast<double>(instructions);
  state.counters["generate_instr_per_s"] = static_cast<double>(instructions) * state.iterations() / genSeconds;
  state.counters["optimize_instr_per_s"] = static_cast<double>(instructions) * state.iterations() / optSeconds;
  state.counters["optimize_over_generate"] = optSeconds / genSeconds;
}
// At least two seconds of timed rounds per size: the largest would otherwise
// run one round, and one round on a shared machine is one noisy sample.
BENCHMARK(BM_GenerateVsOptimize)->Arg(1000)->Arg(4000)->Arg(16000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- hand-built IR

// Emits the instructions the generator lowers the statement forms to.
class BodyShapes {
public:
  BodyShapes(std::string function, SymbolTable& symbols) : fn_(std::move(function)), symbols_(symbols) {
    x_ = Var("x");
    y_ = Var("y");
    i_ = Var("i");
  }

  std::vector<Instr> Take() { return std::move(body_); }

  void Statement(int k) {
    switch (k % 6) {
    case 0: Assignment(k); break;
    case 1: Branches(k); break;
    case 2: Loop(); break;
    case 3: CallSmall(k); break;
    case 4:
      if (k % 12 == 4) InlineCall();
      else InlineSpin();
      break;
    default: Try(k); break;
    }
  }

  // for i in range(4): small_n(i), in the generator's range-loop shape:
  // a loop the unroller turns into four calls.
  void ConstantLoop(int k) {
    const std::string head = NewLabel(), next = NewLabel(), exit = NewLabel();
    Line();
    Emit(Make<Copy>(Make<Constant>(0), i_));
    Emit(Make<Label>(S(head)));
    Emit(Make<JumpIfGreaterOrEqual>(i_, Make<Constant>(4), S(exit)));
    Line();
    Emit(Make<Call>(S("small_" + std::to_string(k % kSmallFunctions)), MakeValList({i_}), Tmp()));
    Emit(Make<Label>(S(next)));
    Emit(Make<AugAssign>(BinaryOp::Add, i_, Make<Constant>(1)));
    Emit(Make<Jump>(S(head)));
    Emit(Make<Label>(S(exit)));
  }

  void Line() { Emit(Make<DebugLine>(++line_, "    x = x + 1", "main.py", false)); }
  void Return() { Emit(Make<ir::Return>(x_)); }

private:
  ValPtr Var(const std::string& name) { return Make<Variable>(S(fn_ + "." + name), DataType::UINT8); }
  ValPtr Tmp() { return Make<Temporary>(S("tmp_" + std::to_string(temps_++)), DataType::UINT8); }
  std::string NewLabel() { return "L_" + std::to_string(labels_++); }
  void Emit(Instr i) { body_.push_back(std::move(i)); }

  // x = (x + n) * 2 - y
  void Assignment(int k) {
    Line();
    ValPtr a = Tmp(), b = Tmp(), c = Tmp();
    Emit(Make<Binary>(BinaryOp::Add, x_, Make<Constant>(k % 8), a));
    Emit(Make<Binary>(BinaryOp::Mul, a, Make<Constant>(2), b));
    Emit(Make<Binary>(BinaryOp::Sub, b, y_, c));
    Emit(Make<Copy>(c, x_));
  }

  // if x > n: y = y + 1 / elif x == 2: y = y - 1 / else: y = 0
  void Branches(int k) {
    const std::string elif = NewLabel(), otherwise = NewLabel(), end = NewLabel();
    Line();
    Emit(Make<JumpIfLessOrEqual>(x_, Make<Constant>(k % 8), S(elif)));
    Line();
    ValPtr t = Tmp();
    Emit(Make<Binary>(BinaryOp::Add, y_, Make<Constant>(1), t));
    Emit(Make<Copy>(t, y_));
    Emit(Make<Jump>(S(end)));
    Emit(Make<Label>(S(elif)));
    Emit(Make<JumpIfNotEqual>(x_, Make<Constant>(2), S(otherwise)));
    Line();
    ValPtr u = Tmp();
    Emit(Make<Binary>(BinaryOp::Sub, y_, Make<Constant>(1), u));
    Emit(Make<Copy>(u, y_));
    Emit(Make<Jump>(S(end)));
    Emit(Make<Label>(S(otherwise)));
    Line();
    Emit(Make<Copy>(Make<Constant>(0), y_));
    Emit(Make<Label>(S(end)));
  }

  // i = 0; while i < 4: x = x + i; i = i + 1
  void Loop() {
    const std::string top = NewLabel(), exit = NewLabel();
    Line();
    Emit(Make<Copy>(Make<Constant>(0), i_));
    Emit(Make<Label>(S(top)));
    Line();
    Emit(Make<JumpIfGreaterOrEqual>(i_, Make<Constant>(4), S(exit)));
    Line();
    ValPtr a = Tmp(), b = Tmp();
    Emit(Make<Binary>(BinaryOp::Add, x_, i_, a));
    Emit(Make<Copy>(a, x_));
    Emit(Make<Binary>(BinaryOp::Add, i_, Make<Constant>(1), b));
    Emit(Make<Copy>(b, i_));
    Emit(Make<Jump>(S(top)));
    Emit(Make<Label>(S(exit)));
  }

  // y = small_n(x)
  void CallSmall(int k) {
    Line();
    ValPtr r = Tmp();
    Emit(Make<Call>(S("small_" + std::to_string(k % kSmallFunctions)), MakeValList({x_}), r));
    Emit(Make<Copy>(r, y_));
  }

  // y = inl_add(x, y), expanded between markers
  void InlineCall() {
    Line();
    Emit(Make<InlineExpansionMarker>(S("@inl:inl_add"), false));
    ValPtr a = Make<Variable>(S(fn_ + ".inline1.a"), DataType::UINT8);
    ValPtr b = Make<Variable>(S(fn_ + ".inline1.b"), DataType::UINT8);
    Emit(Make<Copy>(x_, a));
    Emit(Make<Copy>(y_, b));
    Emit(Make<DebugLine>(2, "    return a + b", "main.py", true));
    ValPtr t = Tmp();
    Emit(Make<Binary>(BinaryOp::Add, a, b, t));
    Emit(Make<Copy>(t, y_));
    Emit(Make<InlineExpansionMarker>(S("@inl:inl_add"), true));
  }

  // inl_spin(x): four calls between markers, worth outlining
  void InlineSpin() {
    Line();
    Emit(Make<InlineExpansionMarker>(S("@inl:inl_spin"), false));
    ValPtr a = Make<Variable>(S(fn_ + ".inline2.a"), DataType::UINT8);
    Emit(Make<Copy>(x_, a));
    for (int s = 0; s < 4; ++s) {
      Emit(Make<DebugLine>(2 + s, "    small(a)", "main.py", true));
      Emit(Make<Call>(S("small_" + std::to_string(s)), MakeValList({a}), Tmp()));
    }
    Emit(Make<InlineExpansionMarker>(S("@inl:inl_spin"), true));
  }

  // try: y = small_n(y) / except ValueError: y = 0 / finally: x = x + 1
  void Try(int k) {
    const std::string caught = NewLabel(), end = NewLabel(), skip = NewLabel();
    const ValPtr code = Make<Variable>(S("__exn_code_" + std::to_string(tries_++)), DataType::UINT8);
    Line();
    Line();
    ValPtr r = Tmp();
    Emit(Make<Call>(S("small_" + std::to_string(k % kSmallFunctions)), MakeValList({y_}), r));
    Emit(Make<BranchOnError>(S(caught)));
    Emit(Make<Copy>(r, y_));
    Finally();
    Emit(Make<Jump>(S(end)));
    Emit(Make<Label>(S(caught)));
    Emit(Make<Copy>(Make<Variable>(S("__exn_r22_capture"), DataType::UINT8), code));
    ValPtr c = Tmp();
    Emit(Make<Binary>(BinaryOp::Equal, code, Make<Constant>(1), c));
    Emit(Make<JumpIfZero>(c, S(skip)));
    Line();
    Emit(Make<Copy>(Make<Constant>(0), y_));
    Finally();
    Emit(Make<Jump>(S(end)));
    Emit(Make<Label>(S(skip)));
    Finally();
    Emit(Make<SignalError>(code, std::nullopt));
    Emit(Make<Label>(S(end)));
  }

  void Finally() {
    Line();
    ValPtr t = Tmp();
    Emit(Make<Binary>(BinaryOp::Add, x_, Make<Constant>(1), t));
    Emit(Make<Copy>(t, x_));
  }

  Symbol S(const std::string& name) { return symbols_.Intern(name); }

  std::string fn_;
  SymbolTable& symbols_;
  ValPtr x_, y_, i_;
  std::vector<Instr> body_;
  int temps_ = 0, labels_ = 0, tries_ = 0, line_ = 0;
};

ProgramIR HandBuiltProgram(int statements) {
  ProgramIR p;
  p.Symbols = std::make_shared<SymbolTable>();
  SymbolTable& symbols = *p.Symbols;
  for (int s = 0; s < kSmallFunctions; ++s) {
    Function fn;
    fn.Name = symbols.Intern("small_" + std::to_string(s));
    fn.Params = {fn.Name + ".a"};
    fn.ReturnType = DataType::UINT8;
    const ValPtr a = Make<Variable>(symbols.Intern(fn.Name + ".a"), DataType::UINT8);
    const ValPtr t = Make<Temporary>(symbols.Intern("tmp_0"), DataType::UINT8);
    fn.Body = {Make<DebugLine>(2, "    return a + 1", "main.py", false),
               Make<Binary>(BinaryOp::Add, a, Make<Constant>(s), t), Make<Return>(t)};
    p.Functions.push_back(std::move(fn));
  }
  Function main;
  main.Name = symbols.Intern("main");
  for (int f = 0; f < kBigFunctions; ++f) {
    Function fn;
    fn.Name = symbols.Intern("big_" + std::to_string(f));
    fn.Params = {fn.Name + ".p"};
    fn.ReturnType = DataType::UINT8;
    BodyShapes body(fn.Name.Str(), symbols);
    for (int k = 0; k < statements; ++k) body.Statement(k);
    body.Return();
    fn.Body = body.Take();
    p.Functions.push_back(std::move(fn));
    main.Body.push_back(Make<Call>(symbols.Intern("big_" + std::to_string(f)), MakeValList({Make<Constant>(1)}), Make<NoneVal>()));
  }
  main.Body.push_back(Make<Return>(Make<NoneVal>()));
  p.Functions.push_back(std::move(main));
  return p;
}

void BM_OptimizeHandBuilt(benchmark::State& state) {
  const ProgramIR program = HandBuiltProgram(static_cast<int>(state.range(0)));
  const std::size_t instructions = InstructionCount(program);
  for (auto _ : state) {
    ProgramIR optimised = opt::Optimizer::Optimize(program);
    benchmark::DoNotOptimize(optimised.Functions.data());
    // Dropping the result is the caller's business, not the optimiser's.
    state.PauseTiming();
    optimised = ProgramIR();
    state.ResumeTiming();
  }
  state.counters["instructions"] = static_cast<double>(instructions);
  state.counters["optimize_instr_per_s"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OptimizeHandBuilt)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- per pass

// A function "big" of about `instructions` instructions, made of the
// statements `shape` builds, one after another.
Function BigFunction(std::int64_t instructions, void (BodyShapes::*shape)(int), SymbolTable& symbols) {
  Function fn;
  fn.Name = symbols.Intern("big");
  fn.Params = {"big.p"};
  fn.ReturnType = DataType::UINT8;
  BodyShapes body(fn.Name.Str(), symbols);
  std::vector<Instr> all;
  for (int k = 0; static_cast<std::int64_t>(all.size()) < instructions; ++k) {
    (body.*shape)(k);
    std::vector<Instr> more = body.Take();
    all.insert(all.end(), more.begin(), more.end());
  }
  body.Return();
  std::vector<Instr> last = body.Take();
  all.insert(all.end(), last.begin(), last.end());
  fn.Body = std::move(all);
  return fn;
}

// One big function of the hand-built shapes with about `instructions`
// instructions, the small functions it calls, and a main that calls it (so
// that its inline expansions are outlined).
ProgramIR HandBuiltOfSize(std::int64_t instructions) {
  ProgramIR p = HandBuiltProgram(0);
  Function& main = p.Functions.back();
  main.Body.insert(main.Body.begin(), Make<Call>(p.Symbols->Intern("big"), MakeValList({Make<Constant>(1)}), Make<NoneVal>()));
  p.Functions.push_back(BigFunction(instructions, &BodyShapes::Statement, *p.Symbols));
  return p;
}

// One big function of about `instructions` instructions made of nothing
// but small constant range loops, and the small functions it calls.
ProgramIR ConstantLoopsOfSize(std::int64_t instructions) {
  ProgramIR p = HandBuiltProgram(0);
  p.Functions.push_back(BigFunction(instructions, &BodyShapes::ConstantLoop, *p.Symbols));
  return p;
}

// Times `run(program, big)` on fresh copies of `program`, whose last
// function is the big one; copying and freeing are not timed. An untimed
// first run grows the heap to what the pass takes, so the first timed run
// does not fault in memory the others reuse.
template <class Run>
void TimeOnCopies(benchmark::State& state, const ProgramIR& program, Run run) {
  {
    ProgramIR copy = program;
    run(copy, copy.Functions.back());
  }
  for (auto _ : state) {
    state.PauseTiming();
    ProgramIR copy = program;
    Function& big = copy.Functions.back();
    state.ResumeTiming();
    run(copy, big);
    benchmark::DoNotOptimize(big.Body.data());
    state.PauseTiming();
    copy = ProgramIR();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// UnrollConstantLoops where every loop unrolls.
void BM_UnrollManyLoops(benchmark::State& state) {
  TimeOnCopies(state, ConstantLoopsOfSize(state.range(0)), [](ProgramIR&, Function& big) {
    opt::UnrollConstantLoops(big);
  });
}
BENCHMARK(BM_UnrollManyLoops)->RangeMultiplier(2)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity();

using PassRun = void (*)(ProgramIR&, Function&);

const opt::SymbolSet kNoNames;

template <PassRun run>
void BM_Pass(benchmark::State& state) {
  TimeOnCopies(state, HandBuiltOfSize(state.range(0)), run);
}

#define TEVKO_PASS_BENCH(Name, ...)                                                 \
  void Name(ProgramIR& program, Function& f) {                                      \
    (void)program;                                                                  \
    (void)f;                                                                        \
    __VA_ARGS__;                                                                    \
  }                                                                                 \
  BENCHMARK_TEMPLATE(BM_Pass, Name)                                                 \
      ->RangeMultiplier(2)                                                          \
      ->Range(1000, 64000)                                                          \
      ->Unit(benchmark::kMillisecond)                                               \
      ->Complexity();

TEVKO_PASS_BENCH(RemoveRedundantControlFlow, opt::RemoveRedundantControlFlow(f))
TEVKO_PASS_BENCH(PropagateCopies, opt::PropagateCopies(f, kNoNames, kNoNames))
TEVKO_PASS_BENCH(PropagateVarCopies, opt::PropagateVarCopies(f, kNoNames))
TEVKO_PASS_BENCH(FoldConstants, opt::FoldConstants(f))
TEVKO_PASS_BENCH(EliminateRedundantMasks, opt::EliminateRedundantMasks(f, kNoNames, kNoNames))
TEVKO_PASS_BENCH(EliminateRedundantArrayLoads, opt::EliminateRedundantArrayLoads(f, kNoNames))
TEVKO_PASS_BENCH(EliminateLocalDeadStores, opt::EliminateLocalDeadStores(f, kNoNames))
TEVKO_PASS_BENCH(EliminateDeadVariableStores, opt::EliminateDeadVariableStores(f, kNoNames))
TEVKO_PASS_BENCH(CoalesceInstructions, opt::CoalesceInstructions(f))
TEVKO_PASS_BENCH(SweepDeadCode, opt::SweepDeadCode(f))
TEVKO_PASS_BENCH(UnrollConstantLoops, opt::UnrollConstantLoops(f))
TEVKO_PASS_BENCH(CollapseBoolJumps, opt::CollapseBoolJumps(f))
TEVKO_PASS_BENCH(OptimizeFunction, opt::OptimizeFunction(f, kNoNames, kNoNames))
TEVKO_PASS_BENCH(OutlineInlineExpansions, opt::OutlineInlineExpansions(program, kNoNames))

} // namespace

// IR generation throughput: lex + parse + IRGenerator::Generate of a
// generated program (a module of constants, variables, flash tables and
// classes, and a main program of a few thousand functions), in source bytes
// per second, over a series of sizes from about 1 MB to 16 MB with the fitted
// complexity. The function bodies hold straight-line arithmetic, branches and
// loops, and member stores and reads of instances in their forms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "common/LineTable.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "ir/DeviceConfig.h"
#include "ir/ProgramIR.h"
#include "ir/SymbolTable.h"
#include "irgen/IRGenerator.h"

namespace {

struct Sources {
  std::string Module;  // imported as "cfg"
  std::string Main;
  std::size_t Bytes() const { return Module.size() + Main.size(); }
};

// About 1 MB per unit of scale.
Sources GenerateProgram(int scale) {
  const int units = 900 * scale;
  Sources s;
  s.Module.reserve(static_cast<std::size_t>(units) * 220);
  s.Main.reserve(static_cast<std::size_t>(units) * 900);
  s.Module += "from tevko.types import ptr, uint8, uint16\n";
  s.Main += "import cfg\nfrom tevko.types import uint8, uint16\n\n";
  for (int i = 0; i < units; ++i) {
    const std::string n = std::to_string(i);
    s.Module.append("LIMIT_").append(n).append(" = ").append(n).append(" * 4 + F_CPU // 1000000\n");
    s.Module.append("REG_").append(n).append(": ptr[uint8] = ptr(0x20 + ").append(std::to_string(i % 64)).append(")\n");
    s.Module.append("count_").append(n).append(": uint16 = LIMIT_").append(n).append(" % 251\n");
    s.Module.append("TABLE_").append(n).append(": const[uint8[4]] = [1, 2, LIMIT_").append(n).append(" & 255, 4]\n");
    s.Module.append("buf_").append(n).append(" = bytearray(8)\n");
    s.Module.append("class Mode").append(n).append("(IntEnum):\n    SLOW = 1\n    FAST = 2\n");

    s.Main.append("class Point").append(n).append(":\n");
    s.Main += "    @inline\n    def norm(self, x: uint8) -> uint8:\n        return 1\n";
    s.Main += "    def area(self) -> uint16:\n        return 0\n\n";
    s.Main.append("@inline\ndef helper_").append(n).append("(a: uint8, b: uint16) -> uint8:\n    return 2\n\n");
    s.Main.append("def handler_").append(n).append("(value: uint16, scale: uint8) -> uint8:\n");
    s.Main += "    \"\"\"Straight-line arithmetic, branches and a loop.\"\"\"\n";
    s.Main += "    t = value * 3 + scale\n    u = t // 7 - (value & 15)\n";
    s.Main += "    if u > 100 and scale != 0:\n        t = t - u\n    elif value == 3:\n        t = 1\n";
    s.Main += "    else:\n        t = t + 1\n";
    s.Main += "    k = 0\n    while k < scale:\n        k = k + 1\n        if k in [3, 5]:\n            continue\n";
    s.Main += "    return scale\n\n";

    // Classes with outlined methods, inline helpers passing a buffer down a
    // chain, run-time loops over ranges, lists and strings, list appends,
    // buffer declarations, instances built into slots and arrays of them, and
    // compile-time lists.
    s.Main.append("class Acc").append(n).append(":\n");
    s.Main += "    def __init__(self, a: uint8, b: uint16):\n        self.a = a\n        self.b = b\n\n";
    s.Main += "    def total(self, k: uint8) -> uint16:\n        return k\n\n";
    s.Main.append("@inline\ndef inner_").append(n).append("(b: bytearray, k: uint8) -> uint8:\n    return k\n\n");
    s.Main.append("@inline\ndef outer_").append(n).append("(b: bytearray, k: uint8) -> uint8:\n");
    s.Main.append("    return inner_").append(n).append("(b, k) + inner_").append(n).append("(b, k)\n\n");
    s.Main.append("def loops_").append(n).append("(n: uint8) -> uint16:\n");
    s.Main += "    total: uint16 = 0\n    buf: bytearray = bytearray(4)\n    xs: list[uint8] = [1, 2]\n";
    s.Main += "    for i in range(n):\n        xs.append(i)\n    for x in xs:\n        total = total + x\n";
    s.Main += "    for c in \"0123456789\":\n        total = total + 1\n";
    s.Main.append("    acc = Acc").append(n).append("(1, 300)\n    pts: Acc").append(n).append("[2]\n");
    s.Main.append("    pts[1] = Acc").append(n).append("(2, 5)\n");
    s.Main += "    sq: uint16[4] = [j * j for j in range(4)]\n    ys = [300, 5]\n";
    // Member stores and reads: fields in a slot and in an array element,
    // flattened fields, a property setter and a register's value.
    s.Main += "    acc.b = n\n    pts[1].a = n\n    acc.a += 1\n    total = total + acc.b + pts[1].b\n";
    s.Main.append("    t = Temp").append(n).append("(n)\n    t.celsius = n + 1\n    total = total + t.raw\n");
    s.Main.append("    cfg.REG_").append(n).append(".value = n\n");
    s.Main.append("    return total + outer_").append(n).append("(buf, 1)\n\n");
    s.Main.append("class Temp").append(n).append(":\n");
    s.Main += "    def __init__(self, raw: uint8):\n        self.raw = raw\n\n";
    s.Main += "    @property\n    def celsius(self) -> uint8:\n        return self.raw // 4\n\n";
    s.Main += "    @celsius.setter\n    def celsius(self, v: uint8):\n        self.raw = v * 4\n\n";
  }
  s.Main += "def main():\n    pass\n";
  return s;
}

tevko::frontend::ProgramNode* Parse(const std::string& text, tevko::common::Arena& arena,
                                    tevko::ir::SymbolTable& symbols) {
  // Tokens stream from the lexer into the parser, as the compiler reads a
  // module; no token list of the whole program is built. Names are interned
  // in the compilation's one table, which the generator then keys by, as in
  // the compiler: a tree with a table of its own would send every lookup
  // back to text.
  tevko::frontend::Parser parser(tevko::frontend::Lexer(text, &symbols), arena);
  return parser.ParseProgram();
}

void BM_Generate(benchmark::State& state) {
  const Sources sources = GenerateProgram(static_cast<int>(state.range(0)));
  tevko::ir::DeviceConfig device;
  device.Frequency = 16000000;
  std::size_t functions = 0;
  for (auto _ : state) {
    auto arena = std::make_unique<tevko::common::Arena>();
    auto symbols = std::make_shared<tevko::ir::SymbolTable>();
    tevko::irgen::ModuleMap modules;
    tevko::irgen::LinesMap moduleLines;
    modules["cfg"] = Parse(sources.Module, *arena, *symbols);
    moduleLines["cfg"] = tevko::common::LineTable(sources.Module);
    auto* main = Parse(sources.Main, *arena, *symbols);
    const tevko::irgen::SourceLines mainLines(sources.Main);
    auto program = tevko::irgen::IRGenerator().Generate(main, modules, device, mainLines, moduleLines, *arena, symbols);
    functions = program->Functions.size();
    benchmark::DoNotOptimize(program);
    // The compiler leaves its trees and IR to the operating system at exit
    // instead of freeing them node by node, so that teardown is not timed.
    state.PauseTiming();
    program.reset();
    arena.reset();
    state.ResumeTiming();
  }
  const auto bytes = static_cast<int64_t>(sources.Bytes());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.SetComplexityN(bytes);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["functions"] = static_cast<double>(functions);
}
BENCHMARK(BM_Generate)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

// Throughput of the .mir writer: a program of 100,000 instructions of mixed
// kinds rendered to text, reported as MB/s of output.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ir/Function.h"
#include "ir/Instruction.h"
#include "ir/IrSerializer.h"
#include "ir/ProgramIR.h"
#include "ir/SymbolTable.h"
#include "ir/Val.h"

namespace {

using namespace tevko::ir;

// Splits `instructions` into functions of 1,000; e.g. 100,000 gives 100 full functions, while
// 2,500 would give three, the last holding 500.
ProgramIR MakeProgram(int instructions) {
  ProgramIR p;
  p.Symbols = std::make_shared<SymbolTable>();
  SymbolTable& names = *p.Symbols;
  const int perFunction = 1000;
  for (int f = 0; f * perFunction < instructions; ++f) {
    Function fn;
    fn.Name = names.Intern("mod.func_" + std::to_string(f));
    fn.OriginalName = names.Intern("func_" + std::to_string(f));
    fn.Params = {fn.Name + ".a", fn.Name + ".b"};
    fn.ReturnType = DataType::UINT16;
    auto a = Make<Variable>(names.Intern(fn.Name + ".a"), DataType::UINT16);
    auto b = Make<Variable>(names.Intern(fn.Name + ".b"), DataType::UINT16);
    // The second bound stops the last function short when `instructions` is not a multiple of
    // 1,000.
    for (int i = 0; i < perFunction && f * perFunction + i < instructions; ++i) {
      // Temporary names restart at tmp_0 in each function, so interning reuses the same names
      // across functions.
      auto tmp = Make<Temporary>(names.Intern("tmp_" + std::to_string(i)), DataType::UINT16);
      // Cycling i % 8 gives each of the eight kinds an equal share, 125 of every 1,000.
      switch (i % 8) {
      case 0: fn.Body.push_back(Make<Binary>(BinaryOp::Add, a, Make<Constant>(i), tmp)); break;
      case 1: fn.Body.push_back(Make<Copy>(tmp, b)); break;
      case 2: fn.Body.push_back(Make<Label>(names.Intern(std::string("L").append(std::to_string(i))))); break;
      // Jumps back to the label emitted just before it; e.g. i = 11 targets L10, made at i = 10.
      case 3: fn.Body.push_back(Make<JumpIfLessThan>(a, b, names.Intern(std::string("L").append(std::to_string(i - 1))))); break;
      case 4: fn.Body.push_back(Make<Call>(names.Intern("uart_putc"), MakeValList({a, Make<Constant>(10)}), Make<NoneVal>())); break;
      case 5: fn.Body.push_back(Make<ArrayLoad>(names.Intern("buf"), a, tmp, DataType::UINT8, 16)); break;
      case 6: fn.Body.push_back(Make<DebugLine>(i, "x = buf[i] + 'a' < 10", "main.py", false)); break;
      default: fn.Body.push_back(Make<Return>(tmp)); break;
      }
    }
    p.Functions.push_back(std::move(fn));
  }
  return p;
}

void BM_SerializeToString(benchmark::State& state) {
  // Built once outside the loop; only rendering to text is timed.
  const ProgramIR program = MakeProgram(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = IrSerializer::SerializeToString(program);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Output size from the last iteration times the iteration count, so the rate is MB/s of text
  // written.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["doc_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeToString)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole write, file included (a temporary file, rewritten each time).
void BM_SerializeToFile(benchmark::State& state) {
  const ProgramIR program = MakeProgram(static_cast<int>(state.range(0)));
  // A fixed name in the temp directory, overwritten by every iteration's write.
  const auto path = std::filesystem::temp_directory_path() / "tevko_mir_bench.mir";
  for (auto _ : state) IrSerializer::Serialize(program, path);
  // The file size is read once after the loop, from the last write, since every write has the same
  // size.
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(path)) * state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_SerializeToFile)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

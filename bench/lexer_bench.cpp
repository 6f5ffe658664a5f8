// Lexer throughput over a generated program of about 20,000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/Lexer.h"

namespace {

// Builds the source by appending one fixed function template per index, so the source grows
// linearly with `functions`; reserving up front keeps string regrowth out of generation.
std::string GenerateProgram(int functions) {
  std::string src;
  src.reserve(static_cast<std::size_t>(functions) * 520);
  src += "# generated benchmark program\nfrom tevko.types import uint8, uint16\n\n";
  for (int i = 0; i < functions; ++i) {
    std::string n = std::to_string(i);
    src += "@inline\n";
    src += "def compute_" + n + "(value: uint16, scale: uint8 = 3) -> uint16:\n";
    src += "    \"\"\"Scales a reading and clamps it.\"\"\"\n";
    // Hex, binary and underscore-separated integer literals on one line, plus a trailing comment,
    // so each numeric lexing path is exercised.
    src += "    total: uint16 = 0x1F + 0b1010 + 1_000  # mixed literal forms\n";
    src += "    for index in range(8):\n";
    src += "        if (value >> index) & 1 != 0 and scale <= 200:\n";
    src += "            total += value * scale // 2 - index\n";
    src += "        elif index == 3:\n";
    src += "            total ^= 0xFF\n";
    // The doubled backslash puts a backslash-n escape inside the f-string literal itself.
    src += "    message = f'value={value} total={total}\\n'\n";
    src += "    table = [1, 2, 3, 4, 5, 6, 7, 8]\n";
    src += "    raw = b'\\x41BC'\n";
    src += "    while total > 60000:\n";
    src += "        total -= 1000\n";
    src += "    print('done: ' + message, table[value % 8], raw)\n";
    src += "    return total\n\n";
  }
  return src;
}

void BM_Tokenize(benchmark::State& state) {
  // The source is generated once, outside the timed loop, so only tokenizing is measured.
  const std::string source = GenerateProgram(1430); // about 20,000 lines
  std::size_t tokens = 0;
  for (auto _ : state) {
    // A fresh lexer each iteration, so every run tokenizes the whole input from its start.
    auto result = tevko::frontend::Lexer(source).Tokenize();
    tokens = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  // Bytes processed is iterations times source size, so the reported rate is source bytes per
  // second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
  // The input is fixed, so the token count from the last iteration holds for every iteration.
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

} // namespace

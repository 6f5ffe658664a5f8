// Lex + parse throughput over a generated program of about 20,000 lines, and
// the peak heap held while doing it, per byte of source.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "common/Arena.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace {

// Heap accounting for the memory figure (this benchmark program only).
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void Track(void* p, long long sign) {
  if (!p) return;
  long long now = gLive += sign * static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

} // namespace

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  Track(p, 1);
  return p;
}
void operator delete(void* p) noexcept {
  Track(p, -1);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Track(p, -1);
  std::free(p);
}

namespace {

std::string GenerateProgram(int functions) {
  std::string src;
  src.reserve(static_cast<std::size_t>(functions) * 700);
  src += "# generated benchmark program\nfrom tevko.types import uint8, uint16\nimport tevko.asyncio as aio\n\n";
  for (int i = 0; i < functions; ++i) {
    std::string n = std::to_string(i);
    src.append("@value\nclass Point").append(n).append("(Base):\n");
    src += "    x: uint8 = 0\n";
    src += "    def __init__(self, x: uint8, y: uint16 = 2):\n";
    src += "        self.x = x if x < 10 else -x ** 2\n";
    src += "        self.buf: uint8[8] = [0, 1, 2, 3, 4, 5, 6, 7]\n\n";
    src += "@inline\n";
    src.append("def compute_").append(n).append("(value: uint16, scale: uint8 = 3) -> (uint16, uint8):\n");
    src += "    total: uint16 = 0x1F + 0b1010 + 1_000  # mixed literal forms\n";
    src += "    for index in range(0, 8, 1):\n";
    src += "        if (value >> index) & 1 != 0 and scale <= 200:\n";
    src += "            total += value * scale // 2 - index\n";
    src += "        elif 0 < index <= 3:\n";
    src += "            total ^= 0xFF\n";
    src += "    message = f'value={value:04x} total={total}\\n'\n";
    src += "    table = [v * 2 for v in data if v > 1]\n";
    src += "    key = sorted(table, key=lambda a: a, reverse=True)\n";
    src += "    a = b = p.items[3]\n";
    src += "    match mode:\n";
    src += "        case Mode.FAST:\n";
    src += "            total = total << 1\n";
    src += "        case _:\n";
    src += "            pass\n";
    src += "    print('done: ' + message, table[value % 8], {1: 2, 3: 4})\n";
    src += "    return total, scale\n\n";
  }
  return src;
}

void BM_LexAndParse(benchmark::State& state) {
  const std::string source = GenerateProgram(910);  // about 20,000 lines
  long long peakDelta = 0;
  std::size_t nodesBytes = 0;
  for (auto _ : state) {
    const long long before = gLive.load();
    gPeak = before;
    {
      tevko::common::Arena arena;
      // Lexed as the parser reads, the way the compiler parses a module.
      tevko::frontend::Parser parser(tevko::frontend::Lexer(source), arena);
      auto* program = parser.ParseProgram();
      benchmark::DoNotOptimize(program);
      nodesBytes = arena.BytesUsed();
    }
    peakDelta = gPeak.load() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
  state.counters["bytes"] = static_cast<double>(source.size());
  state.counters["lines"] = static_cast<double>(std::count(source.begin(), source.end(), '\n'));
  state.counters["peak_heap_per_source_byte"] = static_cast<double>(peakDelta) / static_cast<double>(source.size());
  state.counters["node_bytes_per_source_byte"] = static_cast<double>(nodesBytes) / static_cast<double>(source.size());
}
BENCHMARK(BM_LexAndParse)->Unit(benchmark::kMillisecond);

} // namespace

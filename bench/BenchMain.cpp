// The entry point of every benchmark program: the compiler's own heap policy
// first, so the figures are those of the process users run.
#include <benchmark/benchmark.h>

#include "common/MallocPolicy.h"

int main(int argc, char** argv) {
  tevko::common::ApplyMallocPolicy(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The benchmarks of every folder of bench/ in one binary.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();

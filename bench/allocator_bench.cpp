// The global new and delete (routed through the engine's allocator manager) against malloc and free
// directly, on 1 and 4 threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

void BM_GlobalNewDelete(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    char* p = new char[size];
    benchmark::DoNotOptimize(p);
    delete[] p;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GlobalNewDelete)->Arg(32)->Arg(4096)->Threads(1)->Threads(4);
BENCHMARK(BM_MallocFree)->Arg(32)->Arg(4096)->Threads(1)->Threads(4);

BENCHMARK_MAIN();

// The engine's bulk copy against the C library's at the sizes the picture and file code moves.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/auxiliary/memory_copy.h"

namespace {

template <bool kEngine>
void BM_Copy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<char> source(size + 64, 1), destination(size + 64, 0);
  for (auto _ : state) {
    if constexpr (kEngine)
      VuskGameSDK4th::Base::Auxiliary::MemoryCopy(destination.data(), source.data(), size);
    else
      std::memcpy(destination.data(), source.data(), size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {64, 4 << 10, 64 << 10, 1 << 20, 16 << 20}) b->Arg(size);
}

BENCHMARK(BM_Copy<true>)->Name("MemoryCopy")->Apply(Sizes);
BENCHMARK(BM_Copy<false>)->Name("memcpy")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

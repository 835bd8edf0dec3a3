// Per-pixel conversion of a 1024 x 768 A8R8G8B8 picture into each other format, one ConvertPixel call a
// pixel, as the software transfers do it. Items per second are pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kPixels = kWidth * kHeight;

const std::vector<uint8_t>& SourcePicture() {
  static const std::vector<uint8_t> picture = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kPixels) * 4);
    uint32_t x = 0x12345678;
    for (uint8_t& b : p) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    return p;
  }();
  return picture;
}

template <int32_t D>
void BM_ConvertFromA8R8G8B8(benchmark::State& state) {
  const std::vector<uint8_t>& src = SourcePicture();
  constexpr int kDstBytes = g2d::PixelLayout<D>::kBytes;
  std::vector<uint8_t> dst(static_cast<size_t>(kPixels) * kDstBytes);
  for (auto _ : state) {
    const uint8_t* s = src.data();
    uint8_t* d = dst.data();
    for (int i = 0; i < kPixels; ++i) {
      g2d::ConvertPixel<D, g2d::kFormatA8R8G8B8>(d, s);
      s += 4;
      d += kDstBytes;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatR8G8B8>)->Name("A8R8G8B8_to_R8G8B8");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatX8R8G8B8>)->Name("A8R8G8B8_to_X8R8G8B8");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatR5G6B5>)->Name("A8R8G8B8_to_R5G6B5");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatX1R5G5B5>)->Name("A8R8G8B8_to_X1R5G5B5");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatA1R5G5B5>)->Name("A8R8G8B8_to_A1R5G5B5");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatA4R4G4B4>)->Name("A8R8G8B8_to_A4R4G4B4");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatR3G3B2>)->Name("A8R8G8B8_to_R3G3B2");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatA8R3G3B2>)->Name("A8R8G8B8_to_A8R3G3B2");
BENCHMARK(BM_ConvertFromA8R8G8B8<g2d::kFormatX4R4G4B4>)->Name("A8R8G8B8_to_X4R4G4B4");

}  // namespace

BENCHMARK_MAIN();

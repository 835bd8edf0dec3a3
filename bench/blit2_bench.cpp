// Fills and the constant-alpha blend at 1024 x 768, each next to pixman doing the same work on the same
// buffers, and the packed same-format blend routines against the per-pixel path at 800 x 600. After the run
// the pairs are summarised as our time / pixman's time and per-pixel time / routine time.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/blit/kernel/fill_rect.h"
#include "graphics/blit/pixel/blend_rect.h"
#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> v(bytes);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

int Stride(int width, int bytes) { return (width * bytes + 3) & ~3; }

g2d::BlitInfo Whole(int32_t format, int width, int height, uint8_t* dst, const uint8_t* src) {
  g2d::BlitInfo i;
  i.dstBits = dst;
  i.srcBits = src;
  i.dstFormat = i.srcFormat = format;
  i.dstWidth = i.srcWidth = width;
  i.dstHeight = i.srcHeight = height;
  i.dstPitch = i.srcPitch = Stride(width, g2d::PixelLayout<g2d::kFormatA8R8G8B8>::kBytes);
  i.srcRect = i.clipRect = {0, 0, width, height};
  i.alpha = 128;
  return i;
}

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Fill of the whole picture with one colour.
template <int32_t F>
void FillOurs(benchmark::State& state) {
  const int bytes = g2d::PixelLayout<F>::kBytes;
  std::vector<uint8_t> dst(static_cast<size_t>(Stride(kWidth, bytes)) * kHeight);
  const uint32_t colour = 0xFF336699;
  g2d::BlitInfo info = Whole(F, kWidth, kHeight, dst.data(), reinterpret_cast<const uint8_t*>(&colour));
  info.srcFormat = g2d::kFormatA8R8G8B8;
  info.dstPitch = Stride(kWidth, bytes);
  for (auto _ : state) {
    g2d::FillRectDispatch(info);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <int kBits>
void FillPixman(benchmark::State& state) {
  const int bytes = kBits / 8;
  std::vector<uint32_t> dst(static_cast<size_t>(Stride(kWidth, bytes)) * kHeight / 4);
  const uint32_t filler = kBits == 32 ? 0xFF336699u : 0x3333u;
  for (auto _ : state) {
    pixman_fill(dst.data(), Stride(kWidth, bytes) / 4, kBits, 0, 0, kWidth, kHeight, filler);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// X8R8G8B8 onto X8R8G8B8 at alpha 128 through the blend dispatcher (the processor's own routine).
void BlendOurs(benchmark::State& state) {
  const size_t size = static_cast<size_t>(Stride(kWidth, 4)) * kHeight;
  const std::vector<uint8_t> src = Noise(size, 1);
  std::vector<uint8_t> dst = Noise(size, 2);
  const g2d::BlitInfo info = Whole(g2d::kFormatX8R8G8B8, kWidth, kHeight, dst.data(), src.data());
  for (auto _ : state) {
    g2d::BlendDispatch(info);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// pixman's form of the same blend: the opaque source over the destination through a solid mask of 50%.
void BlendPixman(benchmark::State& state) {
  const size_t size = static_cast<size_t>(Stride(kWidth, 4)) * kHeight;
  std::vector<uint8_t> src = Noise(size, 1);
  std::vector<uint8_t> dst = Noise(size, 2);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                               reinterpret_cast<uint32_t*>(src.data()), Stride(kWidth, 4));
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                               reinterpret_cast<uint32_t*>(dst.data()), Stride(kWidth, 4));
  const pixman_color_t half = {0, 0, 0, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The same-format routines at 800 x 600 and alpha 128, with the feature bits given: 1 MMX, 2 SSE, 0 the
// per-pixel path. `plane` adds a source plane (a ramp, so blocks of every kind occur).
template <int32_t F>
void RowRoutine(benchmark::State& state, uint32_t features, bool plane) {
  constexpr int kW = 800, kH = 600;
  const int bytes = g2d::PixelLayout<F>::kBytes;
  const size_t size = static_cast<size_t>(Stride(kW, bytes)) * kH;
  const std::vector<uint8_t> src = Noise(size, 3);
  std::vector<uint8_t> dst = Noise(size, 4);
  std::vector<uint8_t> planeBytes(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < planeBytes.size(); ++i) planeBytes[i] = static_cast<uint8_t>((i % kW) * 255 / (kW - 1));
  g2d::BlitInfo info = Whole(F, kW, kH, dst.data(), src.data());
  info.dstPitch = info.srcPitch = Stride(kW, bytes);
  if (plane) {
    info.srcAlphaBits = planeBytes.data();
    info.srcAlphaPitch = kW;
  }
  const g2d::BlitKernelArgs args = g2d::ToKernelArgs(info);
  for (auto _ : state) {
    g2d::BlendRectWith<F, F>(args, [features] { return features; });
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name.empty() || r.aggregate_name == "median") times[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Ratio(const std::string& a, const std::string& b) const {
    const auto x = times.find(a), y = times.find(b);
    return x == times.end() || y == times.end() || y->second <= 0 ? -1.0 : x->second / y->second;
  }
  std::map<std::string, double> times;
};

template <int32_t F>
void RegisterRoutines(const std::string& name) {
  for (bool plane : {false, true}) {
    const std::string base = "Routine_" + name + (plane ? "_plane" : "");
    benchmark::RegisterBenchmark((base + "/sse").c_str(), RowRoutine<F>, 2u, plane)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "/mmx").c_str(), RowRoutine<F>, 1u, plane)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "/per_pixel").c_str(), RowRoutine<F>, 0u, plane)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Fill_A8R8G8B8/ours", FillOurs<g2d::kFormatA8R8G8B8>)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Fill_A8R8G8B8/pixman", FillPixman<32>)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Fill_R5G6B5/ours", FillOurs<g2d::kFormatR5G6B5>)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Fill_R5G6B5/pixman", FillPixman<16>)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Blend50_X8R8G8B8/ours", BlendOurs)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Blend50_X8R8G8B8/pixman", BlendPixman)->Unit(benchmark::kMicrosecond);
  RegisterRoutines<g2d::kFormatR8G8B8>("R8G8B8");
  RegisterRoutines<g2d::kFormatX8R8G8B8>("X8R8G8B8");
  RegisterRoutines<g2d::kFormatR5G6B5>("R5G6B5");
  RegisterRoutines<g2d::kFormatX1R5G5B5>("X1R5G5B5");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nour time / pixman's time (goal: 1.0 or below)\n");
  for (const char* name : {"Fill_A8R8G8B8", "Fill_R5G6B5", "Blend50_X8R8G8B8"}) {
    std::printf("  %-20s %6.2f\n", name, reporter.Ratio(std::string(name) + "/ours", std::string(name) + "/pixman"));
  }
  std::printf("\nper-pixel time / routine time (SSE, MMX)\n");
  for (const char* format : {"R8G8B8", "X8R8G8B8", "R5G6B5", "X1R5G5B5"}) {
    for (const char* kind : {"", "_plane"}) {
      const std::string base = std::string("Routine_") + format + kind;
      std::printf("  %-26s %6.2f %6.2f\n", base.c_str(), reporter.Ratio(base + "/per_pixel", base + "/sse"),
                  reporter.Ratio(base + "/per_pixel", base + "/mmx"));
    }
  }
  benchmark::Shutdown();
  return 0;
}

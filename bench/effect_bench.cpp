// The five effect transfers on an 800 x 600 X8R8G8B8 pair at mid progress (512; the streaks also at 768, the
// strongest progress the transitions use), alpha 255 as the transitions call them, each next to the
// constant-alpha blend of the same rectangle in the same run. After the run: effect time / blend time
// (goal: 2.0 or below), effect time / the blend's per-pixel path, and the streaks' rate in Mpixel/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/blit/pixel/blend_rect.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kPitch = kWidth * 4;

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> v(bytes);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

void Transfer(benchmark::State& state, bool (*dispatch)(g2d::BlitInfo), int32_t progress) {
  const size_t size = static_cast<size_t>(kPitch) * kHeight;
  const std::vector<uint8_t> src = Noise(size, 1);
  std::vector<uint8_t> dst = Noise(size, 2);
  g2d::BlitInfo info;
  info.dstBits = dst.data();
  info.srcBits = src.data();
  info.dstFormat = info.srcFormat = g2d::kFormatX8R8G8B8;
  info.dstWidth = info.srcWidth = kWidth;
  info.dstHeight = info.srcHeight = kHeight;
  info.dstPitch = info.srcPitch = kPitch;
  info.srcRect = info.clipRect = {0, 0, kWidth, kHeight};
  info.alpha = 255;
  info.param = progress;
  for (auto _ : state) {
    dispatch(info);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name.empty() || r.aggregate_name == "median") times[r.run_name.str()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto it = times.find(name);
    return it == times.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> times;
};

struct Case {
  const char* name;
  bool (*dispatch)(g2d::BlitInfo);
  int32_t progress;
};
const Case kCases[] = {
    {"DitherOrdered/512", g2d::DitherOrderedDispatch, 512}, {"DitherSpiral/512", g2d::DitherSpiralDispatch, 512},
    {"DissolveBlocks/512", g2d::DissolveBlocksDispatch, 512}, {"StreakNoiseH/512", g2d::StreakNoiseHDispatch, 512},
    {"StreakNoiseV/512", g2d::StreakNoiseVDispatch, 512},    {"StreakNoiseH/768", g2d::StreakNoiseHDispatch, 768},
    {"StreakNoiseV/768", g2d::StreakNoiseVDispatch, 768},
};

// The blend's per-pixel path, which the effects match byte for byte (the blend itself takes the processor's
// routine for this pair).
template <int32_t D, int32_t S>
struct PerPixelBlendOp {
  static bool Run(const g2d::BlitKernelArgs& a) { return g2d::BlendRectWith<D, S>(a, [] { return 0u; }); }
};
bool PerPixelBlend(g2d::BlitInfo info) {
  const g2d::BlitKernelArgs args = g2d::ToKernelArgs(info);
  return g2d::DispatchFormatPair<PerPixelBlendOp>(info.dstFormat, info.srcFormat, false, args);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Blend/255", Transfer, g2d::BlendDispatch, 0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BlendPerPixel/255", Transfer, PerPixelBlend, 0)->Unit(benchmark::kMicrosecond);
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark(c.name, Transfer, c.dispatch, c.progress)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double blend = reporter.Time("Blend/255"), perPixel = reporter.Time("BlendPerPixel/255");
  std::printf("\neffect time / blend time, 800 x 600 X8R8G8B8 (goal: 2.0 or below); / per-pixel blend time\n");
  for (const Case& c : kCases) {
    const double t = reporter.Time(c.name);
    std::printf("  %-20s %6.2f %6.2f", c.name, blend > 0 && t > 0 ? t / blend : -1.0,
                perPixel > 0 && t > 0 ? t / perPixel : -1.0);
    if (std::string(c.name).rfind("Streak", 0) == 0 && t > 0) {
      std::printf("   %7.1f Mpixel/s", kWidth * kHeight / t);  // times are in microseconds
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}

// The blitter's convert-copies and its per-pixel alpha blend at 1024 x 768, each next to pixman doing the
// same work on the same buffers. After the run every pair is summarised as our time / pixman's time.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/blit_state.h"
#include "graphics/blit/pixel/convert_copy.h"
#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

int Stride(int bytesPerPixel) { return (kWidth * bytesPerPixel + 3) & ~3; }

// A picture with smooth colour and an alpha that is 0 on the left quarter, 255 on the right quarter and a
// ramp in between: the mix of empty, opaque and edge pixels that sprites and text surfaces have.
std::vector<uint8_t> MakePicture(int bytesPerPixel) {
  std::vector<uint8_t> p(static_cast<size_t>(Stride(bytesPerPixel)) * kHeight);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = &p[static_cast<size_t>(y) * Stride(bytesPerPixel)];
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int ramp = (x - kWidth / 4) * 255 / (kWidth / 2);
      const uint8_t alpha = static_cast<uint8_t>(ramp < 0 ? 0 : ramp > 255 ? 255 : ramp);
      const uint8_t bytes[4] = {static_cast<uint8_t>(x + (seed >> 29)), static_cast<uint8_t>(y + (seed >> 28)),
                                static_cast<uint8_t>((x ^ y) + (seed >> 27)), alpha};
      for (int i = 0; i < bytesPerPixel; ++i) row[x * bytesPerPixel + i] = bytes[i];
    }
  }
  return p;
}

g2d::BlitInfo WholePicture(int32_t dstFormat, int32_t srcFormat, uint8_t* dst, const uint8_t* src) {
  g2d::BlitInfo info;
  info.dstBits = dst;
  info.srcBits = src;
  info.dstFormat = dstFormat;
  info.srcFormat = srcFormat;
  info.dstWidth = info.srcWidth = kWidth;
  info.dstHeight = info.srcHeight = kHeight;
  info.dstPitch = Stride(g2d::PixelLayout<g2d::kFormatA8R8G8B8>::kBytes);
  info.srcPitch = Stride(srcFormat == g2d::kFormatR8G8B8 ? 3 : 4);
  info.srcRect = info.clipRect = {0, 0, kWidth, kHeight};
  info.alpha = 255;
  return info;
}

struct Pair {
  const char* name;
  int32_t dstFormat, srcFormat;
  pixman_format_code_t pixDst, pixSrc;
  pixman_op_t op;
};

const Pair kPairs[] = {
    {"ConvertCopy_X8R8G8B8_to_A8R8G8B8", g2d::kFormatA8R8G8B8, g2d::kFormatX8R8G8B8, PIXMAN_a8r8g8b8,
     PIXMAN_x8r8g8b8, PIXMAN_OP_SRC},
    {"ConvertCopy_R8G8B8_to_A8R8G8B8", g2d::kFormatA8R8G8B8, g2d::kFormatR8G8B8, PIXMAN_a8r8g8b8, PIXMAN_r8g8b8,
     PIXMAN_OP_SRC},
    {"ConvertCopy_A8R8G8B8_to_R5G6B5", g2d::kFormatR5G6B5, g2d::kFormatA8R8G8B8, PIXMAN_r5g6b5, PIXMAN_a8r8g8b8,
     PIXMAN_OP_SRC},
    {"AlphaBlend_A8R8G8B8_onto_X8R8G8B8", g2d::kFormatX8R8G8B8, g2d::kFormatA8R8G8B8, PIXMAN_x8r8g8b8,
     PIXMAN_a8r8g8b8, PIXMAN_OP_OVER},
};

int BytesOf(int32_t format) {
  return format == g2d::kFormatR8G8B8 ? 3 : format == g2d::kFormatR5G6B5 ? 2 : 4;
}

void Ours(benchmark::State& state, const Pair& pair) {
  const std::vector<uint8_t> src = MakePicture(BytesOf(pair.srcFormat));
  std::vector<uint8_t> dst = MakePicture(BytesOf(pair.dstFormat));
  g2d::BlitInfo info = WholePicture(pair.dstFormat, pair.srcFormat, dst.data(), src.data());
  info.dstPitch = Stride(BytesOf(pair.dstFormat));
  const bool blend = pair.op == PIXMAN_OP_OVER;
  const std::vector<uint8_t> fresh = dst;
  for (auto _ : state) {
    if (blend) {
      state.PauseTiming();
      dst = fresh;  // every pass blends onto the same picture
      state.ResumeTiming();
      g2d::PutPixelRect<g2d::kFormatX8R8G8B8, g2d::kFormatA8R8G8B8>(g2d::ToKernelArgs(info));
    } else {
      g2d::ConvertCopyDispatch(info);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Pixman(benchmark::State& state, const Pair& pair) {
  std::vector<uint8_t> src = MakePicture(BytesOf(pair.srcFormat));
  std::vector<uint8_t> dst = MakePicture(BytesOf(pair.dstFormat));
  const std::vector<uint8_t> fresh = dst;
  pixman_image_t* s = pixman_image_create_bits(pair.pixSrc, kWidth, kHeight, reinterpret_cast<uint32_t*>(src.data()),
                                               Stride(BytesOf(pair.srcFormat)));
  pixman_image_t* d = pixman_image_create_bits(pair.pixDst, kWidth, kHeight, reinterpret_cast<uint32_t*>(dst.data()),
                                               Stride(BytesOf(pair.dstFormat)));
  for (auto _ : state) {
    if (pair.op == PIXMAN_OP_OVER) {
      state.PauseTiming();
      std::copy(fresh.begin(), fresh.end(), dst.begin());
      state.ResumeTiming();
    }
    pixman_image_composite32(pair.op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Keeps each run's time per pixel so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name.empty() || r.aggregate_name == "median") times[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Pair& pair : kPairs) {
    benchmark::RegisterBenchmark((std::string(pair.name) + "/ours").c_str(), Ours, pair)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(pair.name) + "/pixman").c_str(), Pixman, pair)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nour time / pixman's time (goal: 1.0 or below)\n");
  for (const Pair& pair : kPairs) {
    const auto ours = reporter.times.find(std::string(pair.name) + "/ours");
    const auto theirs = reporter.times.find(std::string(pair.name) + "/pixman");
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0) {
      std::printf("  %-36s %6.2f\n", pair.name, ours->second / theirs->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}

// One frame of each of these picture layers on the software device at 800 x 600: the layer's update, then
// its draw inside a scene (the clear and the present belong to the frame, not to the layer, and are left
// out). The figure that matters is the frame's share of the 16.7 ms budget of 60 frames a second ("budget"
// counter); the goal is at most 0.1 for each layer on one core (run under `taskset -c 0`). On a busy machine
// "cpu_budget" (the processor time of all the program's threads) is the steadier figure of the same work.
//   - cell animation: a 400 x 300 cell of an 800 x 600 picture (2 x 2 cells), turning, playing in a loop;
//   - noise: a 400 x 300 noise picture, whose half-size window covers the screen doubled;
//   - scroll: an 800 x 600 picture moving 1.5 pixels a frame (copies at fractional positions);
//   - sand, rain, spray: 2400 at most (a heavy storm) and at the layers' cap of 8192, grains of 64 x 64
//     pictures with a soft 12 x 12 middle, streaks of a 404 x 6 picture.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_anime2.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_noise.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_cg_image_sand.h"
#include "adventure/talk_cg_image_scroll.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7373));
using benchwindow::kFrameBudgetMs;

// A picture of noise, or of `alpha(x, y)` over a plain colour when given.
void WritePicture(const fs::path& file, int width, int height, const std::function<int(int, int)>& alpha = {},
                  uint32_t colour = 0) {
  fs::create_directories(file.parent_path());
  enginetest::BmpPicture picture;
  picture.width = width;
  picture.height = height;
  std::mt19937 random(13);
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (auto& p : picture.pixels) p = alpha ? colour : random() & 0xFFFFFF;
  std::ofstream(fs::path(file).replace_extension(".bmp"), std::ios::binary) << enginetest::BuildBmp(picture);
  if (!alpha) return;
  std::string plane;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) plane += static_cast<char>(alpha(x, y));
  std::ofstream(fs::path(file).replace_extension(".alp"), std::ios::binary) << plane;
}

// The data folder of the layers, made once: the engine names its fixed pictures relative to it.
const fs::path& DataFolder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("effect_layers_bench_" + std::to_string(std::random_device()()));
    WritePicture(d / "cells.bmp", 800, 600);
    WritePicture(d / "sys" / "noise2_small.bmp", 400, 300);
    WritePicture(d / "clouds.bmp", 800, 600);
    // A soft grain: opaque in its 12 x 12 middle, fading over two pixels around it.
    auto grain = [](int x, int y) {
      const int d = std::max(std::abs(2 * x - 63), std::abs(2 * y - 63)) / 2;
      return d < 6 ? 255 : d < 8 ? 255 * (8 - d) / 3 : 0;
    };
    const uint32_t sand[] = {0xE0C080, 0xC0A060, 0xA08040};
    for (int i = 0; i < 3; ++i) WritePicture(d / "parts" / ("0_000_00" + std::to_string(i) + ".bmp"), 64, 64, grain, sand[i]);
    WritePicture(d / "sys" / "rain.bmp", 404, 6, [](int, int) { return 255; }, 0xFFFFFF);
    std::ofstream(d / "anim.txt") << "#anime_text\n#init cells.bmp 2 2\n"
                                     "#frame 0 0 0 0 0 255 4\n#frame 0 1 0 0 0 255 4\n"
                                     "#frame 0 0 1 0 0 255 4\n#frame 0 1 1 0 0 255 4\n";
    fs::current_path(d);
    return d;
  }();
  return dir;
}

struct Stage {
  CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  std::unique_ptr<CTalkCgImageManager> owner;
  g3d::CD3DDevice* device = nullptr;

  Stage() {
    DataFolder();
    device = benchwindow::OpenDevice(kWindow, "effect_layers_bench_data");
    config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
    owner = std::make_unique<CTalkCgImageManager>(&config, &pool, CTalkCgImageManager::PreloadThread::kOff);
  }
  template <class Layer>
  std::unique_ptr<Layer> Make() {
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(&config);
    layer->SetOwner(owner.get());
    if constexpr (std::is_base_of_v<CTalkCgImageEffectBase, Layer>) layer->GetRandom().Seed(1);
    return layer;
  }
};

// <chrono> cannot be compiled with the engine's Shift-JIS execution text (its unit names use a micro sign).
double NowMs() {
  timespec now{};
  timespec_get(&now, TIME_UTC);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void Run(benchmark::State& state, Stage& stage, ITalkCgImageTaskBase* layer, bool ready) {
  if (stage.device == nullptr || layer == nullptr || !ready) {
    state.SkipWithError("the layer could not be made");
    return;
  }
  const double start = NowMs();
  const double startCpu = ProcessCpuMs();
  for (auto _ : state) {
    layer->Update();
    stage.device->BeginScene();
    layer->Draw();
    stage.device->EndScene();
  }
  const double ms = NowMs() - start;
  const double cpu = ProcessCpuMs() - startCpu;
  state.counters["budget"] = ms / static_cast<double>(state.iterations()) / kFrameBudgetMs;
  // Every thread's processor time: the work itself, whoever else shares the core.
  state.counters["cpu_budget"] = cpu / static_cast<double>(state.iterations()) / kFrameBudgetMs;
}

void BM_CellAnimation(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageAnime2>();
  const bool ready = layer->Load("anim.txt", 1000, true);
  layer->SetRotate(16, 200, 150);
  layer->SetPos(200, 150);
  Run(state, stage, layer.get(), ready);
}
BENCHMARK(BM_CellAnimation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Noise(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageNoise>();
  const bool ready = layer->Load(800, 600);
  Run(state, stage, layer.get(), ready);
}
BENCHMARK(BM_Noise)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollX(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageScrollX>();
  const bool ready = layer->Load("clouds.bmp", 1.5f);
  Run(state, stage, layer.get(), ready);
}
BENCHMARK(BM_ScrollX)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollY(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageScrollY>();
  const bool ready = layer->Load("clouds.bmp", -1.5f);
  Run(state, stage, layer.get(), ready);
}
BENCHMARK(BM_ScrollY)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sand(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageSand>();
  const bool ready = layer->Load(160, 0, static_cast<int>(state.range(0)));
  Run(state, stage, layer.get(), ready);
  state.counters["grains"] = static_cast<double>(layer->GetGrains().size());
}
BENCHMARK(BM_Sand)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rain(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageRain>();
  const bool ready = layer->Load(400, 0, static_cast<int>(state.range(0)));
  Run(state, stage, layer.get(), ready);
  state.counters["drops"] = static_cast<double>(layer->GetDrops().size());
}
BENCHMARK(BM_Rain)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Spray(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageRainEx>();
  const bool ready = layer->Load(400, 0, static_cast<int>(state.range(0)), 400, 300);
  Run(state, stage, layer.get(), ready);
  state.counters["drops"] = static_cast<double>(layer->GetDrops().size());
}
BENCHMARK(BM_Spray)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

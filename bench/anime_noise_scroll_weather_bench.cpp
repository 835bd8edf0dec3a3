// One frame of each of these picture layers on the software device at 800 x 600: the layer's update, then
// its draw inside a scene (the clear and the present belong to the frame, not to the layer, and are left
// out). The figure that matters is the frame's share of the 16.7 ms budget of 60 frames a second ("budget"
// counter); the goal is at most 0.1 for each layer on one core (run under `taskset -c 0`). On a busy machine
// "cpu_budget" (the processor time of all the program's threads) is the steadier figure of the same work.
//   - cell animation: a 400 x 300 cell of an 800 x 600 picture (2 x 2 cells), turning, playing in a loop;
//   - noise: a 400 x 300 noise picture, whose half-size window covers the screen doubled;
//   - scroll: an 800 x 600 picture moving 1.5 pixels a frame (copies at fractional positions);
//   - sand, rain, spray: 2400 at most (a heavy storm; the sample game's chapters ask for 40 to 420) and at
//     the layers' cap of 8192. Grains are the sample game's: one bright texel with a faint rim in the middle
//     of a clear 64 x 64 picture, which the layer scales up to twenty times into a soft speck. Streaks are a
//     404 x 6 picture, as the sample's.
//   - BM_SandStress: the stress case, far from what a game draws: grains with an opaque 12 x 12 middle, so
//     that 8192 of them scaled up to twenty times cover the screen many times over. What bounds it is fill,
//     shown by "pixels" (the pixels the grains' visible parts cover a frame) and "fill_bound" (those pixels
//     at the rate of the plain 1:1 alpha-blended quad, "fill_mpx_s", as a share of the frame budget); the
//     sand cases report the same figures.
//   - rain and spray report "pixels" and "fill_bound" as well, the pixels of their streaks on the screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_anime2.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_noise.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_cg_image_sand.h"
#include "adventure/talk_cg_image_scroll.h"
#include "bench/bench_measure.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "platform/d3d8.h"

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7373));
using benchmeasure::NowMs;
using benchmeasure::ProcessCpuMs;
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

// The sample game's grain: one bright texel in the middle of a clear picture, its four neighbours faint.
int SampleGrain(int kind, int x, int y) {
  static const int rim[3] = {40, 70, 25};
  if (x == 32 && y == 32) return 220;
  return std::abs(x - 32) + std::abs(y - 32) == 1 ? rim[kind] : 0;
}

// The stress grain: opaque in its 12 x 12 middle, fading over two pixels around it.
int SoftGrain(int, int x, int y) {
  const int d = std::max(std::abs(2 * x - 63), std::abs(2 * y - 63)) / 2;
  return d < 6 ? 255 : d < 8 ? 255 * (8 - d) / 3 : 0;
}

using Grain = int (*)(int kind, int x, int y);

void WriteGrains(const fs::path& folder, Grain grain) {
  const uint32_t sand[] = {0xECD6A0, 0xD2B478, 0xFAF0D2};
  for (int i = 0; i < 3; ++i)
    WritePicture(folder / "parts" / ("0_000_00" + std::to_string(i) + ".bmp"), 64, 64,
                 [&](int x, int y) { return grain(i, x, y); }, sand[i]);
}

// The data folders of the layers, made once: the engine names its fixed pictures relative to the current
// folder, and the stress folder differs from the other only in its grains.
struct Folders {
  fs::path main, stress;
};

// Where the folders were made, if they were: removed when the run ends.
fs::path madeBase;

const Folders& DataFolders() {
  static const Folders dirs = [] {
    const fs::path base = fs::temp_directory_path() / ("effect_layers_bench_" + std::to_string(std::random_device()()));
    madeBase = base;
    Folders f{base / "sample", base / "stress"};
    for (const fs::path& d : {f.main, f.stress}) {
      WritePicture(d / "cells.bmp", 800, 600);
      WritePicture(d / "sys" / "noise2_small.bmp", 400, 300);
      WritePicture(d / "clouds.bmp", 800, 600);
      WritePicture(d / "sys" / "rain.bmp", 404, 6, [](int, int) { return 255; }, 0xFFFFFF);
      std::ofstream(d / "anim.txt") << "#anime_text\n#init cells.bmp 2 2\n"
                                       "#frame 0 0 0 0 0 255 4\n#frame 0 1 0 0 0 255 4\n"
                                       "#frame 0 0 1 0 0 255 4\n#frame 0 1 1 0 0 255 4\n";
    }
    WriteGrains(f.main, SampleGrain);
    WriteGrains(f.stress, SoftGrain);
    return f;
  }();
  return dirs;
}

const fs::path& DataFolder() {
  fs::current_path(DataFolders().main);
  return DataFolders().main;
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

// The rate of the plain 1:1 path: an 800 x 600 picture of varied alpha blended onto the screen texel for
// pixel, on a device of its own (the layers' device keeps its state), in pixels a millisecond; the best of a
// few batches.
double FillRatePerMs() {
  static const double rate = [] {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = benchwindow::kWidth;
    pp.BackBufferHeight = benchwindow::kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    IDirect3DDevice8* d = nullptr;
    if (d3d == nullptr || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &d) != D3D_OK) return 0.0;
    const int w = benchwindow::kWidth, h = benchwindow::kHeight;
    IDirect3DTexture8* tex = nullptr;
    d->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    std::mt19937 random(5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = random();
    tex->UnlockRect(0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTexture(0, tex);
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    struct Vertex {
      float x, y, z, rhw;
      DWORD colour;
      float u, v;
    };
    const float x1 = w - 0.5f, y1 = h - 0.5f;
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {x1, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                            {-0.5f, y1, 0, 1, 0xFFFFFFFF, 0, 1}, {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1}};
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
      const double start = NowMs();
      // One scene, ended inside the clock: the device holds draws back until then.
      d->BeginScene();
      for (int i = 0; i < 20; ++i) d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
      d->EndScene();
      best = std::min(best, (NowMs() - start) / 20);
    }
    tex->Release();
    d->Release();
    d3d->Release();
    return static_cast<double>(w) * h / best;
  }();
  return rate;
}

// The pixels the grains' drawn parts cover on the screen this frame: the layer draws the texels of the
// picture that can show (those with alpha and one around them), scaled about the picture's middle.
double SandPixels(const CTalkCgImageSand& layer, Grain grain) {
  int left = 64, top = 64, right = 0, bottom = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (grain(0, x, y) != 0) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  const double l = std::max(left - 1, 0) - 32.0, t = std::max(top - 1, 0) - 32.0;
  const double r = std::min(right + 2, 64) - 32.0, b = std::min(bottom + 2, 64) - 32.0;
  double pixels = 0;
  for (const EffectDrop& g : layer.GetGrains()) {
    const double cx = g.drawX + 32.0, cy = g.drawY + 32.0, s = g.scale;
    const double x0 = std::max(0.0, cx + l * s), x1 = std::min(800.0, cx + r * s);
    const double y0 = std::max(0.0, cy + t * s), y1 = std::min(600.0, cy + b * s);
    if (x1 > x0 && y1 > y0) pixels += (x1 - x0) * (y1 - y0);
  }
  return pixels;
}

void RunSand(benchmark::State& state, const fs::path& folder, Grain grain) {
  Stage stage;
  fs::current_path(folder);
  auto layer = stage.Make<CTalkCgImageSand>();
  const bool ready = layer->Load(160, 0, static_cast<int>(state.range(0)));
  Run(state, stage, layer.get(), ready);
  if (!ready) return;
  const double pixels = SandPixels(*layer, grain), rate = FillRatePerMs();
  state.counters["grains"] = static_cast<double>(layer->GetGrains().size());
  state.counters["pixels"] = pixels;
  state.counters["fill_mpx_s"] = rate / 1000.0;
  if (rate > 0) state.counters["fill_bound"] = pixels / rate / kFrameBudgetMs;
}

void BM_Sand(benchmark::State& state) { RunSand(state, DataFolders().main, SampleGrain); }
BENCHMARK(BM_Sand)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SandStress(benchmark::State& state) { RunSand(state, DataFolders().stress, SoftGrain); }
BENCHMARK(BM_SandStress)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pixels the streaks cover on the screen this frame: each drop's streak (the rows that can show, shrunk
// about its point and laid along its motion; the benchmarks' field is not turned) cut to the screen.
double StreakPixels(CTalkCgImageRainBase& layer) {
  g3d::FRect r{};
  if (!layer.GetVisible(&r)) return 0.0;
  using namespace LayerMatrix;
  const auto shrunk = Then(Translation(-202.0f, -3.0f), Scaling(0.5f, 0.3f));
  double pixels = 0;
  for (const EffectDrop& d : layer.GetDrops()) {
    const auto m = Then(Then(shrunk, Rotation(-d.direction)),
                        Translation(static_cast<float>(d.drawX + 202), static_cast<float>(d.drawY + 3)));
    std::vector<std::pair<double, double>> poly;
    for (const auto& [x, y] : {std::pair{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}})
      poly.emplace_back(x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]);
    // Cut by each screen edge in turn, then the area.
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
      auto inside = [side](const std::pair<double, double>& q) {
        return side == 0 ? q.first >= 0 : side == 1 ? q.first <= 800 : side == 2 ? q.second >= 0 : q.second <= 600;
      };
      auto cross = [side](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        const double edge = side == 1 ? 800 : side == 3 ? 600 : 0;
        const double t = side < 2 ? (edge - a.first) / (b.first - a.first) : (edge - a.second) / (b.second - a.second);
        return std::pair{a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t};
      };
      std::vector<std::pair<double, double>> out;
      for (size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) out.push_back(cross(a, b));
      }
      poly.swap(out);
    }
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& b = poly[(i + 1) % poly.size()];
      area += a.first * b.second - b.first * a.second;
    }
    pixels += std::fabs(area) / 2;
  }
  return pixels;
}

// "pixels": what the streaks cover a frame; "fill_bound": those pixels at the plain 1:1 rate as a share of the
// frame budget. A streak's pixel is filtered from a shrunk picture and (spray) faded, several times the work of
// a 1:1 pixel, and lies in a row of one or two: "ns_per_pixel" is the frame's time over its pixels.
void RunStreaks(benchmark::State& state, Stage& stage, CTalkCgImageRainBase* layer, bool ready) {
  Run(state, stage, layer, ready);
  if (!ready) return;
  const double pixels = StreakPixels(*layer), rate = FillRatePerMs();
  state.counters["drops"] = static_cast<double>(layer->GetDrops().size());
  state.counters["pixels"] = pixels;
  if (rate > 0) state.counters["fill_bound"] = pixels / rate / kFrameBudgetMs;
  if (pixels > 0) state.counters["ns_per_pixel"] = state.counters["cpu_budget"].value * kFrameBudgetMs * 1e6 / pixels;
}

void BM_Rain(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageRain>();
  const bool ready = layer->Load(400, 0, static_cast<int>(state.range(0)));
  RunStreaks(state, stage, layer.get(), ready);
}
BENCHMARK(BM_Rain)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rain of the sample game's first chapter: speed 420, the field turned by 68, 260 drops at most.
void BM_RainChapterOne(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageRain>();
  const bool ready = layer->Load(420, 68, 260);
  RunStreaks(state, stage, layer.get(), ready);
}
BENCHMARK(BM_RainChapterOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Spray(benchmark::State& state) {
  Stage stage;
  auto layer = stage.Make<CTalkCgImageRainEx>();
  const bool ready = layer->Load(400, 0, static_cast<int>(state.range(0)), 400, 300);
  RunStreaks(state, stage, layer.get(), ready);
}
BENCHMARK(BM_Spray)->Arg(2400)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchmeasure::RunThenRemove(argc, argv, madeBase); }

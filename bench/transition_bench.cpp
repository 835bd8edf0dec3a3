// The slowest frame of each transition family at 800 x 600 on the software device, as a fraction of the
// 16.7 ms budget of a 60 Hz frame. A frame is what the transition adds to the task container's frame: the
// scene switches and captures of the transiter and the transition's draw (the scenes themselves are full-screen
// pictures, drawn but not timed). Every id of the family runs at progress values across its range; the
// counter "of_budget" is the slowest of them.
// The rule fade and the blurs run each of their two paths.
// Meant to stay at or below 0.3 with the rasteriser's rows spread over every core; run under
// `taskset -c 0` for the one-core figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics2d/memory_surface.h"
#include "platform/profile.h"
#include "graphics/transition/bitmap_fade.h"
#include "graphics/transition/trans3d_factory.h"
#include "graphics/transition/transiter3d.h"
#include "bench/bench_window.h"
#include "platform/present_target.h"

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7272));
using benchwindow::kFrameBudgetMs;

struct Scenes {
  g3d::CD3DTexture oldPicture;
  g3d::CD3DTexture newPicture;
};

g3d::CD3DDevice* Device() { return benchwindow::OpenDevice(kWindow, "transition_bench_data"); }

// The device again with the texture stages lowered to the count (the fall-backs of the blur transitions),
// or back to the default.
g3d::CD3DDevice* DeviceWithStages(uint32_t stages) {
  if (Device() == nullptr) return nullptr;
  if (platform::GetProfile().textureBlendStages != stages) {
    platform::GetProfile().textureBlendStages = stages;
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
    if (!g3d::CDirect3D8Manager::GetInstance().Initialize(kWindow)) return nullptr;
  }
  g3d::CDirect3D8* d3d = g3d::CDirect3D8Manager::GetInstance().Get(kWindow);
  return d3d != nullptr ? d3d->GetDevice() : nullptr;
}

// Two full-screen pictures with some detail, drawn as the scenes' tasks would draw them (made again after
// the device they lived on has gone).
Scenes* MakeScenes() {
  static Scenes* scenes = new Scenes;
  {
    auto* s = scenes;
    for (int k = 0; k < 2; ++k) {
      g3d::CD3DTexture& t = k == 0 ? s->oldPicture : s->newPicture;
      if (t.IsValid()) continue;
      if (!t.Create(800, 600, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !t.Lock()) continue;
      for (int y = 0; y < 600; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(t.GetBits() + static_cast<ptrdiff_t>(y) * t.GetPitch());
        for (int x = 0; x < 800; ++x)
          row[x] = 0xFF000000u | static_cast<uint32_t>((x * (k + 1)) & 255) << 16 | static_cast<uint32_t>(y & 255) << 8 |
                   static_cast<uint32_t>(((x ^ y) * (3 - k)) & 255);
      }
      t.Unlock();
    }
  }
  return scenes;
}

// <chrono> does not build with the engine's Shift-JIS execution character set; the C clock serves.
double NowMs() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

// The transition's own share of a frame: the transiter's scene switches and captures and the transition's
// draw; the scenes' own pictures (the tasks' work) and the container's clears are left out of the clock.
double FrameMs(g3d::CD3DDevice* device, g3d::ITransiter3D& transiter, Scenes* scenes, int progress) {
  double spent = 0;
  auto timed = [&](auto&& call) {
    const double start = NowMs();
    call();
    spent += NowMs() - start;
  };
  // One scene a frame, ended inside the clock: the device holds the transition's last draws back until then.
  device->BeginScene();
  timed([&] { transiter.BeginOldScene(); });
  device->ClearTarget(0xFF000000);
  scenes->oldPicture.Draw(0, 0, 0xFFFFFFFF);
  timed([&] { transiter.EndOldScene(); });
  timed([&] { transiter.BeginNewScene(); });
  device->ClearTarget(0xFF000000);
  scenes->newPicture.Draw(0, 0, 0xFFFFFFFF);
  timed([&] { transiter.EndNewScene(); });
  timed([&] {
    transiter.Draw(progress);
    device->EndScene();
  });
  return spent;
}

void SlowestFrame(benchmark::State& state, std::vector<int> ids, uint32_t stages = 8) {
  g3d::CD3DDevice* device = DeviceWithStages(stages);
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  Scenes* scenes = MakeScenes();
  g3d::CTrans3DFactory factory;
  g3d::CTransiter3D transiter;
  transiter.SetFactory(&factory);
  std::vector<int> progresses;
  for (int p = 1; p < 1024; p += 64) progresses.push_back(p);
  progresses.insert(progresses.end(), {511, 512, 1022});
  // Each frame's best time over the iterations (what the frame costs without the machine's other load),
  // then the slowest frame of the family.
  std::vector<double> best(ids.size() * progresses.size(), 1e30);
  for (auto _ : state) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!transiter.Create(ids[i])) {
        state.SkipWithError("the transition did not start");
        return;
      }
      for (size_t k = 0; k < progresses.size(); ++k) {
        double& b = best[i * progresses.size() + k];
        b = std::min(b, FrameMs(device, transiter, scenes, progresses[k]));
      }
      transiter.Release();
    }
  }
  const double slowest = *std::max_element(best.begin(), best.end());
  state.counters["slowest_ms"] = slowest;
  state.counters["of_budget"] = slowest / kFrameBudgetMs;
}

std::vector<int> Range(int first, int last, std::vector<int> more = {}) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  ids.insert(ids.end(), more.begin(), more.end());
  return ids;
}

// The rule fade over an 800 x 600 rule of diagonal bands: softness 255 takes the pixel-shader path, any
// other the processor path with its half-size alpha map.
void RuleFadeFrame(benchmark::State& state, int softness) {
  g3d::CD3DDevice* device = DeviceWithStages(8);
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  VuskGameSDK4th::Base::Graphics::Graphics2D::CSurface rule;
  g3d::CD3DTexture& ruleTexture = g3d::GetBitmapFadeTexture();
  if (!rule.Create(800, 600, false, 0, D3DFMT_X8R8G8B8, false) || !rule.Lock() ||
      !ruleTexture.Create(800, 600, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !ruleTexture.Lock()) {
    state.SkipWithError("no rule");
    return;
  }
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint32_t v = static_cast<uint32_t>((x + 2 * y) & 255);
      reinterpret_cast<uint32_t*>(rule.GetBits() + static_cast<ptrdiff_t>(y) * rule.GetPitch())[x] = v;
      reinterpret_cast<uint32_t*>(ruleTexture.GetBits() + static_cast<ptrdiff_t>(y) * ruleTexture.GetPitch())[x] = v << 24;
    }
  rule.Unlock();
  ruleTexture.Unlock();
  VuskGameSDK4th::Base::Graphics::Graphics2D::GetBitmapFadeInfo().LoadSurface(&rule, 800, 600);
  g3d::SetBitmapFadeSoftness(softness);
  SlowestFrame(state, {2});
  g3d::ReleaseBitmapFadeRule();
  g3d::SetBitmapFadeSoftness(255);
}

BENCHMARK_CAPTURE(RuleFadeFrame, rule_fade_shader, 255)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(RuleFadeFrame, rule_fade_processor, 128)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, blur_shader, Range(38, 40), 8u)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, blur_fallback, Range(38, 40), 2u)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, cut_flush_fade, std::vector<int>{0, -1, 1})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, mosaic, Range(6, 11))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, wave, Range(12, 17))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, zoom, Range(18, 29, {53}))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, triangle_break, Range(30, 37))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(SlowestFrame, blind, Range(41, 52))->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

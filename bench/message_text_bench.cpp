// Message text and motion texture costs on the software device at 800 x 600.
//
// MessageFrame: a shown 3-line message of 120 full-width characters (40 to a line) updated and drawn for one
// frame, as a fraction of the 16.7 ms budget of a 60 Hz frame (counter "of_budget"). Goal: below 0.05.
// MessageStart: starting a new message of the same size (SetText and StartAppear): every character's text
// texture made from a cold pool (counter "ms"), and again from a pool that already holds them.
// NoiseFrame: one frame of a noise motion over an 800 x 600 picture, shader path (arg 1) or software streaks
// (arg 0), as a fraction of the frame budget.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gamebase/motions.h"
#include "gamebase/string_texture.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/graphics3d/texture_text_pool.h"
#include "bench/bench_window.h"
#include "platform/present_target.h"
#include "platform/profile.h"

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace gb = VuskGameSDK4th::GameBase;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7474));
using benchwindow::kFrameBudgetMs;

g3d::CD3DDevice* Device() { return benchwindow::OpenDevice(kWindow, "message_text_bench_data"); }

// 120 distinct full-width characters, 40 to a line.
std::string Message(int variant) {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    const int code = 0x889F + (variant * 120 + i) % 0x5D;  // kanji of the first level, lead 0x88 .. 0x89
    const int lead = 0x88 + (variant * 120 + i) / 0x5D % 2;
    text += static_cast<char>(lead);
    text += static_cast<char>(code & 0xFF);
  }
  return text;
}

void Configure(gb::CStringTexture& text, g3d::CTextureTextPool* pool) {
  text.SetTextPool(pool);
  text.GetFont().SetSize(24, 0);
  text.SetQuality(2);
  text.SetEffectMode(2);
  text.SetMaxColumns(80);
  text.SetMaxLines(3);
  text.SetPos(16, 440);
}

void MessageFrame(benchmark::State& state) {
  g3d::CD3DDevice* device = Device();
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  g3d::CTextureTextPool pool;
  gb::CStringTexture text;
  Configure(text, &pool);
  text.SetText(Message(0));
  text.ShowAll();
  for (auto _ : state) {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    text.Update();
    text.Draw();
    device->EndScene();
  }
  state.counters["of_budget"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * (kFrameBudgetMs / 1000.0),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MessageFrame)->Unit(benchmark::kMillisecond);

void MessageStart(benchmark::State& state) {
  g3d::CD3DDevice* device = Device();
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  const bool cold = state.range(0) == 1;
  auto pool = std::make_unique<g3d::CTextureTextPool>();
  gb::CStringTexture text;
  Configure(text, pool.get());
  text.SetText(Message(0));
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      text.Clear();
      pool = std::make_unique<g3d::CTextureTextPool>();
      text.SetTextPool(pool.get());
      state.ResumeTiming();
    }
    text.SetText(Message(0));
    text.StartAppear();
  }
  state.SetLabel(cold ? "cold pool" : "warm pool");
}
BENCHMARK(MessageStart)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void NoiseFrame(benchmark::State& state) {
  platform::GetProfile().pixelShaderVersion = state.range(0) == 1 ? 0x104 : 0x103;
  g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  g3d::CD3DDevice* device = []() -> g3d::CD3DDevice* {
    if (!g3d::CDirect3D8Manager::GetInstance().Initialize(kWindow)) return nullptr;
    return g3d::CDirect3D8Manager::GetInstance().Get(kWindow)->GetDevice();
  }();
  if (Device() == nullptr || device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  {
    g3d::CTextureMulti picture;
    picture.Create(800, 600, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    picture.FillRect(0xFF406080, {0, 0, 800, 600});
    gb::CZyamizyamiMotionTexture motion(false);
    motion.SetTexture(&picture);
    motion.SetFrameCount(256);
    motion.StartIn();
    for (int i = 0; i < 100; ++i) motion.Update();
    for (auto _ : state) {
      device->ClearTarget(0xFF000000);
      device->BeginScene();
      motion.Draw();
      device->EndScene();
    }
  }
  state.SetLabel(state.range(0) == 1 ? "shader" : "software");
  state.counters["of_budget"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * (kFrameBudgetMs / 1000.0),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::ResetProfile();
}
BENCHMARK(NoiseFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The task framework's frame costs.
//
// SpriteFrame: 2000 sprite tasks (32 x 32 pictures spread over the screen) in a task container, updated and
// drawn for one frame at 800 x 600 on the software device, as a fraction of the 16.7 ms budget of a 60 Hz
// frame (counter "of_budget"; the frame's clear is inside the clock).
//
// ContainerOverhead: what the containers themselves cost per task and frame (Update and Draw walks, the
// flush or tidy steps) with tasks whose own Update and Draw do nothing; counter "ns_per_task". Goal: below
// 100 ns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/file/file_impl.h"
#include "bench/bench_measure.h"
#include "gamebase/sprite_texture.h"
#include "gamebase/task_control.h"
#include "gamebase/task_control_with_trans.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "bench/bench_picture.h"
#include "bench/bench_window.h"
#include "platform/present_target.h"

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace gb = VuskGameSDK4th::GameBase;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7373));
using benchwindow::kFrameBudgetMs;
constexpr int kSprites = 2000;

g3d::CD3DDevice* Device() { return benchwindow::OpenDevice(kWindow, "gamebase_bench_data"); }

// A 24-bit 32 x 32 picture with a gradient, written once; the engine path of it.
std::string SpritePicture() {
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() / "gamebase_bench_sprite.bmp";
    benchpicture::WriteGradientBmp(file);
    // The engine reads only inside its data folder: the temporary folder stands for the game's.
    VuskGameSDK4th::Base::File::SetDataRoot(file.parent_path().string());
    return benchpicture::EnginePath(file);
  }();
  return path;
}

using benchmeasure::NowMs;

void SpriteFrame(benchmark::State& state) {
  g3d::CD3DDevice* device = Device();
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  gb::CTaskControl control;
  for (int i = 0; i < kSprites; ++i) {
    auto* sprite = new gb::CSpriteTexture;
    if (!sprite->Load(SpritePicture().c_str())) {
      delete sprite;
      state.SkipWithError("the sprite picture did not load");
      return;
    }
    sprite->SetPos((i * 37) % 768, (i * 53) % 568);
    sprite->SetAlpha(i % 3 == 0 ? 160 : 255);
    control.AddTask(sprite, i, true);
  }
  double best = 1e30;
  for (auto _ : state) {
    const double start = NowMs();
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    control.Update();
    control.Draw();
    device->EndScene();
    best = std::min(best, NowMs() - start);
  }
  state.counters["best_ms"] = best;
  state.counters["of_budget"] = best / kFrameBudgetMs;
}

// A task that does nothing, out of line so that the container's call is what is measured.
class IdleTask : public gb::ITask {
 public:
  void Initialize() override {}
  [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
  [[gnu::noinline]] void Draw() override { benchmark::ClobberMemory(); }
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
};

template <class Control>
void ContainerOverhead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Control control;
  for (int i = 0; i < n; ++i) control.AddTask(new IdleTask, (i * 7919) % (n * 2), true);
  const double start = NowMs();
  for (auto _ : state) {
    control.Update();
    control.Draw();
  }
  const double elapsedNs = (NowMs() - start) * 1.0e6;
  state.counters["ns_per_task"] = elapsedNs / (static_cast<double>(state.iterations()) * n);
}
BENCHMARK_TEMPLATE(ContainerOverhead, gb::CTaskControl)->Arg(100)->Arg(2000);
BENCHMARK_TEMPLATE(ContainerOverhead, gb::CTaskControlWithTrans)->Arg(100)->Arg(2000);
// After the overhead runs: those run without a window, so the transition container clears no screen.
BENCHMARK(SpriteFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

// The scene-script host's costs.
//
// ScriptSpriteFrame: a scene script with 200 sprites (32 x 32 pictures) that moves every sprite by script each
// frame; one frame is the host's Update (the script's turn, the tasks, the sweep) and Draw at 800 x 600 on the
// software device, as a fraction of the 16.7 ms budget of a 60 Hz frame (counter "of_budget"; goal: at most
// 0.2 on one core).
//
// ScriptSceneFrame: the same script run as the script frame runs it: the frame's script scene on its scene
// control, one frame being the frame's Update and Draw (the scene's clear included), counter "of_budget".
//
// HostCalls: a script loop calling a host function ("GetSpritePosX") 100 000 times; counter "calls_per_s".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file/file_impl.h"
#include "bench/bench_measure.h"
#include "bench/bench_picture.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
#include "scriptframe/execute_script_scene.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/game_script.h"

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace sf = VuskGameSDK4th::GameFrameWithScript;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7374));
using benchwindow::kFrameBudgetMs;

using benchpicture::EnginePath;

// A path as a script string literal's text.
std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The bench's folder with a 24-bit 32 x 32 picture and the scripts, written once.
std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / "script_host_bench";
    std::filesystem::create_directories(d);
    // The engine reads only inside its data folder: the fixtures' folder stands for the game's.
    VuskGameSDK4th::Base::File::SetDataRoot(d.string());
    benchpicture::WriteGradientBmp(d / "s.bmp");
    std::ofstream(d / "frame.nut", std::ios::binary)
        << "function main() {\n"
           "  for (local i = 0; i < 200; i++) LoadSprite(i, \"" << Escaped(EnginePath(d / "s.bmp")) << "\", true);\n"
           "  local t = 0;\n"
           "  while (true) {\n"
           "    for (local i = 0; i < 200; i++) SetSpritePos(i, (i * 37 + t) % 768, (i * 53 + t) % 568);\n"
           "    t++;\n"
           "    Suspend();\n"
           "  }\n"
           "}\n";
    std::ofstream(d / "calls.nut", std::ios::binary)
        << "function main() { local n = 0; for (local i = 0; i < 100000; i++) n += GetSpritePosX(i); }\n";
    return d;
  }();
  return dir;
}

using benchmeasure::NowMs;

// The draw frame of the bench's window, made once for the program (a window has one).
g3d::CDirect3DDrawFrame* DrawFrame() {
  static benchwindow::ClientArea target;
  static g3d::CDirect3DDrawFrame* frame = [] {
    benchwindow::LinkWindow(kWindow, std::filesystem::temp_directory_path() / "script_host_bench_data", &target);
    return new g3d::CDirect3DDrawFrame();
  }();
  return frame;
}

void ScriptSpriteFrame(benchmark::State& state) {
  g3d::CD3DDevice* device = DrawFrame()->GetDevice();
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  VuskGameSDK4th::GameBase::CTexturePool pool;
  sf::CGameScript host;
  host.SetTexturePool(&pool);
  if (!host.Initialize(1024) || !host.RunScriptFile(EnginePath(Folder() / "frame.nut").c_str())) {
    state.SkipWithError("the script did not load");
    return;
  }
  host.CallFunction("main");
  if (host.GetSpritePool().GetEntries().size() != 200) {
    state.SkipWithError("the sprites did not load");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const double start = NowMs();
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    host.Update();
    host.Draw();
    device->EndScene();
    best = std::min(best, NowMs() - start);
  }
  state.counters["best_ms"] = best;
  state.counters["of_budget"] = best / kFrameBudgetMs;
}

void ScriptSceneFrame(benchmark::State& state) {
  g3d::CD3DDevice* device = DrawFrame()->GetDevice();
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  sf::CGameFrameWithScript frame;
  frame.SetDrawFrame(DrawFrame());
  frame.SetStartScript(EnginePath(Folder() / "frame.nut"), "main");
  frame.Start();
  frame.Update();
  auto* scene = dynamic_cast<sf::CExecuteScriptScene*>(frame.GetSceneControl().GetInner()->GetTask(sf::kInnerScript));
  if (scene == nullptr || scene->GetScript().GetSpritePool().GetEntries().size() != 200) {
    state.SkipWithError("the scene's sprites did not load");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const double start = NowMs();
    frame.Update();
    device->BeginScene();
    frame.Draw();
    device->EndScene();
    best = std::min(best, NowMs() - start);
  }
  state.counters["best_ms"] = best;
  state.counters["of_budget"] = best / kFrameBudgetMs;
}

void HostCalls(benchmark::State& state) {
  sf::CGameScript host;
  if (!host.Initialize(1024) || !host.RunScriptFile(EnginePath(Folder() / "calls.nut").c_str())) {
    state.SkipWithError("the script did not load");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const double start = NowMs();
    host.CallFunction("main");
    best = std::min(best, NowMs() - start);
  }
  state.counters["calls_per_s"] = 100000.0 / (best / 1000.0);
}

BENCHMARK(HostCalls)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ScriptSpriteFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(ScriptSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();

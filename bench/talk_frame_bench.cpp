// One frame of a talk-like scene on the software device, as the game loop draws it through the draw frame:
// clear, a full-screen 800 x 600 picture, a 600 x 150 translucent message-window picture, 60 characters of
// text as pooled text textures (24 pixels, shadowed, 4x supersampled, as message text is), end and present.
// The figure that matters is the frame's time as a fraction of the 16.7 ms budget of 60 frames a second
// ("budget" counter); the goal is at most 0.15 on one core (run under `taskset -c 0`) and the figure for all
// cores is reported beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file/file_impl.h"
#include "bench/bench_measure.h"
#include "graphics/graphics2d/font.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/graphics3d/texture_text_pool.h"
#include "bench/bench_window.h"
#include "platform/present_target.h"

namespace fs = std::filesystem;
namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7171));
using benchwindow::kFrameBudgetMs;

std::string WritePicture(const fs::path& dir, const std::string& name, int width, int height, int alpha) {
  enginetest::BmpPicture picture;
  picture.width = width;
  picture.height = height;
  std::mt19937 random(7);
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (auto& p : picture.pixels) p = random() & 0xFFFFFF;
  std::ofstream(dir / (name + ".bmp"), std::ios::binary) << enginetest::BuildBmp(picture);
  if (alpha >= 0)
    std::ofstream(dir / (name + ".alp"), std::ios::binary)
        << std::string(static_cast<size_t>(width) * height, static_cast<char>(alpha));
  return (dir / (name + ".bmp")).string();
}

struct Scene {
  fs::path dir;
  benchwindow::ClientArea target;
  std::unique_ptr<g3d::CDirect3DDrawFrame> frame;
  g3d::CTextureMulti background;
  g3d::CTextureMulti window;
  std::vector<g3d::CTextureText*> characters;

  Scene() {
    dir = fs::temp_directory_path() / ("talk_frame_bench_" + std::to_string(std::random_device()()));
    benchwindow::LinkWindow(kWindow, dir / "data", &target);
    // The engine reads only inside its data folder: the fixtures' folder stands for the game's.
    VuskGameSDK4th::Base::File::SetDataRoot(dir.string());
    frame = std::make_unique<g3d::CDirect3DDrawFrame>();
    background.Load(WritePicture(dir, "bg", 800, 600, -1).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    window.Load(WritePicture(dir, "window", 600, 150, 0xA0).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    g2d::CFont font;
    font.SetSize(24, 0);
    // Sixty characters of a line of dialogue, each its own pooled texture as the message layout takes them.
    const std::string line =
        "今日はいい天気ですね。散歩にでも行きませんか？ええ、そうしましょう。公園の桜がもう咲いているそうです。"
        "楽しみですね。早く行きましょう";
    for (size_t i = 0; i + 1 < line.size() && characters.size() < 60; i += 2) {
      g3d::CTextureText* c = g3d::CTextureTextPool::GetInstance().Get(
          line.substr(i, 2), font, 1, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255);
      if (c != nullptr) characters.push_back(c);
    }
  }
  ~Scene() {
    for (g3d::CTextureText* c : characters) g3d::CTextureTextPool::GetInstance().Release(c);
    background.Release();
    window.Release();
    frame.reset();
    platform::RegisterPresentTarget(kWindow, nullptr);
    VuskGameSDK4th::Base::File::SetDataRoot("");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  bool Ready() const {
    return frame->GetDevice() != nullptr && background.IsValid() && window.IsValid() && characters.size() == 60;
  }
  void Draw() {
    frame->Clear(0xFF000000);
    frame->BeginScene();
    background.Draw(0.0f, 0.0f, 0xFFFFFFFF);
    window.Draw(100.0f, 430.0f, 0xFFFFFFFF);
    for (size_t i = 0; i < characters.size(); ++i)
      characters[i]->Draw(120.0f + 26.0f * static_cast<float>(i % 20), 445.0f + 32.0f * static_cast<float>(i / 20),
                          0xFFFFFFFF);
    frame->EndScene();
    frame->Present();
  }
};

using benchmeasure::NowMs;

void BM_TalkFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("the scene could not be built");
    return;
  }
  const double start = NowMs();
  for (auto _ : state) scene.Draw();
  const double ms = NowMs() - start;
  state.counters["budget"] = ms / static_cast<double>(state.iterations()) / kFrameBudgetMs;
}
BENCHMARK(BM_TalkFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// One frame of the talk screen's picture layers on the software device, as the game loop runs them: the layer
// manager's update, then clear, its draw, end and present. The layers are a full-screen 800 x 600 background,
// three standing characters (300 x 500, their sides see-through by their alpha planes) and a message window
// made of layers: a translucent 600 x 150 window picture, a name plate and a highlight bar of one colour.
// The figure that matters is the frame's time as a fraction of the 16.7 ms budget of 60 frames a second
// ("budget" counter); the goal is at most 0.15 on one core (run under `taskset -c 0`).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_manager.h"
#include "base/file/file_impl.h"
#include "bench/bench_measure.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using VuskGameSDK4th::GameLibrary::CConfigData;
using VuskGameSDK4th::GameLibrary::CTalkCgImageManager;
using VuskGameSDK4th::GameLibrary::GraphicsData;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7272));
using benchwindow::kFrameBudgetMs;

// A picture of noise; with `sides` the alpha plane leaves a quarter of each side transparent, with `alpha`
// at 0 or above the whole plane is that alpha, and otherwise there is no plane.
std::string WritePicture(const fs::path& dir, const std::string& name, int width, int height, int alpha,
                         bool sides = false) {
  enginetest::BmpPicture picture;
  picture.width = width;
  picture.height = height;
  std::mt19937 random(11);
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (auto& p : picture.pixels) p = random() & 0xFFFFFF;
  std::ofstream(dir / (name + ".bmp"), std::ios::binary) << enginetest::BuildBmp(picture);
  if (alpha >= 0 || sides) {
    std::string plane;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        plane += sides ? static_cast<char>(x < width / 4 || x >= width * 3 / 4 ? 0 : 255) : static_cast<char>(alpha);
    std::ofstream(dir / (name + ".alp"), std::ios::binary) << plane;
  }
  return (dir / (name + ".bmp")).string();
}

struct Scene {
  fs::path dir;
  benchwindow::ClientArea target;
  std::unique_ptr<g3d::CDirect3DDrawFrame> frame;
  CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  std::unique_ptr<CTalkCgImageManager> layers;
  bool ready = true;

  Scene() {
    dir = fs::temp_directory_path() / ("talk_layers_bench_" + std::to_string(std::random_device()()));
    benchwindow::LinkWindow(kWindow, dir / "data", &target);
    // The pictures are the game's data: files outside the data folder are not read.
    VuskGameSDK4th::Base::File::SetDataRoot(dir.string());
    frame = std::make_unique<g3d::CDirect3DDrawFrame>();
    config.SetSetting(1, 1);  // effects on
    layers = std::make_unique<CTalkCgImageManager>(&config, &pool, CTalkCgImageManager::PreloadThread::kOff);
    auto image = [&](int id, const std::string& file, int x, int y) {
      GraphicsData args;
      args.m_FileName = file;
      ready = layers->Load(CTalkCgImageManager::kImage, id, true, args) && ready;
      layers->SetPos(id, x, y);
      layers->ShowNow(id);
    };
    image(100, WritePicture(dir, "bg", 800, 600, -1), 0, 0);
    const int xs[] = {-20, 250, 520};
    for (int i = 0; i < 3; ++i)
      image(200 + 100 * i, WritePicture(dir, "chara" + std::to_string(i), 300, 500, -1, true), xs[i], 100);
    image(1000, WritePicture(dir, "window", 600, 150, 0xA0), 100, 430);
    image(1001, WritePicture(dir, "name", 160, 36, 0xE0), 110, 400);
    GraphicsData bar;
    bar.m_Size = {560, 4};
    bar.m_Color = 0x80FFFFFF;
    ready = layers->Load(CTalkCgImageManager::kColor, 1002, true, bar) && ready;
    layers->SetPos(1002, 120, 470);
  }
  ~Scene() {
    layers.reset();
    frame.reset();
    platform::RegisterPresentTarget(kWindow, nullptr);
    VuskGameSDK4th::Base::File::SetDataRoot("");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  bool Ready() const { return ready && frame->GetDevice() != nullptr; }
  void Frame() {
    layers->Update();
    frame->Clear(0xFF000000);
    frame->BeginScene();
    layers->Draw();
    frame->EndScene();
    frame->Present();
  }
};

using benchmeasure::NowMs;

void BM_TalkLayersFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready()) {
    state.SkipWithError("the scene could not be built");
    return;
  }
  const double start = NowMs();
  for (auto _ : state) scene.Frame();
  const double ms = NowMs() - start;
  state.counters["budget"] = ms / static_cast<double>(state.iterations()) / kFrameBudgetMs;
}
BENCHMARK(BM_TalkLayersFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

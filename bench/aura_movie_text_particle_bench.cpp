// Four picture layers of the talk screen, each updated and drawn once a frame on the software device at
// 800 x 600: an aura (the sample game's: a 300 x 560 character with its outline and three flame strips,
// 160 x 200 and two of 100 x 150), a movie (640 x 480, scaled to the screen), a line of text (32 pixels,
// twenty characters, scaled by two), a particle stream kept at its cap and a slow dense stream. The figure that matters is a
// frame's update and draw as a fraction of the 16.7 ms budget of 60 frames a second ("budget" counter, real
// time; "cpu_budget", the processor time of all the process's threads, which a busy machine does not
// inflate); the goal for each is at most 0.1 on one core (run under `taskset -c 0`).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "base/file/file_impl.h"
#include "adventure/config_data.h"
#include "adventure/talk_cg_image_aura.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_movie.h"
#include "adventure/talk_cg_image_particle.h"
#include "adventure/talk_cg_image_text.h"
#include "bench/bench_measure.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "platform/dshow/testing/movie_writer.h"
#include "sound/multimedia/direct_show.h"

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7373));
using benchmeasure::NowMs;
using benchmeasure::ProcessCpuMs;
using benchwindow::kFrameBudgetMs;

// Made on first use and removed when the run ends.
fs::path madeFolder;

const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("effect_layer_bench_" + std::to_string(std::random_device()()));
    fs::create_directories(d);
    // The engine reads only inside its data folder: the fixtures' folder stands for the game's.
    VuskGameSDK4th::Base::File::SetDataRoot(d.string());
    madeFolder = d;
    return d;
  }();
  return dir;
}

std::string WritePicture(const std::string& name, int width, int height, uint32_t rgb) {
  enginetest::BmpPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * height, rgb);
  std::ofstream(Folder() / name, std::ios::binary) << enginetest::BuildBmp(picture);
  return (Folder() / name).string();
}

struct Stage {
  benchwindow::g3d::CD3DDevice* device = benchwindow::OpenDevice(kWindow, "effect_layer_bench");
  CConfigData config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  std::unique_ptr<CTalkCgImageManager> manager;

  Stage() {
    config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
    config.SetSetting(9, 100);
    manager = std::make_unique<CTalkCgImageManager>(&config, &pool);
  }
  template <class Layer>
  std::unique_ptr<Layer> Adopt() {
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(&config);
    layer->SetOwner(manager.get());
    return layer;
  }
  // Update and draw of one frame, timed over the benchmark's iterations.
  void Run(benchmark::State& state, ITalkCgImageTaskBase& layer) {
    const double start = NowMs(), cpuStart = ProcessCpuMs();
    for (auto _ : state) {
      layer.Update();
      device->BeginScene();
      layer.Draw();
      device->EndScene();
    }
    const double ms = NowMs() - start, cpu = ProcessCpuMs() - cpuStart;
    const double frames = static_cast<double>(state.iterations());
    state.counters["budget"] = ms / frames / kFrameBudgetMs;
    state.counters["cpu_budget"] = cpu / frames / kFrameBudgetMs;
  }
};

void BM_AuraLayer(benchmark::State& state) {
  Stage stage;
  if (stage.device == nullptr) return state.SkipWithError("no device");
  const std::string picture = WritePicture("hero.bmp", 300, 560, 0x806040);
  WritePicture("hero_ol.bmp", 300, 560, 0x202040);
  std::ofstream(Folder() / "hero.txt") << "hero\n#aura_pos\n200 70 230\n150 20 120\n150 180 280\n##\n";
  auto layer = stage.Adopt<CTalkCgImageAura>();
  if (!layer->Load(picture, 0) || layer->GetAura().GetStrips().size() != 3) return state.SkipWithError("no aura");
  layer->SetPos(250, 40);
  layer->ShowNow();
  stage.Run(state, *layer);
}
BENCHMARK(BM_AuraLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MovieLayer(benchmark::State& state) {
  Stage stage;
  if (stage.device == nullptr) return state.SkipWithError("no device");
  VuskGameSDK4th::Base::Multimedia::CDirectShowManager::GetInstance();
  platform::testing::MovieSpec recipe;
  recipe.width = 640;
  recipe.height = 480;
  recipe.frames = 30;
  recipe.sound = false;
  const std::vector<uint8_t> bytes = platform::testing::MakeMovie(recipe);
  std::ofstream(Folder() / "movie.mpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto layer = stage.Adopt<CTalkCgImageMovie>();
  layer->Load((Folder() / "movie.mpg").string());
  if (layer->GetMovie().GetTexture() == nullptr) return state.SkipWithError("the movie does not play");
  // Its first frames are in; held there, so the streaming thread does not share the core being measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  layer->GetMovie().Pause();
  stage.Run(state, *layer);
}
BENCHMARK(BM_MovieLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayer(benchmark::State& state) {
  Stage stage;
  if (stage.device == nullptr) return state.SkipWithError("no device");
  auto layer = stage.Adopt<CTalkCgImageText>();
  if (!layer->Load("The effect layers draw", 0xFFFFFFFF, 0xFF000000, 1, 0, 0, 32))
    return state.SkipWithError("no text");
  layer->SetPos(100, 250);
  layer->SetScale(2.0f, 2.0f, 0, 0);
  layer->ShowNow();
  stage.Run(state, *layer);
}
BENCHMARK(BM_TextLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleLayerAtItsCap(benchmark::State& state) {
  Stage stage;
  if (stage.device == nullptr) return state.SkipWithError("no device");
  ParticleInitializeInfo info;
  info.m_ImageFile[0] = WritePicture("spark.bmp", 16, 16, 0x808060);
  info.m_ImageFile[1] = WritePicture("petal.bmp", 24, 12, 0x806080);
  info.m_fSpeed = 0.2f;
  info.m_fSway = 0.5f;
  info.m_nDirection = 140;
  info.m_nAmount = 100000;
  auto layer = stage.Adopt<CTalkCgImageParticle1>();
  if (!layer->CreateParticle(5, info)) return state.SkipWithError("no particles");
  for (int i = 0; i < CTalkCgImageParticle1::kWarmUpUpdates; ++i) layer->Update();
  if (layer->GetEmitter()->GetParticleCount() < CParticleBase::kMaxParticles * 9 / 10)
    return state.SkipWithError("the stream is not at its cap");
  stage.Run(state, *layer);
  state.counters["particles"] = static_cast<double>(layer->GetEmitter()->GetParticleCount());
}
BENCHMARK(BM_ParticleLayerAtItsCap)->Unit(benchmark::kMillisecond)->UseRealTime();

// A slow dense stream of embers rising on a slant (amount 1000, speed 0.05): about 2,000 particles listed
// and 1,400 on the screen once its slowest have crossed it, all that its emission keeps alive.
void BM_ParticleLayerSlowDenseStream(benchmark::State& state) {
  Stage stage;
  if (stage.device == nullptr) return state.SkipWithError("no device");
  ParticleInitializeInfo info;
  info.m_ImageFile[0] = WritePicture("spark.bmp", 16, 16, 0x808060);
  info.m_ImageFile[1] = WritePicture("petal.bmp", 24, 12, 0x806080);
  info.m_fSpeed = 0.05f;
  info.m_fSway = 0.5f;
  info.m_nDirection = 416;
  info.m_nAmount = 1000;
  auto layer = stage.Adopt<CTalkCgImageParticle1>();
  if (!layer->CreateParticle(5, info)) return state.SkipWithError("no particles");
  for (int i = 0; i < CTalkCgImageParticle1::kWarmUpUpdates + 3000; ++i) layer->Update();
  stage.Run(state, *layer);
  state.counters["particles"] = static_cast<double>(layer->GetEmitter()->GetParticleCount());
}
BENCHMARK(BM_ParticleLayerSlowDenseStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchmeasure::RunThenRemove(argc, argv, madeFolder); }

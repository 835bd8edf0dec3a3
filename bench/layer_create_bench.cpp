// Building the effect layers the sample story loads, on the game thread, from the built game folder
// (build/gamedir) on the software device at 800 x 600, each as the story's script asks for it.
//   - BM_SlashEffect/<type>: the slash sequence of that type built and then played to its end, one update and
//     one draw a frame every 16.7 ms (sounds silent). "create_ms" is the building alone, "slowest_ms" the
//     longest work of one of its frames (the sequences load some of their pictures in later steps),
//     "total_ms" the work of building and of every frame, without the waits between frames; "thread_cpu_ms"
//     the game thread's own processor time over the same (the steadier figure on a busy machine).
//   - BM_SlashEffectFirstPicturesAhead/<type>: the same with the pictures of the sequence's start read and
//     decoded beforehand, untimed, as the preload thread does for a slash the script asks for ahead.
//   - BM_CreateLayer/<kind>: one layer of the story's kinds built (the movie also started, as the layer does),
//     timed alone; what its removal costs is left out.
// Figures are real time in milliseconds per build; run pinned (`taskset -c 7`) and compare before and after
// back to back.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_zangeki.h"
#include "adventure/zangeki.h"
#include "base/appframe/initializer_script.h"
#include "bench/bench_measure.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "game/testing/story_talk.h"
#include "sound/multimedia/direct_show.h"

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::GameLibrary;
using benchmeasure::NowMs;

namespace {

// Processor time of the calling thread alone: what the game thread itself spent, whatever other threads did.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7676));

struct Stage {
  benchwindow::g3d::CD3DDevice* device = nullptr;
  VuskGameSDK4th::Base::AppFrame::CInitializerScript init;
  std::unique_ptr<CConfigData> config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  storytest::LiveSounds live;
  std::unique_ptr<CTalkCgImageManager> manager;

  Stage() {
    device = benchwindow::OpenDevice(kWindow, "layer_create_bench_data");
    fs::current_path(SAMPLE_GAME_DIR);
    init.Load("cfg\\init.ini");
    config = std::make_unique<CConfigData>(init);
    config->Reset();
    config->SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
    manager = std::make_unique<CTalkCgImageManager>(config.get(), &pool, CTalkCgImageManager::PreloadThread::kOff);
    manager->SetSoundFactory([this] { return std::make_unique<storytest::StorySound>(&live); });
    VuskGameSDK4th::Base::Multimedia::CDirectShowManager::GetInstance().Initialize(kWindow);
  }
  bool Ready() const { return device != nullptr && fs::exists("cfg/init.ini"); }
};

// The three arguments of each slash type as chapter 6 gives them.
constexpr int kSlashArgs[5][2] = {{0, 0}, {1, 4}, {0, 0}, {0, 0}, {0, 9}};

// `ahead`: the first pictures are read and decoded before the frames, as the preload thread does for a
// slash the script asks for ahead.
void SlashEffect(benchmark::State& state, bool ahead) {
  Stage stage;
  if (!stage.Ready()) return state.SkipWithError("no game folder or device");
  const int type = static_cast<int>(state.range(0));
  double create = 0, slowest = 0, total = 0, threadCpu = 0;
  for (auto _ : state) {
    ZangekiDecoded decoded;
    if (ahead) {
      state.PauseTiming();
      decoded = DecodeZangekiFirstPictures(type, kSlashArgs[type][0], kSlashArgs[type][1]);
      state.ResumeTiming();
    }
    const double start = NowMs(), cpuStart = ThreadCpuMs();
    std::unique_ptr<ITalkCgImageTaskBase> layer =
        stage.manager->CreateZangeki(type, kSlashArgs[type][0], kSlashArgs[type][1], std::move(decoded));
    const double built = NowMs();
    if (!layer) return state.SkipWithError("the slash layer was not built");
    create += built - start;
    double work = built - start, longest = 0;
    auto* slash = static_cast<CTalkCgImageZangeki*>(layer.get());
    for (int frame = 1; frame < 600 && !slash->IsEnd(); ++frame) {
      // The game's frames come every 16.7 ms: the rest of a frame's time is waited out, as the game does.
      const double wait = start + benchwindow::kFrameBudgetMs * frame - NowMs();
      if (wait > 0) ::usleep(static_cast<useconds_t>(wait * 1000.0));
      const double begin = NowMs();
      layer->Update();
      stage.device->BeginScene();
      layer->Draw();
      stage.device->EndScene();
      const double took = NowMs() - begin;
      longest = std::max(longest, took);
      work += took;
    }
    total += work;
    threadCpu += ThreadCpuMs() - cpuStart;
    slowest = std::max(slowest, longest);
    state.PauseTiming();
    layer.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["create_ms"] = create / n;
  state.counters["slowest_ms"] = slowest;
  state.counters["total_ms"] = total / n;
  state.counters["thread_cpu_ms"] = threadCpu / n;
}
void BM_SlashEffect(benchmark::State& state) { SlashEffect(state, false); }
void BM_SlashEffectFirstPicturesAhead(benchmark::State& state) { SlashEffect(state, true); }
BENCHMARK(BM_SlashEffect)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_SlashEffectFirstPicturesAhead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The layers of the story's other effect kinds, with chapter 1 to 4's arguments.
std::unique_ptr<ITalkCgImageTaskBase> CreateStoryLayer(CTalkCgImageManager& manager, int kind) {
  switch (kind) {
    case CTalkCgImageManager::kMovie: return manager.CreateMovie("mov\\film.mpg");
    case CTalkCgImageManager::kNoise: return manager.CreateNoise(800, 600);
    case CTalkCgImageManager::kNoiseEx: return manager.CreateNoiseEx("ef\\noise_sepia.bmp", 800, 600);
    case CTalkCgImageManager::kRain: return manager.CreateRain(420, 68, 260);
    case CTalkCgImageManager::kRainEx: return manager.CreateRainEx(220, 0, 40, 560, 560);
    case CTalkCgImageManager::kSand: return manager.CreateSand(176, 0, 300);
    case CTalkCgImageManager::kAura: return manager.CreateAura("st\\st_aka_000.bmp", 1);
    case CTalkCgImageManager::kAnime2: return manager.CreateAnime2("ef\\beam.txt", 1000, true);
    default: return nullptr;
  }
}

void BM_CreateLayer(benchmark::State& state) {
  Stage stage;
  if (!stage.Ready()) return state.SkipWithError("no game folder or device");
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<ITalkCgImageTaskBase> layer = CreateStoryLayer(*stage.manager, kind);
    if (!layer) return state.SkipWithError("the layer was not built");
    state.PauseTiming();
    layer.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateLayer)
    ->ArgName("kind")
    ->Args({CTalkCgImageManager::kMovie})
    ->Args({CTalkCgImageManager::kNoise})
    ->Args({CTalkCgImageManager::kNoiseEx})
    ->Args({CTalkCgImageManager::kRain})
    ->Args({CTalkCgImageManager::kRainEx})
    ->Args({CTalkCgImageManager::kSand})
    ->Args({CTalkCgImageManager::kAura})
    ->Args({CTalkCgImageManager::kAnime2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

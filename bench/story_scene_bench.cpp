// The sample game's chapters on the software device at 800 x 600, read from the built game folder
// (build/gamedir) and played by a talk manager as the chapter sequencer plays them, with a click every fifth
// of a second and the sounds silent.
//   - BM_BusiestScene/<chapter>: the chapter is played once to find the message under which the most layers
//     stand (background, characters, effects, the message window over them), played again to that message,
//     and then that frame is measured: the talk manager's update, the clear and its draw. The figure that
//     matters is the frame's share of the 16.7 ms budget of 60 frames a second ("budget"); the goal is at most
//     0.25 on one core (run under `taskset -c 0`). "cpu_budget" is the processor time of all the program's
//     threads for the same frame, the steadier figure on a busy machine; "layers" the layers standing.
//   - BM_WholePlayThrough: all seven chapters one after another, every frame drawn; "frames" is how many,
//     "peak_mib" the program's peak resident memory afterwards (the talk manager's share of a play-through).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "adventure/config_data.h"
#include "adventure/talk_manager.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_selection_manager.h"
#include "adventure/talk_sound_manager.h"
#include "base/appframe/initializer_script.h"
#include "base/input/virtual_key.h"
#include "bench/bench_window.h"
#include "gamebase/texture_pool.h"
#include "sound/sound_ex.h"

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7575));
using benchwindow::kFrameBudgetMs;

// A sound that plays in silence; what is not looped ends after a second and a half of frames.
class SilentSound : public VuskGameSDK4th::Base::Sound::CSoundEx {
 public:
  explicit SilentSound(std::set<SilentSound*>* live) : CSoundEx(nullptr, nullptr), m_live(live) { live->insert(this); }
  ~SilentSound() override { m_live->erase(this); }
  bool Open(const char*) override { return !(m_playing = false); }
  void Close() override { m_playing = false; }
  bool Play(bool loop, double) override { return Start(loop ? 0 : 1); }
  bool PlayRepeat(int count, double) override { return Start(count); }
  bool FadeIn(int count, int, double) override { return Start(count); }
  bool Stop() override { return !(m_playing = false); }
  bool FadeOut(int) override { return !(m_playing = false); }
  bool FadeVolume(int, int) override { return true; }
  bool FadePan(int, int) override { return true; }
  bool SetVolumeLevel(int) override { return true; }
  bool SetPanLevel(int) override { return true; }
  bool IsPlay() override { return m_playing; }
  double GetCurrentPos() override { return 0.0; }
  void Tick() {
    if (m_playing && m_repeats > 0 && ++m_frames >= 90) m_playing = false;
  }

 private:
  bool Start(int repeats) {
    m_repeats = repeats;
    m_frames = 0;
    return m_playing = true;
  }
  std::set<SilentSound*>* m_live;
  bool m_playing = false;
  int m_repeats = 0, m_frames = 0;
};

// The game folder, the settings and one talk manager with its parts, as the game makes them.
struct Story {
  g3d::CD3DDevice* device = nullptr;
  VuskGameSDK4th::Base::AppFrame::CInitializerScript init;
  std::unique_ptr<CConfigData> config;
  VuskGameSDK4th::GameBase::CTexturePool pool;
  VuskGameSDK4th::Base::Input::CVirtualKey keys;
  std::set<SilentSound*> live;
  std::unique_ptr<CTalkManager> talk;

  Story() {
    device = benchwindow::OpenDevice(kWindow, "story_scene_bench_data");
    fs::current_path(SAMPLE_GAME_DIR);
    init.Load("cfg\\init.ini");
    config = std::make_unique<CConfigData>(init);
    config->Reset();
    const SoundFactory silent = [this] { return std::make_unique<SilentSound>(&live); };
    TalkManagerParts parts;
    parts.soundFactory = silent;
    parts.messages = std::make_unique<CTalkMessageManager>(config.get(), false, init, CTalkMessageManager::kButtonFile,
                                                           silent);
    parts.sounds = std::make_unique<CTalkSoundManager>(config.get(), silent);
    parts.choices = std::make_unique<CTalkSelectionManager>(config.get(), init);
    talk = std::make_unique<CTalkManager>(config.get(), &pool, &keys, nullptr, false, std::move(parts));
  }
  bool Ready() const { return device != nullptr && fs::exists("cfg/init.ini"); }

  // One frame of the talk screen; true on the frame a message's whole text first shows.
  bool Frame(int frame, bool draw, bool* wasShown) {
    const bool click = frame % 12 == 11;
    talk->HandleInput(click ? 400 : -9999, click ? 300 : -9999, click, false);
    talk->Update();
    for (SilentSound* sound : live) sound->Tick();
    if (draw) Draw();
    const bool shown = talk->GetMessages().IsTextVisible() && !talk->GetMessages().IsTextAppearing();
    const bool first = shown && !*wasShown;
    *wasShown = shown;
    return first;
  }
  void Draw() {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    talk->Draw();
    device->EndScene();
  }
  int Layers() const {
    int n = 0;
    for (const GraphicsData& layer : talk->GetLayers().GetData().m_Layers) n += layer.m_bUse ? 1 : 0;
    return n;
  }
  static std::string Chapter(int n) { return "scr\\00" + std::to_string(n) + ".txt"; }
};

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

constexpr int kMaxFrames = 60 * 240;

void BM_BusiestScene(benchmark::State& state) {
  Story story;
  if (!story.Ready()) {
    state.SkipWithError("no software device or no game folder (build the sample data first)");
    return;
  }
  const int chapter = static_cast<int>(state.range(0));
  // First pass: the message under which the most layers stand.
  story.talk->PlayScript(Story::Chapter(chapter));
  int message = 0, busiest = 0, most = -1;
  bool shown = false;
  for (int frame = 0; frame < kMaxFrames && !story.talk->IsScriptEnd(); ++frame) {
    if (!story.Frame(frame, false, &shown)) continue;
    ++message;
    if (story.Layers() > most) most = story.Layers(), busiest = message;
  }
  // Second pass, drawn as it goes, to that message; then the scene holds there while it is measured.
  story.talk->Reset();
  story.talk->PlayScript(Story::Chapter(chapter));
  message = 0;
  shown = false;
  for (int frame = 0; frame < kMaxFrames && message < busiest; ++frame)
    if (story.Frame(frame, true, &shown)) ++message;
  const double start = NowMs();
  const double startCpu = ProcessCpuMs();
  for (auto _ : state) {
    story.talk->HandleInput(-9999, -9999, false, false);
    story.talk->Update();
    story.Draw();
  }
  const double ms = NowMs() - start;
  const double cpu = ProcessCpuMs() - startCpu;
  state.counters["budget"] = ms / static_cast<double>(state.iterations()) / kFrameBudgetMs;
  state.counters["cpu_budget"] = cpu / static_cast<double>(state.iterations()) / kFrameBudgetMs;
  state.counters["layers"] = story.Layers();
  state.counters["message"] = busiest;
}
BENCHMARK(BM_BusiestScene)->DenseRange(1, 7)->Unit(benchmark::kMillisecond)->Iterations(240);

// The peak resident memory of the program so far, in MiB.
double PeakMib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

void BM_WholePlayThrough(benchmark::State& state) {
  Story story;
  if (!story.Ready()) {
    state.SkipWithError("no software device or no game folder (build the sample data first)");
    return;
  }
  int frames = 0;
  for (auto _ : state) {
    for (int chapter = 1; chapter <= 7; ++chapter) {
      story.talk->PlayScript(Story::Chapter(chapter));
      bool shown = false;
      for (int frame = 0; frame < kMaxFrames && !story.talk->IsScriptEnd(); ++frame, ++frames)
        story.Frame(frame, true, &shown);
    }
    story.talk->Reset();
  }
  state.counters["frames"] = frames;
  state.counters["peak_mib"] = PeakMib();
}
BENCHMARK(BM_WholePlayThrough)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

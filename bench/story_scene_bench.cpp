// The sample game's chapters on the software device at 800 x 600, read from the built game folder
// (build/gamedir) and played by a talk manager as the chapter sequencer plays them, with a click every fifth
// of a second and the sounds silent.
//   - BM_BusiestScene/<chapter>: the chapter is played once to find the message under which the most layers
//     stand (background, characters, effects, the message window over them), played again to that message,
//     and then that frame is measured: the talk manager's update, the clear and its draw. The figure that
//     matters is the frame's share of the 16.7 ms budget of 60 frames a second ("budget"); the goal is at most
//     0.25 on one core (run under `taskset -c 0`). "cpu_budget" is the processor time of all the program's
//     threads for the same frame, the steadier figure on a busy machine; "layers" the layers standing.
//   - BM_RestoreBusiestScene/<chapter>: the same busiest frame, then a device reset and restore there as the
//     game loop does it after a loss (the device's release, reset and restore of every resource, then the
//     talk manager's Restore), followed by the first frame after it. "restore_budget" is the restore's
//     share of the frame budget, "device_budget" the device's part of it alone (what a Present that finds
//     the device lost runs at once), "first_frame_budget" the following frame's (re-uploads land there),
//     "cpu_budget" the processor time of both together.
//   - BM_ChapterStart/<chapter>/<ahead>: the chapter before played to its end (not drawn), then the first
//     frame of the chapter as the game runs it: the script's start, two updates of the talk manager (in the
//     frame of the cut between two chapters the ending scene and the starting one both update it) and the
//     draw. With ahead 1 the chapter before names this one as the script that follows it, as the game does,
//     so that the look-ahead from its last wait prepares the opening. Chapter 1 has none before it: with
//     ahead 1 its opening is read ahead as the new-game scenes fade in, and the story's reset keeps it. Either
//     way the preload threads are given up to a second, the time of that last wait, to finish what is queued. "budget" is the frame's
//     share of 16.7 ms, "thread_cpu_budget" the game thread's processor time alone.
//   - BM_WholePlayThrough: all seven chapters one after another, every frame drawn; "frames" is how many,
//     "peak_mib" the program's peak resident memory afterwards (the talk manager's share of a play-through).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "adventure/talk_manager.h"
#include "base/appframe/initializer_script.h"
#include "bench/bench_measure.h"
#include "bench/bench_window.h"
#include "game/testing/story_talk.h"

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7575));
using benchwindow::kFrameBudgetMs;

// The game folder's story on the software device.
struct Story {
  g3d::CD3DDevice* device = nullptr;
  VuskGameSDK4th::Base::AppFrame::CInitializerScript init;
  std::unique_ptr<storytest::StoryTalk> story;
  CTalkManager* talk = nullptr;

  Story() {
    device = benchwindow::OpenDevice(kWindow, "story_scene_bench_data");
    fs::current_path(SAMPLE_GAME_DIR);
    init.Load("cfg\\init.ini");
    story = std::make_unique<storytest::StoryTalk>(init);
    talk = story->talk.get();
  }
  bool Ready() const { return device != nullptr && fs::exists("cfg/init.ini"); }

  // One frame of the talk screen, a click every fifth of a second; true on the frame a message's whole
  // text first shows.
  bool Frame(int frame, bool draw, bool* wasShown) {
    const bool shown = story->Step(frame % 12 == 11);
    if (draw) Draw();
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
  int Layers() const { return story->Layers(); }
  static std::string Chapter(int n) { return storytest::StoryTalk::ChapterScript(n); }
};

using benchmeasure::NowMs;
using benchmeasure::ProcessCpuMs;

constexpr int kMaxFrames = 60 * 240;

// Plays the chapter through once to find the message under which the most layers stand, then plays it
// again, drawn as it goes, up to that message, where the scene is held while it is measured. The message's
// number.
int ToBusiestMessage(Story& story, int chapter) {
  story.talk->PlayScript(Story::Chapter(chapter));
  int message = 0, busiest = 0, most = -1;
  bool shown = false;
  for (int frame = 0; frame < kMaxFrames && !story.talk->IsScriptEnd(); ++frame) {
    if (!story.Frame(frame, false, &shown)) continue;
    ++message;
    if (story.Layers() > most) most = story.Layers(), busiest = message;
  }
  story.talk->Reset();
  story.talk->PlayScript(Story::Chapter(chapter));
  message = 0;
  shown = false;
  for (int frame = 0; frame < kMaxFrames && message < busiest; ++frame)
    if (story.Frame(frame, true, &shown)) ++message;
  return busiest;
}

void BM_BusiestScene(benchmark::State& state) {
  Story story;
  if (!story.Ready()) {
    state.SkipWithError("no software device or no game folder (build the sample data first)");
    return;
  }
  const int busiest = ToBusiestMessage(story, static_cast<int>(state.range(0)));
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

void BM_RestoreBusiestScene(benchmark::State& state) {
  Story story;
  if (!story.Ready()) {
    state.SkipWithError("no software device or no game folder (build the sample data first)");
    return;
  }
  ToBusiestMessage(story, static_cast<int>(state.range(0)));
  double restoreMs = 0, deviceMs = 0, firstMs = 0, cpuMs = 0;
  for (auto _ : state) {
    const double start = NowMs();
    const double startCpu = ProcessCpuMs();
    if (!story.device->RestoreDevice()) {
      state.SkipWithError("the device did not restore");
      return;
    }
    deviceMs += NowMs() - start;
    story.talk->Restore();
    const double restored = NowMs();
    story.talk->HandleInput(-9999, -9999, false, false);
    story.talk->Update();
    story.Draw();
    const double end = NowMs();
    restoreMs += restored - start;
    firstMs += end - restored;
    cpuMs += ProcessCpuMs() - startCpu;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["restore_budget"] = restoreMs / n / kFrameBudgetMs;
  state.counters["device_budget"] = deviceMs / n / kFrameBudgetMs;
  state.counters["first_frame_budget"] = firstMs / n / kFrameBudgetMs;
  state.counters["cpu_budget"] = cpuMs / n / kFrameBudgetMs;
  state.counters["layers"] = story.Layers();
}
BENCHMARK(BM_RestoreBusiestScene)->DenseRange(1, 7)->Unit(benchmark::kMillisecond)->Iterations(60);

double ThreadCpuMs() {
  std::timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_ChapterStart(benchmark::State& state) {
  Story story;
  if (!story.Ready()) {
    state.SkipWithError("no software device or no game folder (build the sample data first)");
    return;
  }
  const int chapter = static_cast<int>(state.range(0));
  const bool ahead = state.range(1) != 0;
  double ms = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    story.talk->Reset();
    if (chapter == 1) {
      // The first chapter after the new-game scenes: the opening is read ahead as they fade in, then the
      // story's reset keeps it for the chapter.
      if (ahead) story.talk->ReadOpeningAhead(Story::Chapter(chapter));
      story.talk->Reset(Story::Chapter(chapter));
    } else {
      story.talk->PlayScript(Story::Chapter(chapter - 1));
      if (ahead) story.talk->SetFollowingScript(Story::Chapter(chapter));
      bool shown = false;
      for (int frame = 0; frame < kMaxFrames && !story.talk->IsScriptEnd(); ++frame)
        story.Frame(frame, false, &shown);
    }
    const double waitStart = NowMs();
    while (NowMs() - waitStart < 1000.0 &&
           (story.talk->GetLayers().GetPreloadedCount() < story.talk->GetLayers().GetPreloadCount() ||
            story.talk->GetSounds().GetPreloadedCount() < story.talk->GetSounds().GetPreloadCount())) {
      const std::timespec pause{0, 2000000};
      nanosleep(&pause, nullptr);
    }
    state.ResumeTiming();
    const double start = NowMs();
    const double startCpu = ThreadCpuMs();
    story.talk->PlayScript(Story::Chapter(chapter));
    story.talk->HandleInput(-9999, -9999, false, false);
    story.talk->Update();
    story.talk->Update();
    story.Draw();
    ms += NowMs() - start;
    cpu += ThreadCpuMs() - startCpu;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["budget"] = ms / n / kFrameBudgetMs;
  state.counters["thread_cpu_budget"] = cpu / n / kFrameBudgetMs;
}
BENCHMARK(BM_ChapterStart)->ArgsProduct({benchmark::CreateDenseRange(1, 7, 1), {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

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
  state.counters["peak_mib"] = benchmeasure::PeakMib();
}
BENCHMARK(BM_WholePlayThrough)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

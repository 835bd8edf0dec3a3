// The whole game, headless, as the README's program plays it from the built game folder (build/gamedir):
// the logo and the title cut short by clicks, a new game from the menu, the seven chapters read by a player
// who clicks every fifth frame, the staff roll, the title again, and the window closed (answered Yes).
// Frames are not paced (the key table's rate is raised to 1000 a second), so the run takes seconds.
//   - BM_WholeGamePlayThrough: "peak_mib" is the process's peak resident memory over the whole run (the
//     benchmark program itself included, a few MiB); "frames" the frames the game ran; "story_frames" those
//     in the story scene.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench/bench_measure.h"
#include "game/app.h"
#include "game/program.h"
#include "platform/testing/hooks.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

namespace fs = std::filesystem;

namespace {

// Scenes of the game's scene control.
constexpr int kLogo = 2, kTitle = 3, kMenu = 4, kStory = 14;
// The menu's new-game button (the centre of its cell).
constexpr int kStartX = 456, kStartY = 374;
// A run that has not come back to the title by then has gone wrong.
constexpr uint64_t kGiveUpFrame = 400000;

void Click(CApp& app, int x, int y) {
  platform::InjectMouseMove(app.GetHWnd(), x, y);
  platform::InjectMouseButton(app.GetHWnd(), 1, true, x, y);
  platform::InjectMouseButton(app.GetHWnd(), 1, false, x, y);
}

void BM_WholeGamePlayThrough(benchmark::State& state) {
  const fs::path game = SAMPLE_GAME_DIR;
  if (!fs::exists(game / "cfg" / "init.ini")) {
    state.SkipWithError("no game folder (build the sample data first)");
    return;
  }
  // A start folder with the sample's key table under a name of the benchmark's own (the first line of a key
  // wins), and a data home of its own.
  const fs::path root = fs::temp_directory_path() / ("game_playthrough_bench_" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "start" / "cfg");
  {
    std::ifstream original(game / "cfg" / "init.ini", std::ios::binary);
    std::stringstream text;
    text << original.rdbuf();
    std::ofstream(root / "start" / "cfg" / "init.ini", std::ios::binary)
        << "FPS\t1000\r\nAppName\tGamePlayThroughBench\r\nUserDataDirectory\tGamePlayThroughBench\r\n" << text.str();
  }
  const fs::path previous = fs::current_path();
  setenv("ENGINE_VIDEO", "none", 1);
  setenv("XDG_DATA_HOME", (root / "data").string().c_str(), 1);
  platform::SetMessageBoxHandlerForTesting([](HWND, const char*, const char*, UINT) { return IDYES; });

  bool started = false, inStory = false, closed = false;
  uint64_t frames = 0, storyFrames = 0;
  CApp::SetFrameHookForTesting([&](CApp& app) {
    const int scene = app.GetSceneControl()->GetSceneId();
    const bool busy = app.GetSceneControl()->IsBusy();
    frames = app.GetFrameCount();
    if (closed) return;
    if (frames >= kGiveUpFrame) {
      closed = true;
      PostMessageA(app.GetHWnd(), WM_CLOSE, 0, 0);
      return;
    }
    if ((scene == kLogo || scene == kTitle) && !busy && !inStory && frames % 50 == 0) Click(app, 400, 300);
    if (scene == kMenu && !busy && !started) {
      started = true;
      Click(app, kStartX, kStartY);
    }
    if (scene == kStory) {
      inStory = true;
      ++storyFrames;
      if (!busy && frames % 5 == 0) Click(app, 400, 300);
    }
    if (inStory && scene == kTitle) {
      closed = true;
      PostMessageA(app.GetHWnd(), WM_CLOSE, 0, 0);
    }
  });
  int code = -1;
  fs::current_path(root / "start");
  for (auto _ : state) code = RunGame(game.string().c_str());
  CApp::SetFrameHookForTesting({});
  platform::SetMessageBoxHandlerForTesting({});
  fs::current_path(previous);
  fs::remove_all(root);

  if (code != 0 || !inStory || frames >= kGiveUpFrame) {
    state.SkipWithError("the game did not play the story back to the title");
    return;
  }
  state.counters["peak_mib"] = benchmeasure::PeakMib();
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["story_frames"] = static_cast<double>(storyFrames);
}
BENCHMARK(BM_WholeGamePlayThrough)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

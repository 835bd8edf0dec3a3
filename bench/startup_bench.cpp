// Start-up: from the exec of the game to its first frame, headless (no window, no sound device), from the
// built game folder (build/gamedir).
//   - BM_ExecToFirstFrame: the time from just before the process is started to the moment its first frame
//     is drawn, start-up of the process (the loader binding the libraries), the program's own start (key
//     table, fonts, window, device) and the first scene's first frame; "loaded_objects" is how many shared
//     objects the started process holds at its first frame (the program itself and the loader included).
// The started process is this program again, run as the game with "--first-frame FD": it links what the
// game links, plays the game as vngame does (RunGame), and at its first frame writes to FD and ends at once.
#include <benchmark/benchmark.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <thread>  // also the clocks: the whole <chrono> holds a literal Shift-JIS sources cannot take

#include "game/app.h"
#include "game/program.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kChildSwitch = "--first-frame";

int CountLoadedObjects() {
  int count = 0;
  dl_iterate_phdr([](dl_phdr_info*, size_t, void* data) { return ++*static_cast<int*>(data), 0; }, &count);
  return count;
}

// The started process: the game until its first frame.
int RunUntilFirstFrame(int fd, const char* gameFolder) {
  CApp::SetFrameHookForTesting([fd](CApp&) {
    const int objects = CountLoadedObjects();
    [[maybe_unused]] const ssize_t written = write(fd, &objects, sizeof(objects));
    _exit(0);
  });
  RunGame(gameFolder);
  return 1;  // the game ended without drawing a frame
}

std::string g_self;

void BM_ExecToFirstFrame(benchmark::State& state) {
  const fs::path game = SAMPLE_GAME_DIR;
  if (!fs::exists(game / "cfg" / "init.ini")) {
    state.SkipWithError("no game folder (build the sample data first)");
    return;
  }
  // A start folder with the sample's key table under a name of the benchmark's own (the first line of a key
  // wins), and a data home of its own, so that no running game and no earlier run meets this one.
  const fs::path root = fs::temp_directory_path() / ("startup_bench_" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "start" / "cfg");
  {
    std::ifstream original(game / "cfg" / "init.ini", std::ios::binary);
    std::stringstream text;
    text << original.rdbuf();
    std::ofstream(root / "start" / "cfg" / "init.ini", std::ios::binary)
        << "AppName\tStartupBench\r\nUserDataDirectory\tStartupBench\r\n" << text.str();
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("ENGINE_VIDEO=", 0) == 0 || entry.rfind("ENGINE_AUDIO=", 0) == 0 ||
        entry.rfind("XDG_DATA_HOME=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("ENGINE_VIDEO=none");
  env.push_back("ENGINE_AUDIO=null");
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const fs::path previous = fs::current_path();
  fs::current_path(root / "start");

  int objects = 0;
  bool failed = false;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      failed = true;
      break;
    }
    std::string fdText = std::to_string(fds[1]);
    std::string folder = game.string();
    std::string self = g_self;
    char* argv[] = {self.data(), const_cast<char*>(kChildSwitch), fdText.data(), folder.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    int got = 0;
    const ssize_t read = spawned == 0 ? ::read(fds[0], &got, sizeof(got)) : -1;
    const Clock::time_point end = Clock::now();
    close(fds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (read != sizeof(got)) {
      failed = true;
      break;
    }
    objects = got;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  fs::current_path(previous);
  fs::remove_all(root);
  if (failed) {
    state.SkipWithError("the game did not draw its first frame");
    return;
  }
  state.counters["loaded_objects"] = objects;
}
BENCHMARK(BM_ExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kChildSwitch) == 0) return RunUntilFirstFrame(std::atoi(argv[2]), argv[3]);
  g_self = fs::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The pictures the game's scene changes load on the game thread, from the built game folder (build/gamedir),
// as the scenes load them (LoadGamePicture, format A8R8G8B8, managed pool), with the heap set up as the game
// sets it up (large blocks come from the system and go back when freed):
//   - BM_TitlePictures: the title scene's four pictures (loose files: an 800 x 600 background, the title
//     picture with its plane, the bottom line and the prompt);
//   - BM_MenuPicturesAfterTitle: the main menu's five pictures while the title scene still holds its own (the
//     fade from the title to the menu draws both), three of them the title's;
//   - BM_StaffrollPictures: the staff roll's two 800 x 600 pictures from the picture pack;
//     BM_StaffrollPicturesReadAhead the same when the story has read them ahead (only the textures are made).
// Each is one scene's Initialize minus its sounds; a scene change's frame holds it with the frame's drawing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/game_picture.h"
#include "game/picture_read_ahead.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/texture_multi.h"
#include "platform/present_target.h"
#include "platform/process_heap.h"

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

const GamePicturePlace kTitle[4] = {
    {"obj\\b_000_000.bmp", 0.0f, 0.0f, 800, 600},
    {"obj\\g_000_000.bmp", 40.0f, 0.0f, 720, 200},
    {"obj\\b_000_002.bmp", 64.0f, 576.0f, 672, 20},
    {"obj\\b_000_003.bmp", 40.0f, 456.0f, 720, 40},
};
const GamePicturePlace kMenu[5] = {
    {"obj\\b_000_000.bmp", 0.0f, 0.0f, 800, 600},
    {"obj\\g_000_000.bmp", 0.0f, 0.0f, 720, 200},
    {"obj\\b_000_002.bmp", 0.0f, 0.0f, 672, 20},
    {"obj\\b_000_004.bmp", 0.0f, 0.0f, 1600, 140},
    {"obj\\g_000_001.bmp", 0.0f, 0.0f, 160, 140},
};
const GamePicturePlace kStaffroll[2] = {
    {"obj\\g_000_002.bmp", 0.0f, 0.0f, 800, 600},
    {"obj\\g_000_003.bmp", 0.0f, 0.0f, 800, 600},
};

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x6162));

class ClientArea : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame&) override {}
  bool GetClientSize(int* width, int* height) override {
    *width = 800;
    *height = 600;
    return true;
  }
};

// The game folder made current and a headless device, once; false when the game is not built.
bool Prepare() {
  static ClientArea target;
  static bool ready = [] {
    const fs::path game = SAMPLE_GAME_DIR;
    if (!fs::exists(game / "cfg" / "init.ini")) return false;
    platform::KeepLargeBlocksOutOfTheHeap();
    const fs::path data = fs::temp_directory_path() / ("scene_init_bench_" + std::to_string(std::random_device{}()));
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    fs::current_path(game);
    g3d::AppWindowLink link;
    link.getHWnd = [] { return kWindow; };
    link.clientSize = [](HWND, int& w, int& h) {
      w = 800;
      h = 600;
      return true;
    };
    g3d::SetAppWindowLink(link);
    platform::RegisterPresentTarget(kWindow, &target);
    return g3d::CDirect3D8Manager::GetInstance().Initialize(kWindow);
  }();
  return ready;
}

// As LoadGamePictures, telling whether every picture was read (not stood in for).
bool LoadAll(g3d::CTextureMulti* pictures, const GamePicturePlace* places, int count) {
  bool all = true;
  for (int i = 0; i < count; ++i)
    all = LoadGamePicture(pictures[i], places[i].file, places[i].width, places[i].height) && all;
  return all;
}

template <int N>
void LoadScenePictures(benchmark::State& state, const GamePicturePlace (&places)[N]) {
  if (!Prepare()) {
    state.SkipWithError("no game folder or no device (build the sample data first)");
    return;
  }
  for (auto _ : state) {
    auto pictures = std::make_unique<g3d::CTextureMulti[]>(N);
    const bool loaded = LoadAll(pictures.get(), places, N);
    // The scene's pictures go with the scene, in another frame.
    state.PauseTiming();
    pictures.reset();
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("a picture did not load");
      break;
    }
  }
}

void BM_TitlePictures(benchmark::State& state) { LoadScenePictures(state, kTitle); }
BENCHMARK(BM_TitlePictures)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StaffrollPictures(benchmark::State& state) { LoadScenePictures(state, kStaffroll); }
BENCHMARK(BM_StaffrollPictures)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The staff roll as the story reaches it: its pictures read and decoded while the last chapter played, only
// made into textures in the frame.
void BM_StaffrollPicturesReadAhead(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("no game folder or no device (build the sample data first)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    CPictureReadAhead ahead;
    std::vector<std::string> files;
    for (const GamePicturePlace& place : kStaffroll) files.emplace_back(place.file);
    ahead.Start(files);
    std::unique_ptr<VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile> decoded[2];
    for (int i = 0; i < 2; ++i) decoded[i] = ahead.Take(kStaffroll[i].file);  // waits until both are read
    auto pictures = std::make_unique<g3d::CTextureMulti[]>(2);
    state.ResumeTiming();
    bool loaded = true;
    for (int i = 0; i < 2; ++i) {
      const auto picture = std::move(decoded[i]);
      loaded = LoadGamePicture(pictures[i], kStaffroll[i].file, 800, 600, picture.get()) && picture && loaded;
    }
    state.PauseTiming();
    pictures.reset();
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("a picture was not read ahead");
      break;
    }
  }
}
BENCHMARK(BM_StaffrollPicturesReadAhead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MenuPicturesAfterTitle(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("no game folder or no device (build the sample data first)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto title = std::make_unique<g3d::CTextureMulti[]>(4);
    LoadGamePictures(title.get(), kTitle, 4);
    auto menu = std::make_unique<g3d::CTextureMulti[]>(5);
    state.ResumeTiming();
    const bool loaded = LoadAll(menu.get(), kMenu, 5);
    state.PauseTiming();
    title.reset();
    menu.reset();
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("a picture did not load");
      break;
    }
  }
}
BENCHMARK(BM_MenuPicturesAfterTitle)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

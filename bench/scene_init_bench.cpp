// The pictures the game's scene changes load on the game thread, from the built game folder (build/gamedir),
// as the scenes load them (LoadGamePicture, format A8R8G8B8, managed pool), with the heap set up as the game
// sets it up (large blocks come from the system and go back when freed):
//   - BM_TitlePictures: the title scene's four pictures (loose files: an 800 x 600 background, the title
//     picture with its plane, the bottom line and the prompt);
//   - BM_MenuPicturesAfterTitle: the main menu's five pictures while the title scene still holds its own (the
//     fade from the title to the menu draws both), three of them the title's; BM_MenuPicturesReadAhead the
//     same when the title has read the other two ahead;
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

#include "bench/bench_window.h"
#include "game/game_picture.h"
#include "adventure/picture_read_ahead.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/texture_multi.h"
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

// The game folder made current and a headless device, once; false when the game is not built.
bool Prepare() {
  static bool ready = [] {
    const fs::path game = SAMPLE_GAME_DIR;
    if (!fs::exists(game / "cfg" / "init.ini")) return false;
    platform::KeepLargeBlocksOutOfTheHeap();
    fs::current_path(game);
    return benchwindow::OpenDevice(kWindow, "scene_init_bench") != nullptr;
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

using Decoded = std::vector<std::unique_ptr<VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile>>;

// Reads the pictures of `places` from `first` on ahead on a reader, as the story or the title does, and waits
// until every one is decoded.
template <int N>
Decoded ReadAhead(const GamePicturePlace (&places)[N], int first) {
  VuskGameSDK4th::GameLibrary::CPictureReadAhead ahead;
  std::vector<std::string> files;
  for (int i = first; i < N; ++i) files.emplace_back(places[i].file);
  ahead.Start(files);
  Decoded decoded;
  for (const std::string& file : files) decoded.push_back(ahead.Take(file.c_str()));
  return decoded;
}

// Makes the textures of places[first..N) from the pictures read ahead (`decoded`, in that order); false when one
// was not read ahead or did not load.
template <int N>
bool LoadReadAhead(g3d::CTextureMulti* pictures, const GamePicturePlace (&places)[N], int first, Decoded& decoded) {
  bool loaded = true;
  for (int i = first; i < N; ++i) {
    const auto picture = std::move(decoded[static_cast<size_t>(i - first)]);
    const GamePicturePlace& place = places[i];
    loaded = LoadGamePicture(pictures[i], place.file, place.width, place.height, picture.get()) && picture && loaded;
  }
  return loaded;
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
    auto decoded = ReadAhead(kStaffroll, 0);
    auto pictures = std::make_unique<g3d::CTextureMulti[]>(2);
    state.ResumeTiming();
    const bool loaded = LoadReadAhead(pictures.get(), kStaffroll, 0, decoded);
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

// The menu as the game reaches it: the two pictures the title does not show read ahead while the title
// played, so that only their textures are made in the frame.
void BM_MenuPicturesReadAhead(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError("no game folder or no device (build the sample data first)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto title = std::make_unique<g3d::CTextureMulti[]>(4);
    LoadGamePictures(title.get(), kTitle, 4);
    auto decoded = ReadAhead(kMenu, 3);
    auto menu = std::make_unique<g3d::CTextureMulti[]>(5);
    state.ResumeTiming();
    const bool loaded = LoadAll(menu.get(), kMenu, 3) && LoadReadAhead(menu.get(), kMenu, 3, decoded);
    state.PauseTiming();
    title.reset();
    menu.reset();
    state.ResumeTiming();
    if (!loaded) {
      state.SkipWithError("a picture was not read ahead");
      break;
    }
  }
}
BENCHMARK(BM_MenuPicturesReadAhead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

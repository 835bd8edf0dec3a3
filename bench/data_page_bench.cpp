// The save and load scene's page build: every slot of the page reads its save file in full (unpacked, every
// store and the talk state) and its thumbnail. A page of 12 used slots (4 x 3) is built again as a save or a
// page change does it; real time, best of the runs (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "adventure/game_data.h"
#include "bench/bench_measure.h"
#include "bench/bench_picture.h"
#include "bench/bench_window.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/game_frame.h"

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace sf = VuskGameSDK4th::GameFrameWithScript;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x6470));

using benchmeasure::NowMs;

// The bench's working folder: a layout of 4 x 3 slots, the frame pictures, and 12 used slots with full
// stores and a thumbnail each.
void Prepare(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "cfg");
  benchpicture::WriteGradientBmp(dir / "f.bmp");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary) << "SaveSmallImageSizeW 160\nSaveSmallImageSizeH 120\n";
  std::ofstream(dir / "cfg" / "DataScene.ini", std::ios::binary)
      << "#frame\n4,3\nf.bmp\nf.bmp\n1,1\n0,0\n0,0\n0,0\n0,0\n0,0\n1,1\n0,0\n0,0\n0,0\n0,0\n0,0\n"
         "10,10\n190,150\n10,10\n190,150\n20,20\n190,150\n##\n";
  for (int slot = 0; slot < 12; ++slot) {
    VuskGameSDK4th::GameLibrary::CGameData data;
    for (int i = 0; i < 10000; ++i) data.SetLocalSenarioData(i, i * slot);
    for (int i = 0; i < 1000; ++i) data.SetLocalSenarioString(i, "scenario string " + std::to_string(i));
    data.PushSceneRecord({1, "", ""});
    data.SaveFile(sf::CExecuteDataScene::SlotFile(slot, "sav").c_str());
    std::string bmp = sf::CExecuteDataScene::SlotFile(slot, "bmp");
    std::replace(bmp.begin(), bmp.end(), '\\', '/');
    benchpicture::WriteGradientBmp(bmp);
  }
}

void DataPageBuild(benchmark::State& state) {
  static benchwindow::ClientArea target;
  const auto dir = std::filesystem::temp_directory_path() / "data_page_bench";
  benchwindow::LinkWindow(kWindow, dir / "user", &target);
  Prepare(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    g3d::CDirect3DDrawFrame drawFrame;
    sf::CGameFrameWithScript frame;
    frame.SetDrawFrame(&drawFrame);
    frame.CallInnerScene(sf::kInnerLoad, 0, 0);
    frame.Update();
    auto* scene = dynamic_cast<sf::CExecuteDataScene*>(frame.GetSceneControl().GetInner()->GetTask(sf::kInnerLoad));
    if (scene == nullptr || scene->GetSlotsPerPage() != 12 || !scene->GetThumbnail(11)->IsLoaded()) {
      state.SkipWithError("the page did not build");
    } else {
      double best = 1e30;
      for (auto _ : state) {
        const double start = NowMs();
        scene->BuildSlotPage(0);
        best = std::min(best, NowMs() - start);
      }
      state.counters["best_ms"] = best;
    }
  }
  std::filesystem::current_path(previous);
}

BENCHMARK(DataPageBuild)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

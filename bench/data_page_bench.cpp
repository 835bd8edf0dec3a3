// The save and load scene's page build: every slot of the page reads its save file in full (unpacked, every
// store and the talk state) and its thumbnail. Two pages, each built again as a save or a page change does
// it (real time, best of the runs, one core):
//   12: 4 x 3 used slots of small saves (a tenth of the stores used) with 32 x 32 thumbnails;
//   48: 8 x 6 used slots of full saves (every store, 20 layers, a full backlog, every sound channel) with
//       thumbnails of the size the game saves (160 x 120). Goal: under 100 ms.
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
using VuskGameSDK4th::GameLibrary::CGameData;

namespace {

HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x6470));

using benchmeasure::NowMs;

// A late save: every store filled, a screen of layers, a full backlog and every sound channel in use.
void FillFull(CGameData& data, int slot) {
  for (int i = 0; i < CGameData::kSenarioStrings; ++i) data.SetLocalSenarioString(i, "senario " + std::to_string(i));
  for (int i = 0; i < CGameData::kSystemStrings; ++i) data.SetLocalSystemString(i, "system " + std::to_string(i));
  for (int i = 0; i < CGameData::kSenarioData; ++i) data.SetLocalSenarioData(i, i * slot);
  for (int i = 0; i < CGameData::kSystemData; ++i) data.SetLocalSystemData(i, i * 13);
  VuskGameSDK4th::GameLibrary::TalkManagerData& talk = data.GetTalkManagerData();
  for (int n = 0; n < 20; ++n) {
    VuskGameSDK4th::GameLibrary::GraphicsData layer;
    layer.m_bUse = true;
    layer.m_Id = n * 100;
    layer.m_FileName = "cg\\layer" + std::to_string(n) + ".bmp";
    talk.m_CgImage.m_Layers.push_back(layer);
  }
  for (int n = 0; n < 60; ++n) {
    VuskGameSDK4th::GameLibrary::MSG_INFO message;
    message.m_Name = "speaker";
    message.m_Text = "A line of the backlog " + std::to_string(n);
    message.m_Voice = "voice\\v" + std::to_string(n) + ".ogg";
    talk.m_Message.m_Log.push_back(message);
  }
  for (auto& group : talk.m_Sound.m_Sound)
    for (auto& channel : group) channel.m_FileName = "bgm\\track.ogg";
}

// The bench's working folder: the layout, the frame pictures, and every slot used, with a thumbnail.
void Prepare(const std::filesystem::path& dir, int columns, int rows, bool full) {
  std::filesystem::create_directories(dir / "cfg");
  benchpicture::WriteGradientBmp(dir / "f.bmp");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary) << "SaveSmallImageSizeW 160\nSaveSmallImageSizeH 120\n";
  std::ofstream(dir / "cfg" / "DataScene.ini", std::ios::binary)
      << "#frame\n"
      << columns << "," << rows
      << "\nf.bmp\nf.bmp\n1,1\n0,0\n0,0\n0,0\n0,0\n0,0\n1,1\n0,0\n0,0\n0,0\n0,0\n0,0\n"
         "10,10\n190,150\n10,10\n190,150\n20,20\n190,150\n##\n";
  for (int slot = 0; slot < columns * rows; ++slot) {
    CGameData data;
    if (full) {
      FillFull(data, slot);
    } else {
      for (int i = 0; i < 10000; ++i) data.SetLocalSenarioData(i, i * slot);
      for (int i = 0; i < 1000; ++i) data.SetLocalSenarioString(i, "scenario string " + std::to_string(i));
    }
    data.PushSceneRecord({1, "", ""});
    data.SaveFile(sf::CExecuteDataScene::SlotFile(slot, "sav").c_str());
    std::string bmp = sf::CExecuteDataScene::SlotFile(slot, "bmp");
    std::replace(bmp.begin(), bmp.end(), '\\', '/');
    if (full)
      benchpicture::WriteGradientBmp(bmp, 160, 120);
    else
      benchpicture::WriteGradientBmp(bmp);
  }
}

void DataPageBuild(benchmark::State& state) {
  const int slots = static_cast<int>(state.range(0));
  const bool full = slots == 48;
  const int columns = full ? 8 : 4, rows = slots / columns;
  const auto root = std::filesystem::temp_directory_path() / "data_page_bench";
  static benchwindow::ClientArea target;
  // The user folder (and with it the save files) is the program's: linked once, filled by each page again.
  static const bool linked = (benchwindow::LinkWindow(kWindow, root / "user", &target), true);
  (void)linked;
  const auto dir = root / std::to_string(slots);
  Prepare(dir, columns, rows, full);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    g3d::CDirect3DDrawFrame drawFrame;
    sf::CGameFrameWithScript frame;
    frame.SetDrawFrame(&drawFrame);
    frame.CallInnerScene(sf::kInnerLoad, 0, 0);
    frame.Update();
    auto* scene = dynamic_cast<sf::CExecuteDataScene*>(frame.GetSceneControl().GetInner()->GetTask(sf::kInnerLoad));
    if (scene == nullptr || scene->GetSlotsPerPage() != slots || !scene->GetThumbnail(slots - 1)->IsLoaded()) {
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

BENCHMARK(DataPageBuild)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

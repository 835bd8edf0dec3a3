// Picture layers rebuilt from a forged saved talk state, as loading a game rebuilds them: every kind of layer
// (pictures, colours, noise, scrolls, sand, rain, auras, movies, text, particles) with the file names,
// parameters, motions, waves and animation keys the save holds, then played and drawn for a few frames and
// drawn small as the save thumbnail is. The input is the saved record's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "adventure/config_data.h"
#include "adventure/record_archive.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_manager_data.h"
#include "base/appframe/initializer_script.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_picture.h"
#include "gamebase/texture_pool.h"

using namespace VuskGameSDK4th;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

// A save holds any number of layers and each builds the same way; a few of them are as many as an input needs
// to reach what layers do to each other (the same id twice, one in another's place, the shake and the blur
// over them), and more only multiply the cost of one input.
constexpr size_t kMostLayers = 4;
// A weather layer plays a thousand frames of its drops as it is built: at the 8192 drops a save may ask for,
// one input took a second (three quarters of a ten-minute run went to such inputs). Counts above this are
// fuzzed as this many; the cut at the largest count is a plain std::min the unit tests cover.
constexpr int kMostDrops = 16;

}  // namespace

// fontconfig loses a block while parsing its own configuration files, once a process (as tools/lsan.supp
// says for the tests); the leak check at exit would take it for a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  {
    const fuzzfile::InGameFolder folder("talk_layers_restore_fuzz");
    fuzzfile::WritePicture("pic.bmp", 48, 36);
    // The pictures layers take by fixed names (the rain streak, the sand grains, the noise, an aura's outline
    // and the save thumbnail's small copy), small, so that those layers build and draw whole.
    std::filesystem::create_directories("sys");
    std::filesystem::create_directories("parts");
    std::filesystem::create_directories("obj/small");
    fuzzfile::WritePicture("sys\\rain.bmp", 64, 8);
    for (const char* grain : {"parts\\0_000_000.bmp", "parts\\0_000_001.bmp", "parts\\0_000_002.bmp"})
      fuzzfile::WritePicture(grain, 6, 6);
    fuzzfile::WritePicture("sys\\noise2_small.bmp", 32, 32);
    fuzzfile::WritePicture("pic_ol.bmp", 48, 36);
    fuzzfile::WritePicture("obj\\small\\pic.bmp", 12, 9);
  }
  fuzzdevice::Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InGameFolder folder("talk_layers_restore_fuzz");
  static CConfigData* config = [] {
    auto* c = new CConfigData(Base::AppFrame::CInitializerScript());
    c->Reset();
    return c;
  }();
  static GameBase::CTexturePool* pool = new GameBase::CTexturePool;

  CRecordArchive archive(true);
  archive.SerializeBytes(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
  archive.SetStoring(false);
  TalkCgImageManagerData saved;
  saved.Serialize(archive);
  // A damaged save is refused as a whole before anything is rebuilt from it.
  if (archive.IsDamaged()) return 0;
  if (saved.m_Layers.size() > kMostLayers) saved.m_Layers.resize(kMostLayers);
  for (GraphicsData& layer : saved.m_Layers)
    for (int* count : {&layer.m_SandParam[2], &layer.m_RainParam[2], &layer.m_RainExParam[2]})
      *count = std::min(*count, kMostDrops);

  CTalkCgImageManager manager(config, pool, CTalkCgImageManager::PreloadThread::kOff);
  manager.RestoreLayers(saved);
  // Stepped six frames, drawn at the first and the last (the drawing is the rasterizer's work, the same for
  // any input).
  for (int frame = 0; frame < 6; ++frame) {
    manager.Update();
    if (frame == 0 || frame == 5) fuzzdevice::Frame([&] { manager.Draw(); });
  }
  fuzzdevice::Frame([&] { manager.DrawSmallAll(); });
  return 0;
}

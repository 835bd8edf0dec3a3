// Picture layers rebuilt from a forged saved talk state, as loading a game rebuilds them: every kind of layer
// (pictures, colours, noise, scrolls, sand, rain, auras, movies, text, particles) with the file names,
// parameters, motions, waves and animation keys the save holds, then played and drawn for a few frames and
// drawn small as the save thumbnail is. The input is the saved record's bytes.
#include <cstddef>
#include <cstdint>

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

// fontconfig loses a block while parsing its own configuration files, once a process (as tools/lsan.supp
// says for the tests); the leak check at exit would take it for a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  {
    const fuzzfile::InGameFolder folder("talk_layers_restore_fuzz");
    fuzzfile::WritePicture("pic.bmp", 48, 36);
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

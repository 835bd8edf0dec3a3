// Cell-animation layers from forged "#anime_text" files (pictures cut into grids, frames naming cells,
// offsets, alphas and durations), played at a forged speed while forged animation keys (the key text scripts
// and saves give a layer) move, scale, turn and fade the layer. The input holds, separated by NUL bytes: the
// definition file, the key text, and the speed in thousandths of a time unit a frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_anime2.h"
#include "base/appframe/initializer_script.h"
#include "base/auxiliary/string_functions.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_picture.h"

using namespace VuskGameSDK4th;
using namespace VuskGameSDK4th::GameLibrary;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  {
    const fuzzfile::InGameFolder folder("anime_layer_fuzz");
    fuzzfile::WritePicture("pic.bmp", 48, 36);
  }
  fuzzdevice::Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InGameFolder folder("anime_layer_fuzz");
  static CConfigData* config = [] {
    auto* c = new CConfigData(Base::AppFrame::CInitializerScript());
    c->Reset();
    return c;
  }();
  const std::vector<std::string> parts = fuzzfile::Split(data, size, 3);
  AnimeTextDefinition definition;
  ParseAnimeText(parts[0].data(), static_cast<uint32_t>(parts[0].size()), definition);
  if (!fuzzfile::WriteText("anime.txt", parts[0])) return 0;

  const int speed = parts[2].empty() ? 1000 : Base::Auxiliary::StringToInt(parts[2]);
  const bool loop = (size & 1) != 0;
  CTalkCgImageAnime2 layer;
  layer.SetConfig(config);
  if (!layer.Load("anime.txt", speed, loop)) return 0;
  layer.ParseAnimationText(parts[1]);
  layer.StartAnimation((size & 2) != 0);
  for (int frame = 0; frame < 40 && layer.IsLoaded(); ++frame) {
    layer.Update();
    fuzzdevice::Frame([&] { layer.Draw(); });
  }
  layer.StopAnimation();
  fuzzdevice::Frame([&] { layer.Draw(); });
  return 0;
}

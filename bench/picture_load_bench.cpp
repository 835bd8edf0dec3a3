// Loading a 1024 x 768 24-bit BMP with its ".alp" plane into an A8R8G8B8 texture (read through CFile,
// converted upright into a system-memory surface with the plane as alpha, copied into the managed texture by
// the device), against in-process decoders doing the same work in the same process on one thread (the table
// pins the program to one core):
//   - SDL2: its BMP loader, its surface converter to ARGB8888, the plane put into the alpha bytes, and a
//     texture of SDL's software renderer made from the result. The engine's load is meant to take at most
//     half of its time.
//   - stb_image (when its package is installed): the BMP decoded to RGBA, the ".alp" plane read, both put
//     together into a texture-sized A8R8G8B8 block.
// The conversion alone into plain memory is shown for reference.
//
// A story background as the game loads it on its own thread: an 800 x 600 24-bit BMP with its ".alp" plane,
// both deflated inside a directory pack, read through CFile into a tiled texture. It is meant to take well
// under half of a 60 Hz frame, so that a frame that loads one still fits with the rest of its work.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#ifdef BENCH_HAVE_STB
#include <stb_image.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

#include "graphics/graphics2d/convert_pixels.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/texture_multi.h"
#include "base/file/file_impl.h"
#include "tools/pack_writer.h"
#include "platform/present_target.h"
#include "platform/process_heap.h"

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::Base::Graphics::Graphics2D;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLayerWidth = 800;
constexpr int kLayerHeight = 600;

struct Fixture {
  fs::path dir;
  std::string bmp;
  std::string layerInPack;  // engine path of the packed background

  Fixture() {
    // The heap as the game sets it up: large blocks come from the system and go back when freed.
    platform::KeepLargeBlocksOutOfTheHeap();
    dir = fs::temp_directory_path() / ("picture_load_bench_" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    enginetest::BmpPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.bitCount = 24;
    std::mt19937 random(1);
    picture.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (auto& p : picture.pixels) p = random() & 0xFFFFFF;
    std::ofstream(dir / "x.bmp", std::ios::binary) << enginetest::BuildBmp(picture);
    std::string plane(static_cast<size_t>(kWidth) * kHeight, '\0');
    for (auto& a : plane) a = static_cast<char>(random());
    std::ofstream(dir / "x.alp", std::ios::binary) << plane;
    bmp = (dir / "x.bmp").string();

    // Drawn as the sample game draws its places (sky and ground shaded, flat shapes on them), which
    // deflate shrinks as much as it does those; the plane fades in from the left edge.
    enginetest::BmpPicture layer;
    layer.width = kLayerWidth;
    layer.height = kLayerHeight;
    layer.bitCount = 24;
    layer.pixels.resize(static_cast<size_t>(kLayerWidth) * kLayerHeight);
    std::vector<uint8_t> layerPlane(static_cast<size_t>(kLayerWidth) * kLayerHeight);
    const int horizon = kLayerHeight * 3 / 5;
    for (int y = 0; y < kLayerHeight; ++y) {
      for (int x = 0; x < kLayerWidth; ++x) {
        uint32_t rgb = y < horizon ? (60 + y * 120 / horizon) << 16 | (90 + y * 100 / horizon) << 8 | 200
                                   : (90 - (y - horizon) * 40 / (kLayerHeight - horizon)) << 16 | 150 << 8 | 70;
        if (x % 200 > 120 && y > horizon - 150 + (x % 200) / 4 && y < horizon + 40) rgb = 0x706860 + (x / 200) * 0x101010;
        layer.pixels[static_cast<size_t>(y) * kLayerWidth + x] = rgb;
        layerPlane[static_cast<size_t>(y) * kLayerWidth + x] = static_cast<uint8_t>(std::min(255, x * 2));
      }
    }
    const std::string layerBmp = enginetest::BuildBmp(layer);
    std::string error;
    if (!packwriter::WriteDirectoryPack({{"bg01.bmp", std::vector<uint8_t>(layerBmp.begin(), layerBmp.end())},
                                         {"bg01.alp", layerPlane}},
                                        (dir / "layers.pak").string(), &error))
      std::fprintf(stderr, "pack: %s\n", error.c_str());
    VuskGameSDK4th::Base::File::SetDataRoot(dir.string());
    layerInPack = (dir / "layers" / "bg01.bmp").string();
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Fixture& GetFixture() {
  static Fixture fixture;
  return fixture;
}

// The heap as a program using a decoder library has it after its first pictures: glibc's adaptive threshold
// has risen past their size, so their blocks are reused from the heap. (The engine's own setting sends them
// to the system each time, and would charge the peers for a choice that is the engine's.)
struct PeerHeap {
  PeerHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
  ~PeerHeap() { platform::KeepLargeBlocksOutOfTheHeap(); }
};

// A headless window with its device, as the game has one.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(0x6161));

class ClientArea : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame&) override {}
  bool GetClientSize(int* width, int* height) override {
    *width = 800;
    *height = 600;
    return true;
  }
};

bool MakeDevice() {
  static ClientArea target;
  static bool made = [] {
    setenv("XDG_DATA_HOME", (GetFixture().dir / "data").c_str(), 1);
    fs::create_directories(GetFixture().dir / "data");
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
  return made;
}

void BM_EngineLoadToA8R8G8B8Texture(benchmark::State& state) {
  Fixture& f = GetFixture();
  if (!MakeDevice()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    g3d::CD3DTexture texture;
    if (!texture.Load(f.bmp.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
      state.SkipWithError("the picture did not load");
      break;
    }
    benchmark::DoNotOptimize(texture.GetD3DTexture());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_EngineLoadToA8R8G8B8Texture)->Unit(benchmark::kMillisecond);

void BM_PictureLayerFromPackToTexture(benchmark::State& state) {
  Fixture& f = GetFixture();
  if (!MakeDevice()) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    g3d::CTextureMulti texture;
    if (!texture.Load(f.layerInPack.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
      state.SkipWithError("the picture did not load");
      break;
    }
    benchmark::DoNotOptimize(texture.GetTile(0, 0));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PictureLayerFromPackToTexture)->Unit(benchmark::kMillisecond);

void BM_EngineConvertToA8R8G8B8Memory(benchmark::State& state) {
  Fixture& f = GetFixture();
  std::vector<uint8_t> texture(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    CImageFile picture;
    if (!picture.Open(f.bmp.c_str()) || picture.GetAlphaBits() == nullptr) {
      state.SkipWithError("the picture did not load");
      break;
    }
    BlitInfo info;
    info.dstBits = texture.data();
    info.srcBits = picture.GetBits();
    info.dstFormat = kFormatA8R8G8B8;
    info.srcFormat = PictureFormatOfBitCount(picture.GetBitCount());
    info.srcAlphaBits = picture.GetAlphaBits();
    info.srcAlphaPitch = picture.GetAlphaPitch();
    info.srcWidth = kWidth;
    info.srcHeight = kHeight;
    info.dstPitch = kWidth * 4;
    info.srcPitch = picture.GetPitch();
    ConvertPixelsAlphaBits(info);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_EngineConvertToA8R8G8B8Memory)->Unit(benchmark::kMillisecond);

// The peer: SDL2's loader and converter, the plane put in as alpha, and a texture of SDL's software
// renderer made from the result (the renderer draws into a surface of the window's size).
void BM_SdlLoadToArgbTexture(benchmark::State& state) {
  Fixture& f = GetFixture();
  PeerHeap heap;
  const std::string plane = (f.dir / "x.alp").string();
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
  if (renderer == nullptr) {
    state.SkipWithError("no SDL software renderer");
    if (target != nullptr) SDL_FreeSurface(target);
    return;
  }
  std::vector<uint8_t> alpha(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    SDL_Surface* loaded = SDL_LoadBMP(f.bmp.c_str());
    SDL_RWops* file = SDL_RWFromFile(plane.c_str(), "rb");
    const bool planeRead = file != nullptr && SDL_RWread(file, alpha.data(), 1, alpha.size()) == alpha.size();
    if (file != nullptr) SDL_RWclose(file);
    SDL_Surface* argb = loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (loaded != nullptr) SDL_FreeSurface(loaded);
    if (argb == nullptr || !planeRead) {
      state.SkipWithError("SDL did not load the picture");
      if (argb != nullptr) SDL_FreeSurface(argb);
      break;
    }
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = static_cast<uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch;
      const uint8_t* a = alpha.data() + static_cast<size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) row[x * 4 + 3] = a[x];
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, argb);
    SDL_FreeSurface(argb);
    if (texture == nullptr) {
      state.SkipWithError("SDL made no texture");
      break;
    }
    benchmark::DoNotOptimize(texture);
    SDL_DestroyTexture(texture);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_SdlLoadToArgbTexture)->Unit(benchmark::kMillisecond);

#ifdef BENCH_HAVE_STB
// The peer: stb_image's decoder, the plane read with stdio, and the two put together into the texture.
void BM_StbLoadToArgbTexture(benchmark::State& state) {
  Fixture& f = GetFixture();
  PeerHeap heap;
  const std::string plane = (f.dir / "x.alp").string();
  std::vector<uint8_t> alpha(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint32_t> texture(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load(f.bmp.c_str(), &width, &height, &channels, 4);
    std::FILE* file = std::fopen(plane.c_str(), "rb");
    const bool planeRead = file != nullptr && std::fread(alpha.data(), 1, alpha.size(), file) == alpha.size();
    if (file != nullptr) std::fclose(file);
    if (rgba == nullptr || width != kWidth || height != kHeight || !planeRead) {
      state.SkipWithError("stb_image did not load the picture");
      stbi_image_free(rgba);
      break;
    }
    for (size_t i = 0; i < texture.size(); ++i) {
      const stbi_uc* p = rgba + i * 4;
      texture[i] = static_cast<uint32_t>(alpha[i]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                   static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    benchmark::DoNotOptimize(texture.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_StbLoadToArgbTexture)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

// The effect layers on the software device: the cell animation of an "#anime_text" file, the noise
// overlays, the scrolling pictures, sand and rain. Numbers come from seeded generators; each layer's
// frame is also written as a picture into the build folder (screenshots/) for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "adventure/talk_cg_image_anime2.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_noise.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_cg_image_sand.h"
#include "adventure/talk_cg_image_scroll.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "adventure/testing/effect_layer_fixture.h"
#include "base/file/script_reader.h"
#include "base/testing/log_capture.h"
#include "gamebase/texture_filter.h"
#include "platform/testing/hooks.h"
#include "platform/testing/wait_for.h"
#include "platform/win_thread.h"
#include "graphics/graphics3d/texture_multi.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kW = 800;

class EffectLayersTest : public adventuretest::EffectLayerTest {
 protected:
  void SetUp() override {
    EffectLayerTest::SetUp();
    // The engine's fixed pictures ("sys\\...", "parts\\...") are named relative to the data folder.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    EffectLayerTest::TearDown();
  }
  // A picture as the engine loads it: "<name>.bmp" with a uniform alpha plane beside it when alpha >= 0.
  void Bitmap(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& rgb, int alpha = -1) {
    Picture(name + ".bmp", w, h, rgb);
    if (alpha >= 0) dir.Write(name + ".alp", std::string(static_cast<size_t>(w * h), static_cast<char>(alpha)));
  }
  void Flat(const std::string& name, int w, int h, uint32_t rgb, int alpha = -1) {
    Bitmap(name, w, h, [rgb](int, int) { return rgb; }, alpha);
  }
  std::vector<uint32_t> Frame(ITalkCgImageTaskBase& layer) {
    return EffectLayerTest::Frame([&layer] { layer.Draw(); });
  }
  static int Lit(const std::vector<uint32_t>& s, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += At(s, x, y) != 0;
    return n;
  }
  // The quads the layer hands the device, in order, as the four corners of each (top-left, top-right,
  // bottom-left, bottom-right), whether drawn one by one or as triangle lists.
  std::vector<g3d::TexturedVertex> Corners(ITalkCgImageTaskBase& layer) {
    recorder->ClearCalls();
    device->BeginScene();
    layer.Draw();
    device->EndScene();
    std::vector<g3d::TexturedVertex> corners;
    for (const auto& c : recorder->Calls()) {
      if (c.call.rfind("DrawPrimitiveUP(", 0) != 0 || c.call.find(", 28)") == std::string::npos) continue;
      std::vector<g3d::TexturedVertex> v(c.data.size() / sizeof(g3d::TexturedVertex));
      std::memcpy(v.data(), c.data.data(), v.size() * sizeof(g3d::TexturedVertex));
      const bool list = c.call.rfind("DrawPrimitiveUP(4,", 0) == 0;
      for (size_t q = 0; q + (list ? 6 : 4) <= v.size(); q += list ? 6 : 4)
        corners.insert(corners.end(), {v[q], v[q + 1], v[q + 2], list ? v[q + 5] : v[q + 3]});
    }
    return corners;
  }

  std::filesystem::path previous;
};

// ---- Cell animation ----------------------------------------------------------------------------------------

TEST(AnimeText, DefinitionsReadAsFarAsTheyAreSound) {
  struct Case {
    const char* text;
    bool accepted;
    size_t pictures, frames;
  };
  const Case cases[] = {
      {"#init a.bmp 1 1\n#anime_text\n", false, 0, 0},
      {"", false, 0, 0},
      {"// made by hand\n\n#anime_text\n#init a.bmp 2 3\n", true, 1, 0},
      {"#anime_text\n#frame 0 1 0 5 6 200 3\n## a note\n#init b.bmp,4,1\n#frame 1\nframe 1 1 1\n", true, 1, 2},
  };
  for (const Case& c : cases) {
    AnimeTextDefinition d;
    EXPECT_EQ(ParseAnimeText(c.text, static_cast<uint32_t>(strlen(c.text)), d), c.accepted) << c.text;
    EXPECT_EQ(d.pictures.size(), c.pictures) << c.text;
    EXPECT_EQ(d.frames.size(), c.frames) << c.text;
  }

  // Interleaved lines keep their own order; a missing number reads 0; only the first ten tokens count.
  const std::string text = "#anime_text\n#frame 1,2,3,-4,5,128,7,99,99,99,99\n#init p.bmp 2 2\n#frame 0\n";
  AnimeTextDefinition d;
  ASSERT_TRUE(ParseAnimeText(text.data(), static_cast<uint32_t>(text.size()), d));
  ASSERT_EQ(d.frames.size(), 2u);
  const auto& f = d.frames[0];
  EXPECT_EQ((std::vector<int>{f.picture, f.column, f.row, f.x, f.y, f.alpha, f.duration}),
            (std::vector<int>{1, 2, 3, -4, 5, 128, 7}));
  const auto& g = d.frames[1];
  EXPECT_EQ((std::vector<int>{g.picture, g.column, g.row, g.x, g.y, g.alpha, g.duration}),
            (std::vector<int>(7, 0)));
  EXPECT_EQ(d.pictures[0].fileName, "p.bmp");

  // Damaged values are made sound, each kind of repair logged once.
  enginetest::LogCapture log;
  const std::string damaged =
      "#anime_text\n#init p.bmp 0 -3\n#init q.bmp 0\n#frame 0 0 0 0 0 300 1\n#frame 0 0 0 0 0 -5 1\n";
  ASSERT_TRUE(ParseAnimeText(damaged.data(), static_cast<uint32_t>(damaged.size()), d));
  ASSERT_EQ(d.pictures.size(), 2u);
  EXPECT_EQ(d.pictures[0].columns, 1);
  EXPECT_EQ(d.pictures[0].rows, 1);
  EXPECT_EQ(d.pictures[1].rows, 1);
  EXPECT_EQ(d.frames[0].alpha, 255);
  EXPECT_EQ(d.frames[1].alpha, 0);
  EXPECT_EQ(log.Lines().size(), 2u);

  // A file of endless lines stops adding at the limits.
  std::string huge = "#anime_text\n";
  for (size_t i = 0; i < AnimeTextDefinition::kMaxPictures + 5; ++i) huge += "#init p.bmp 1 1\n";
  for (size_t i = 0; i < AnimeTextDefinition::kMaxFrames + 5; ++i) huge += "#frame 0 0 0 0 0 255 1\n";
  log.Clear();
  ASSERT_TRUE(ParseAnimeText(huge.data(), static_cast<uint32_t>(huge.size()), d));
  EXPECT_EQ(d.pictures.size(), AnimeTextDefinition::kMaxPictures);
  EXPECT_EQ(d.frames.size(), AnimeTextDefinition::kMaxFrames);
  EXPECT_EQ(log.Lines().size(), 2u);
}

class Anime2Test : public EffectLayersTest {
 protected:
  void SetUp() override {
    EffectLayersTest::SetUp();
    // Four cells of 20 x 10: red, green / blue, white.
    Bitmap("cells", 40, 20, [](int x, int y) {
      return y < 10 ? (x < 20 ? 0xFF0000u : 0x00FF00u) : (x < 20 ? 0x0000FFu : 0xFFFFFFu);
    });
  }
  std::string Definition(const std::string& frames) {
    dir.Write("anim.txt", "#anime_text\n#init cells.bmp 2 2\n" + frames);
    return "anim.txt";
  }
  std::vector<int> Indices(CTalkCgImageAnime2& layer, int updates) {
    std::vector<int> out;
    for (int i = 0; i < updates; ++i) {
      layer.Update();
      out.push_back(layer.IsLoaded() ? layer.GetFrameIndex() : -1);
    }
    return out;
  }
};

TEST_F(Anime2Test, FramesLastTheirDurationAtTheLayersSpeed) {
  const std::string file = Definition("#frame 0 0 0 0 0 255 1\n#frame 0 1 0 0 0 255 2\n#frame 0 0 1 0 0 255 3\n");
  CTalkCgImageAnime2 layer;
  Adopt(layer);
  // Speed 1000: one unit an update. The frame before the first update is 0; -1 is the layer emptied.
  ASSERT_TRUE(layer.Load(file, 1000, false));
  EXPECT_EQ(layer.GetFrameIndex(), 0);
  EXPECT_EQ(layer.GetSize().x, 40);
  EXPECT_EQ(Indices(layer, 7), (std::vector<int>{1, 1, 2, 2, 2, -1, -1}));
  EXPECT_EQ(layer.GetSize().x, 0);
  // Half speed: everything lasts twice as long.
  ASSERT_TRUE(layer.Load(file, 500, false));
  EXPECT_EQ(Indices(layer, 12), (std::vector<int>{0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, -1}));
  // A loop goes back to frame 0 and keeps what is left of the elapsed time: at 2.5 units an update the
  // third update passes frame 2 (4.5 - 3) and frame 0 (1.5 - 1) and stops in frame 1 with 0.5 left.
  ASSERT_TRUE(layer.Load(file, 2500, true));
  EXPECT_EQ(Indices(layer, 3), (std::vector<int>{1, 2, 1}));
  EXPECT_FLOAT_EQ(layer.GetElapsed(), 0.5f);
  EXPECT_TRUE(layer.IsLoop());

  // A loop of frames lasting no time shows one frame an update; a huge speed costs a lap at most.
  const std::string instant = Definition("#frame 0 0 0 0 0 255 0\n#frame 0 1 0 0 0 255 -2\n#frame 0 1 1 0 0 255 0\n");
  ASSERT_TRUE(layer.Load(instant, 1000, true));
  EXPECT_EQ(Indices(layer, 4), (std::vector<int>{1, 2, 0, 1}));
  ASSERT_TRUE(layer.Load(file, INT_MAX, true));
  for (int i = 0; i < 10000; ++i) layer.Update();
  EXPECT_TRUE(layer.IsLoaded());
  EXPECT_GE(layer.GetFrameIndex(), 0);
  EXPECT_LT(layer.GetFrameIndex(), 3);
  EXPECT_LT(layer.GetElapsed(), 6.0f);
}

TEST_F(Anime2Test, LoadRefusals) {
  const std::string file = Definition("#frame 0 0 0 0 0 255 1\n");
  dir.Write("wrong.txt", "#init cells.bmp 2 2\n#anime_text\n#frame 0 0 0 0 0 255 1\n");
  dir.Write("pictures_only.txt", "#anime_text\n#init cells.bmp 2 2\n");
  // A device with little texture memory takes the file only while its pictures stay below 3 MiB.
  VuskGameSDK4th::Base::Graphics::Graphics3D::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
  platform::GetProfile().textureMemoryBytes = 40ull * 1024 * 1024;
  device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->GetDeviceCaps()->GetAvailableTextureMem(), 40u * 1024 * 1024);
  CTalkCgImageAnime2 layer;
  Adopt(layer);
  EXPECT_FALSE(layer.Load("wrong.txt", 1000, true));
  EXPECT_FALSE(layer.Load("missing.txt", 1000, true));
  EXPECT_TRUE(layer.Load(file, 1000, true));
  Flat("big", 1024, 768, 0x808080);  // exactly 3 MiB
  dir.Write("big.txt", "#anime_text\n#init cells.bmp 2 2\n#init big.bmp 1 1\n#frame 0 0 0 0 0 255 1\n");
  EXPECT_FALSE(layer.Load("big.txt", 1000, true));
  EXPECT_FALSE(layer.IsLoaded());

  // Pictures without frames load, but there is nothing to play, draw or measure.
  ASSERT_TRUE(layer.Load("pictures_only.txt", 1000, true));
  EXPECT_FALSE(layer.IsLoaded());
  EXPECT_EQ(layer.GetSize().x, 0);
  EXPECT_EQ(Lit(Frame(layer), 0, 0, 100, 100), 0);

  // With effects off the layer cannot be made.
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  EXPECT_FALSE(layer.Load(file, 1000, true));
}

TEST_F(Anime2Test, DrawsTheCellOfTheFrameWithItsAlphaOnly) {
  // Cell (1, 1) at offset (30, 40), then cell (0, 1) hidden by alpha 0, then a frame of a picture that is
  // not in the list.
  CTalkCgImageAnime2 layer;
  Adopt(layer);
  ASSERT_TRUE(layer.Load(Definition("#frame 0 1 1 30 40 255 1\n#frame 0 0 1 0 0 0 1\n#frame 5 0 0 0 0 255 1\n"),
                         1000, true));
  layer.SetPos(100, 200);
  layer.SetBright(0);  // kept and reported only
  layer.SetOffset(7, 9);
  auto screen = Frame(layer);
  WriteScreenshot("anime_text_layer", screen);
  EXPECT_EQ(At(screen, 140, 250), 0xFFFFFFu) << "white cell at (100 + 30 + 7, 200 + 40 + 9)";
  EXPECT_EQ(Lit(screen, 137, 249, 157, 259), 200) << "the whole cell, nothing beside it";
  EXPECT_EQ(Lit(screen, 0, 0, kW, 600), 200);
  EXPECT_EQ(layer.GetBright(), 0);

  // Without effects the shake offset is left out; the rest stays as it was.
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  screen = Frame(layer);
  EXPECT_EQ(Lit(screen, 130, 240, 150, 250), 200);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);

  // Additive over nothing is the cell; mode 3 draws nothing.
  layer.SetBlendMode(1);
  EXPECT_EQ(At(Frame(layer), 140, 250), 0xFFFFFFu);
  layer.SetBlendMode(3);
  EXPECT_EQ(Lit(Frame(layer), 0, 0, kW, 600), 0);
  layer.SetBlendMode(0);

  layer.Update();
  EXPECT_EQ(Lit(Frame(layer), 0, 0, kW, 600), 0) << "alpha 0";
  layer.Update();
  EXPECT_EQ(Lit(Frame(layer), 0, 0, kW, 600), 0) << "picture 5 of 1";

  // Turned a quarter about the cell's top-left corner: the 20 x 10 cell stands 10 wide and 20 high.
  layer.Update();
  layer.SetRotate(128, 0, 0);
  screen = Frame(layer);
  EXPECT_EQ(Lit(screen, 0, 0, kW, 600), 200);
  EXPECT_EQ(Lit(screen, 127, 249, 137, 269), 200);
}

// The settings belong to the game thread: a layered animation asked for ahead is built by the preload thread
// with the effects setting as it was when asked, and one built before effects were switched off is not placed.
TEST_F(Anime2Test, ThePreloadThreadBuildsWithTheEffectsSettingOfTheRequest) {
  GraphicsData args;
  args.m_FileName = Definition("#frame 0 0 0 0 0 255 4\n");
  args.m_AnimeStep = 1000;
  CTalkCgImageManager ahead(&config, &pool, CTalkCgImageManager::PreloadThread::kOn);
  ASSERT_TRUE(ahead.HasPreloadThread());
  {
    // The preload thread builds under the manager's lock, so only after the setting has changed.
    VuskGameSDK4th::Base::Thread::CCriticalLock lock(&ahead.GetLock());
    ASSERT_TRUE(ahead.Preload(CTalkCgImageManager::kAnime2, args));
    SetEffects(false);
  }
  ASSERT_TRUE(platform::testing::WaitFor([&] { return ahead.GetPreloadedCount() == 1; }));
  EXPECT_FALSE(ahead.Load(CTalkCgImageManager::kAnime2, 50, true, args));
  EXPECT_EQ(ahead.GetPreloadCount(), 0u);
  SetEffects(true);
  EXPECT_TRUE(ahead.Load(CTalkCgImageManager::kAnime2, 50, true, args));
}

TEST_F(Anime2Test, ManagerPlacesTheLayerButARestoreLeavesItOut) {
  GraphicsData args;
  args.m_FileName = Definition("#frame 0 0 0 0 0 255 4\n");
  args.m_AnimeStep = 1000;
  args.m_bAnimeBlend = false;
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kAnime2, 50, true, args));
  ASSERT_NE(manager.GetLayer(50), nullptr);
  EXPECT_EQ(manager.GetLayer(50)->GetType(), ITalkCgImageTaskBase::kTypeAnime2);
  EXPECT_EQ(manager.GetData().m_Layers.at(0).m_AnimeStep, 1000);
  CTalkCgImageManager restored(&config, &pool);
  restored.RestoreLayers(manager.GetData());
  EXPECT_EQ(restored.GetLayer(50), nullptr);
  EXPECT_TRUE(restored.GetData().m_Layers.empty());
  args.m_FileName = "missing.txt";
  EXPECT_FALSE(manager.Load(CTalkCgImageManager::kAnime2, 50, true, args));
  EXPECT_TRUE(manager.GetData().m_Layers.empty());
}

// ---- Noise overlays ----------------------------------------------------------------------------------------

TEST_F(EffectLayersTest, NoiseWindowJumpsEveryFewUpdatesWithinHalfThePicture) {
  std::filesystem::create_directories(dir.Path() / "sys");
  Flat("sys/noise2_small", 64, 32, 0x808080);
  Flat("grain", 90, 50, 0x808080);
  CTalkCgImageNoise noise;
  CTalkCgImageNoiseEx noiseEx;
  Adopt(noise);
  Adopt(noiseEx);
  ASSERT_TRUE(noise.Load(800, 600));
  ASSERT_TRUE(noiseEx.Load("grain.bmp", 11, 22));
  const struct {
    CTalkCgImageNoiseBase* layer;
    int period, w, h;
  } cases[] = {{&noise, 4, 64, 32}, {&noiseEx, 2, 90, 50}};
  for (const auto& c : cases) {
    c.layer->GetRandom().Seed(7);
    VuskGameSDK4th::Base::Math::CRandom expected;
    expected.Seed(7);
    POINT window{0, 0};
    for (int update = 1; update <= 40; ++update) {
      c.layer->Update();
      if (update % c.period == 0) {
        window.y = static_cast<int>(expected.Get(static_cast<uint32_t>(c.h / 2)));
        window.x = static_cast<int>(expected.Get(static_cast<uint32_t>(c.w / 2)));
      }
      ASSERT_EQ(c.layer->GetWindow().x, window.x) << "period " << c.period << ", update " << update;
      ASSERT_EQ(c.layer->GetWindow().y, window.y) << "period " << c.period << ", update " << update;
    }
  }
  // The size given is only reported back.
  EXPECT_EQ(noise.GetSize().x, 800);
  EXPECT_EQ(noiseEx.GetSize().y, 22);
  EXPECT_EQ(noise.GetType(), ITalkCgImageTaskBase::kTypeNoise);
  EXPECT_EQ(noiseEx.GetType(), ITalkCgImageTaskBase::kTypeNoiseEx);
  CTalkCgImageNoiseEx missing;
  Adopt(missing);
  EXPECT_FALSE(missing.Load("missing.bmp", 1, 1));
  EXPECT_EQ(missing.GetSize().x, 0);
}

TEST_F(EffectLayersTest, NoiseShowsItsWindowDoubledFromTheScreenOrigin) {
  // Each texel tells where it lies: red = x * 4, green = y * 4.
  Bitmap("grain", 60, 40, [](int x, int y) { return static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x40; });
  CTalkCgImageNoiseEx a, b;
  Adopt(a);
  Adopt(b);
  ASSERT_TRUE(a.Load("grain.bmp", 800, 600));
  ASSERT_TRUE(b.Load("grain.bmp", 800, 600));
  EXPECT_EQ(pool.GetEntryCount(), 1) << "one pooled picture for both";
  a.SetPos(300, 300);  // ignored, as are scale, rotation and the rest
  a.SetScale(3.0f, 3.0f, 0, 0);
  a.GetRandom().Seed(3);
  a.Update();
  a.Update();
  const POINT w = a.GetWindow();
  auto screen = Frame(a);
  WriteScreenshot("noise_layer", screen);
  for (const POINT p : {POINT{0, 0}, POINT{29, 19}, POINT{10, 7}}) {
    const uint32_t texel = static_cast<uint32_t>((w.x + p.x) * 4) << 16 | static_cast<uint32_t>((w.y + p.y) * 4) << 8 | 0x40;
    EXPECT_EQ(At(screen, 2 * p.x, 2 * p.y), texel) << p.x << "," << p.y;
    EXPECT_EQ(At(screen, 2 * p.x + 1, 2 * p.y + 1), texel) << p.x << "," << p.y;
  }
  EXPECT_EQ(Lit(screen, 0, 0, 60, 40), 60 * 40) << "the window covers the picture's own size";
  EXPECT_EQ(Lit(screen, 0, 0, kW, 600), 60 * 40);

  // Effects off: nothing drawn, while the window goes on changing.
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  EXPECT_EQ(Lit(Frame(a), 0, 0, kW, 600), 0);
  std::set<std::pair<int, int>> windows;
  for (int i = 0; i < 20; ++i) {
    a.Update();
    windows.insert({a.GetWindow().x, a.GetWindow().y});
  }
  EXPECT_GT(windows.size(), 1u);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);

  // Releasing one keeps the other's picture.
  a.Release();
  EXPECT_EQ(pool.GetEntryCount(), 1);
  EXPECT_EQ(Lit(Frame(b), 0, 0, kW, 600), 60 * 40);
  EXPECT_EQ(Lit(Frame(a), 0, 0, kW, 600), 0);
}

// ---- Scrolling layers --------------------------------------------------------------------------------------

TEST_F(EffectLayersTest, ScrollWrapsByWholePeriods) {
  Flat("wide", 800, 10, 0x808080);
  Flat("tall", 10, 600, 0x808080);
  const struct {
    bool vertical;
    float speed, start, after;
  } cases[] = {
      {false, 3.0f, 798.0f, 1.0f},     {false, -3.0f, 2.0f, 799.0f},  {false, 0.0f, 0.0f, 800.0f},
      {false, 1700.0f, 10.0f, 110.0f}, {false, -1700.0f, 10.0f, 710.0f}, {false, 0.5f, 799.0f, 799.5f},
      {true, 3.0f, 598.0f, 1.0f},      {true, -3.0f, 1.0f, 598.0f},
  };
  for (const auto& c : cases) {
    CTalkCgImageScrollX x;
    CTalkCgImageScrollY y;
    CTalkCgImageScrollBase& layer = c.vertical ? static_cast<CTalkCgImageScrollBase&>(y) : x;
    Adopt(layer);
    ASSERT_TRUE(layer.Load(c.vertical ? "tall.bmp" : "wide.bmp", c.speed));
    const int start = static_cast<int>(c.start);
    layer.SetPos(c.vertical ? 5 : start, c.vertical ? start : 5);
    if (c.start != static_cast<float>(start)) layer.Update();  // reach the fractional start
    layer.Update();
    EXPECT_FLOAT_EQ(c.vertical ? layer.GetScrollY() : layer.GetScrollX(), c.after)
        << c.speed << " from " << c.start;
    EXPECT_EQ(c.vertical ? layer.GetScrollX() : layer.GetScrollY(), 5.0f) << "the other coordinate stays";
  }
  // A speed from a damaged save: not a number stands still, a huge one is cut; both are logged.
  enginetest::LogCapture log;
  CTalkCgImageScrollX x;
  Adopt(x);
  ASSERT_TRUE(x.Load("wide.bmp", std::numeric_limits<float>::quiet_NaN()));
  x.Update();
  EXPECT_EQ(x.GetScrollX(), 800.0f);
  ASSERT_TRUE(x.Load("wide.bmp", 3e38f));
  for (int i = 0; i < 100; ++i) x.Update();
  EXPECT_GE(x.GetScrollX(), 0.0f);
  EXPECT_LT(x.GetScrollX(), 800.0f);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_FALSE(x.Load("missing.bmp", 1.0f));
  x.Update();
  EXPECT_EQ(x.GetPos().x, 0) << "without a picture nothing moves";
}

TEST_F(EffectLayersTest, ScrollDrawsFourCopiesAlongItsBand) {
  // 200 x 50: a red stripe down the first 10 columns, blue after.
  Bitmap("strip", 200, 50, [](int x, int) { return x < 10 ? 0xFF0000u : 0x0000FFu; });
  CTalkCgImageScrollX layer;
  Adopt(layer);
  ASSERT_TRUE(layer.Load("strip.bmp", 0.0f));
  layer.SetPos(50, 120);
  auto screen = Frame(layer);
  WriteScreenshot("scroll_layer", screen);
  // Copies start at 250, 50, -150 and -350: the band from -350 to 450, 120 to 170.
  EXPECT_EQ(At(screen, 55, 130), 0xFF0000u);
  EXPECT_EQ(At(screen, 255, 169), 0xFF0000u);
  EXPECT_EQ(At(screen, 0, 120), 0x0000FFu);
  EXPECT_EQ(At(screen, 449, 140), 0x0000FFu);
  EXPECT_EQ(Lit(screen, 0, 0, kW, 600), 450 * 50);
  EXPECT_EQ(Lit(screen, 0, 120, 450, 170), 450 * 50);

  // Bright is the alpha; above 255 it is full, 0 hides the layer. Blend mode 3 draws nothing.
  layer.SetBright(300);
  EXPECT_EQ(layer.GetBright(), 255);
  layer.SetBright(128);
  EXPECT_NEAR(static_cast<int>(At(Frame(layer), 100, 130)), 0x80, 1);
  layer.SetBright(0);
  EXPECT_EQ(Lit(Frame(layer), 0, 0, kW, 600), 0);
  layer.SetBright(255);
  layer.SetBlendMode(3);
  EXPECT_EQ(Lit(Frame(layer), 0, 0, kW, 600), 0);
  layer.SetBlendMode(1);
  EXPECT_EQ(At(Frame(layer), 55, 130), 0xFF0000u);
  layer.SetBlendMode(0);

  // The shake offset moves the band only while effects are on.
  layer.SetOffset(0, 30);
  EXPECT_EQ(Lit(Frame(layer), 0, 150, 450, 200), 450 * 50);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  EXPECT_EQ(Lit(Frame(layer), 0, 120, 450, 170), 450 * 50);

  // The vertical layer repeats down the screen.
  CTalkCgImageScrollY down;
  Adopt(down);
  Bitmap("column", 30, 100, [](int, int y) { return y < 10 ? 0xFF0000u : 0x00FF00u; });
  ASSERT_TRUE(down.Load("column.bmp", 0.0f));
  down.SetPos(700, 20);
  screen = Frame(down);
  EXPECT_EQ(At(screen, 710, 25), 0xFF0000u);
  EXPECT_EQ(At(screen, 710, 125), 0xFF0000u);
  EXPECT_EQ(At(screen, 710, 5), 0x00FF00u);
  EXPECT_EQ(Lit(screen, 0, 0, kW, 600), 30 * 220) << "copies from -180 to 220";
}

// ---- Sand and rain -----------------------------------------------------------------------------------------

TEST(WeatherRules, EmissionCountsSpeedsAndSteps) {
  VuskGameSDK4th::Base::Math::CRandom random;
  random.Seed(11);
  const struct {
    int maximum, alive, least, most;
  } emissions[] = {{0, 0, 5, 5}, {0, 1, 0, 0}, {2400, 100, 5, 17}, {2400, 900, 5, 99}, {2400, 2400, 5, 99},
                   {2400, 2401, 0, 0}, {-3, 0, 0, 0}};
  for (const auto& c : emissions) {
    int least = INT_MAX, most = INT_MIN;
    for (int i = 0; i < 3000; ++i) {
      const int k = EffectDropRules::EmitCount(c.alive, c.maximum, random);
      least = std::min(least, k), most = std::max(most, k);
    }
    EXPECT_EQ(least, c.least) << c.maximum << " / " << c.alive;
    EXPECT_EQ(most, c.most) << c.maximum << " / " << c.alive;
  }
  const struct {
    int kind, speed, least, most;
  } speeds[] = {{0, 160, 120, 199}, {1, 160, 60, 99}, {2, 160, 33, 72}, {0, 0, 0, 0}, {2, 1, 0, 0}};
  for (const auto& c : speeds) {
    int least = INT_MAX, most = INT_MIN;
    for (int i = 0; i < 3000; ++i) {
      const int v = EffectDropRules::KindSpeed(c.kind, c.speed, random);
      least = std::min(least, v), most = std::max(most, v);
    }
    EXPECT_EQ(least, c.least) << "kind " << c.kind << " speed " << c.speed;
    EXPECT_EQ(most, c.most) << "kind " << c.kind << " speed " << c.speed;
  }
  // Direction 0 moves right, 128 up, 256 left, 384 down; positions are sixteenths, drawn in pixels.
  const struct {
    int direction, dx, dy;
  } moves[] = {{0, 16, 0}, {128, 0, -16}, {256, -16, 0}, {384, 0, 16}, {64, 11, -12}};
  for (const auto& c : moves) {
    EffectDrop drop;
    drop.x = 1600, drop.y = 1600, drop.speed = 256, drop.direction = c.direction;
    EffectDropRules::Move(drop);
    EXPECT_EQ(drop.drawX - 100, c.dx) << c.direction;
    EXPECT_EQ(drop.drawY - 100, c.dy) << c.direction;
  }
  EffectDrop left;
  left.x = -17, left.speed = 0;
  EffectDropRules::Move(left);
  EXPECT_EQ(left.drawX, -1) << "truncated toward zero";
}

class WeatherTest : public EffectLayersTest {
 protected:
  // By default three reds, so that overlapping grains still show no other colour.
  void GrainPictures(const std::array<uint32_t, 3>& colours = {0xFF0000, 0xC00000, 0x800000}) {
    std::filesystem::create_directories(dir.Path() / "parts");
    for (int kind = 0; kind < 3; ++kind) {
      // 64 x 64, opaque only in the 8 x 8 middle.
      enginetest::BmpPicture picture;
      picture.width = picture.height = 64;
      picture.pixels.assign(64 * 64, colours[kind]);
      std::string alpha(64 * 64, '\0');
      for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x) alpha[static_cast<size_t>(y * 64 + x)] = static_cast<char>(255);
      const std::string name = "parts/0_000_00" + std::to_string(kind);
      dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
      dir.Write(name + ".alp", alpha);
    }
  }
  void RainPicture() {
    std::filesystem::create_directories(dir.Path() / "sys");
    Flat("sys/rain", 404, 6, 0xFFFFFF, 255);
  }
  // Every grain is still short of the far edges it flies towards, by its margin.
  static bool InsideSand(const EffectDrop& g) {
    const int r = CTalkCgImageSand::Margin(g.scale);
    const bool right = g.direction < 128 || g.direction >= 384, up = g.direction < 256;
    return (right ? g.drawX <= r + 800 : g.drawX >= -r) && (up ? g.drawY >= -r : g.drawY <= r + 600);
  }
  static bool InsideRain(const EffectDrop& d) {
    const bool right = d.direction < 128 || d.direction >= 384, up = d.direction < 256;
    return (right ? d.drawX <= 1204 : d.drawX >= -404) && (up ? d.drawY >= -404 : d.drawY <= 1004);
  }
};

TEST_F(WeatherTest, SandGrainsFlyRightWithinTheirSpreadAndLeaveBeyondTheirMargin) {
  GrainPictures();
  CTalkCgImageSand sand;
  Adopt(sand);
  sand.GetRandom().Seed(5);
  ASSERT_TRUE(sand.Load(160, 0, 600));
  ASSERT_FALSE(sand.GetGrains().empty());
  for (int update = 0; update < 300; ++update) {
    sand.Update();
    ASSERT_LE(sand.GetGrains().size(), 600u + 25u);
    for (const EffectDrop& g : sand.GetGrains()) {
      ASSERT_TRUE(g.direction >= 492 || g.direction < 20) << g.direction;
      ASSERT_TRUE(g.scale >= 0.0f && g.scale < 20.0f) << g.scale;
      const int least[] = {120, 60, 33}, most[] = {199, 99, 72};
      ASSERT_TRUE(g.speed >= least[g.kind] && g.speed <= most[g.kind]) << g.kind << ": " << g.speed;
      ASSERT_TRUE(InsideSand(g)) << g.drawX << "," << g.drawY << " scale " << g.scale;
    }
  }
  EXPECT_EQ(sand.GetType(), ITalkCgImageTaskBase::kTypeSand);

  // Speed 0: every grain is dropped at its first move. Damaged numbers are bounded and logged.
  enginetest::LogCapture log;
  CTalkCgImageSand still;
  Adopt(still);
  ASSERT_TRUE(still.Load(-40, 0, INT_MAX));
  EXPECT_TRUE(still.GetGrains().empty());
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(WeatherTest, DrawingOnlyTheVisiblePartOfAGrainGivesItsPixels) {
  GrainPictures();
  g3d::CTextureMulti grain, clear, edge;
  ASSERT_TRUE(grain.Load("parts/0_000_001.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  g3d::FRect visible;
  ASSERT_TRUE(EffectDropRules::VisibleBounds(grain, &visible));
  EXPECT_EQ((std::vector<float>{visible.left, visible.top, visible.right, visible.bottom}),
            (std::vector<float>{27, 27, 37, 37})) << "the opaque 8 x 8 middle and a texel around it";
  Flat("clear", 16, 16, 0xFFFFFF, 0);
  ASSERT_TRUE(clear.Load("clear.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_FALSE(EffectDropRules::VisibleBounds(clear, &visible)) << "nothing can show";
  Flat("edge", 300, 40, 0xFFFFFF, 255);
  ASSERT_TRUE(edge.Load("edge.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(EffectDropRules::VisibleBounds(edge, &visible));
  EXPECT_EQ(visible.right, 300.0f) << "kept within the picture, over its tiles";
  EXPECT_EQ(visible.bottom, 40.0f);

  ASSERT_TRUE(EffectDropRules::VisibleBounds(grain, &visible));
  using namespace LayerMatrix;
  for (const auto& m : {Then(Scaling(7.3f, 7.3f), Translation(100.5f, 80.25f)),
                        Then(Then(Translation(-32, -32), Scaling(0.45f, 0.45f)), Translation(410, 300)),
                        Then(Then(Scaling(3.1f, 3.1f), Translation(200, 150)), Rotation(37))}) {
    const auto whole = EffectLayerTest::Frame([&] {
      VuskGameSDK4th::GameBase::SetTextureFilter(2, 2);
      grain.DrawTransform(&m, 0.0f, 0.0f, 0xFFFFFFFF);
      VuskGameSDK4th::GameBase::SetTextureFilter(1, 1);
    });
    const auto part = EffectLayerTest::Frame([&] {
      VuskGameSDK4th::GameBase::SetTextureFilter(2, 2);
      grain.DrawRectTransform(&m, visible, visible, 0xFFFFFFFF);
      VuskGameSDK4th::GameBase::SetTextureFilter(1, 1);
    });
    EXPECT_GT(Lit(whole, 0, 0, kW, 600), 0);
    int differ = 0, most = 0, first = -1;
    for (size_t i = 0; i < whole.size(); ++i) {
      if (part[i] == whole[i]) continue;
      if (first < 0) first = static_cast<int>(i);
      ++differ;
      for (int sh = 0; sh < 24; sh += 8)
        most = std::max(most, std::abs(static_cast<int>(part[i] >> sh & 0xFF) - static_cast<int>(whole[i] >> sh & 0xFF)));
    }
    // The same samples, but interpolated from other corners: a turned quad may round a few pixels the other way.
    EXPECT_LE(most, 1) << differ << " pixels differ, the first at " << first % kW << "," << first / kW;
    EXPECT_LE(differ, Lit(whole, 0, 0, kW, 600) / 50);
  }
}

// Grains out of sight are left out and a run of one picture goes as one draw: the screen is that of every
// grain drawn on its own, in list order.
TEST_F(WeatherTest, SandDrawsAsItsGrainsOneByOneInListOrder) {
  GrainPictures();
  g3d::CTextureMulti grains[3];
  g3d::FRect visible[3];
  for (int kind = 0; kind < 3; ++kind) {
    const std::string name = "parts/0_000_00" + std::to_string(kind) + ".bmp";
    ASSERT_TRUE(grains[kind].Load(name.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(EffectDropRules::VisibleBounds(grains[kind], &visible[kind]));
  }
  using namespace LayerMatrix;
  for (const int fieldRotation : {0, 12}) {
    CTalkCgImageSand sand;
    Adopt(sand);
    sand.GetRandom().Seed(3);
    ASSERT_TRUE(sand.Load(160, fieldRotation, 2400));
    const auto alone = EffectLayerTest::Frame([&] {
      VuskGameSDK4th::GameBase::SetTextureFilter(2, 2);
      for (const EffectDrop& g : sand.GetGrains()) {
        auto m = Then(Then(Translation(-32, -32), Scaling(g.scale, g.scale)),
                      Translation(static_cast<float>(g.drawX + 32), static_cast<float>(g.drawY + 32)));
        m = Then(m, Rotation(fieldRotation * 2));
        grains[g.kind].DrawRectTransform(&m, visible[g.kind], visible[g.kind], 0xFFFFFFFF);
      }
      VuskGameSDK4th::GameBase::SetTextureFilter(1, 1);
    });
    const auto layer = Frame(sand);
    EXPECT_GT(Lit(layer, 0, 0, kW, 600), 1000);
    EXPECT_TRUE(layer == alone) << "turned by " << fieldRotation;
  }
}

TEST_F(WeatherTest, SandDrawsItsGrainsOnlyWithEffectsOn) {
  GrainPictures();
  CTalkCgImageSand sand;
  Adopt(sand);
  sand.GetRandom().Seed(9);
  ASSERT_TRUE(sand.Load(96, 0, 300));
  sand.SetPos(10, 10);  // kept, not drawn
  auto screen = Frame(sand);
  WriteScreenshot("sand_layer", screen);
  int lit = 0;
  for (const uint32_t p : screen) {
    if (p == 0) continue;
    ++lit;
    ASSERT_EQ(p & 0xFFFF, 0u) << std::hex << p << ": the grains' red and nothing else";
  }
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(sand.GetPos().x, 10);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  EXPECT_EQ(Lit(Frame(sand), 0, 0, kW, 600), 0);
  const size_t before = sand.GetGrains().size();
  sand.Update();
  EXPECT_NE(sand.GetGrains().size(), before) << "updates go on without effects";
}

TEST_F(WeatherTest, RainFallsRightAndSlightlyDownAndTheFieldTurnsAboutTheCentre) {
  RainPicture();
  CTalkCgImageRain rain, turned;
  Adopt(rain);
  Adopt(turned);
  rain.GetRandom().Seed(21);
  turned.GetRandom().Seed(21);
  ASSERT_TRUE(rain.Load(300, 0, 400));
  ASSERT_TRUE(turned.Load(300, 32, 400));
  ASSERT_FALSE(rain.GetDrops().empty());
  for (int update = 0; update < 200; ++update) {
    rain.Update();
    ASSERT_LE(rain.GetDrops().size(), 400u + 16u);
    for (const EffectDrop& d : rain.GetDrops()) {
      ASSERT_TRUE(d.direction >= 502 || d.direction == 0) << d.direction;
      ASSERT_TRUE(InsideRain(d)) << d.drawX << "," << d.drawY << " towards " << d.direction;
    }
  }
  for (int update = 0; update < 200; ++update) turned.Update();

  // Same seed, same drops: the turned field is the plain one turned by 2 x 32 / 512 of a turn about
  // (400, 300), vertex for vertex.
  const auto plain = Corners(rain), field = Corners(turned);
  ASSERT_EQ(plain.size(), 4 * rain.GetDrops().size()) << "a quad for each drop";
  ASSERT_EQ(field.size(), plain.size());
  const float c = std::cos(3.14159265f / 4), s = std::sin(3.14159265f / 4);
  for (size_t i = 0; i < plain.size(); ++i) {
    const float x = plain[i].x + 0.5f - 400, y = plain[i].y + 0.5f - 300;
    EXPECT_NEAR(field[i].x + 0.5f, x * c - y * s + 400, 0.05f) << i;
    EXPECT_NEAR(field[i].y + 0.5f, x * s + y * c + 300, 0.05f) << i;
    EXPECT_EQ(plain[i].color, CTalkCgImageRain::kColor);
  }
}

TEST_F(WeatherTest, RainStreaksAreGreyOnScreenAndRebuiltAfterARestore) {
  RainPicture();
  CTalkCgImageRain rain;
  Adopt(rain);
  rain.GetRandom().Seed(4);
  ASSERT_TRUE(rain.Load(400, 0, 600));
  auto screen = Frame(rain);
  WriteScreenshot("rain_layer", screen);
  int lit = 0;
  for (const uint32_t p : screen) {
    if (p == 0) continue;
    ++lit;
    const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    ASSERT_TRUE(r == g && g == b && r <= 200) << std::hex << p << ": half-transparent grey streaks";
  }
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(rain.GetStreak()->GetPixel(100, 3), 0xFFFFFFFFu);
  EXPECT_EQ(rain.GetStreak()->GetPixel(100, 10), 0u) << "below the picture the streak is clear";
  rain.GetStreak()->Clear(0);
  rain.Restore();
  EXPECT_EQ(rain.GetStreak()->GetPixel(100, 3), 0xFFFFFFFFu);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  EXPECT_EQ(Lit(Frame(rain), 0, 0, kW, 600), 0);

  // Without its picture the rain still runs, unseen.
  std::filesystem::remove(dir.Path() / "sys" / "rain.bmp");
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
  CTalkCgImageRain unseen;
  Adopt(unseen);
  ASSERT_TRUE(unseen.Load(400, 0, 600));
  EXPECT_FALSE(unseen.GetDrops().empty());
  EXPECT_EQ(Lit(Frame(unseen), 0, 0, kW, 600), 0);
}

TEST_F(WeatherTest, SprayFadesInFromItsTailAndIsNeverMoreThanMostlyOpaque) {
  RainPicture();
  // One update at speed 500: the tail at 10, the head at -118; both pass 200 after 33 updates.
  EffectDrop drop;
  drop.speed = 500, drop.headAlpha = -128, drop.tailAlpha = 0;
  CTalkCgImageRainEx::RiseSpray(drop);
  EXPECT_EQ(drop.tailAlpha, 10);
  EXPECT_EQ(drop.headAlpha, -118);
  int updates = 1;
  while (drop.headAlpha < 200) CTalkCgImageRainEx::RiseSpray(drop), ++updates;
  EXPECT_EQ(updates, 33);
  for (int i = 0; i < 30; ++i) CTalkCgImageRainEx::RiseSpray(drop);
  EXPECT_EQ(drop.headAlpha, 255);

  CTalkCgImageRainEx spray;
  Adopt(spray);
  spray.GetRandom().Seed(8);
  ASSERT_TRUE(spray.Load(480, 0, 500, 400, 300));
  std::set<int> directions;
  for (const EffectDrop& d : spray.GetDrops()) directions.insert(d.direction / 64);
  EXPECT_EQ(directions.size(), 8u) << "thrown every way";
  for (int i = 0; i < 3; ++i) spray.Update();  // some drops only just thrown
  const auto screen = Frame(spray);
  WriteScreenshot("spray_layer", screen);
  EXPECT_GT(Lit(screen, 300, 200, 500, 400), 100) << "streaks about the spray point";

  const auto corners = Corners(spray);
  const auto& drops = spray.GetDrops();
  ASSERT_EQ(corners.size(), 4 * drops.size());
  bool fading = false;
  for (size_t i = 0; i < drops.size(); ++i) {
    const DWORD head = std::clamp(drops[i].headAlpha, 0, 200), tail = std::clamp(drops[i].tailAlpha, 0, 200);
    EXPECT_EQ(corners[4 * i].color, head << 24 | 0xFFFFFF);
    EXPECT_EQ(corners[4 * i + 2].color, head << 24 | 0xFFFFFF);
    EXPECT_EQ(corners[4 * i + 1].color, tail << 24 | 0xFFFFFF);
    EXPECT_EQ(corners[4 * i + 3].color, tail << 24 | 0xFFFFFF);
    fading = fading || head < tail;
  }
  EXPECT_TRUE(fading);
}

TEST_F(WeatherTest, TenThousandFramesOfTheHeaviestWeatherStayWithinTheCaps) {
  GrainPictures();
  RainPicture();
  // The largest counts a script can ask for, at a crawl so that nothing leaves the screen early.
  enginetest::LogCapture log;
  CTalkCgImageSand sand;
  CTalkCgImageRain rain;
  CTalkCgImageRainEx spray;
  for (CTalkCgImageEffectBase* layer : std::initializer_list<CTalkCgImageEffectBase*>{&sand, &rain, &spray}) {
    Adopt(*layer);
    layer->GetRandom().Seed(1);
  }
  ASSERT_TRUE(sand.Load(1, 17, INT_MAX));
  ASSERT_TRUE(rain.Load(2, 0, INT_MAX));
  ASSERT_TRUE(spray.Load(1, 0, INT_MAX, 400, 300));
  EXPECT_EQ(log.Lines().size(), 3u);
  const size_t cap = EffectDropRules::kMaxCount + EffectDropRules::kMaxCount / 24;
  size_t most = 0;
  for (int frame = 0; frame < 10000; ++frame) {
    sand.Update();
    rain.Update();
    spray.Update();
    most = std::max({most, sand.GetGrains().size(), rain.GetDrops().size(), spray.GetDrops().size()});
  }
  EXPECT_LE(most, cap);
  EXPECT_GT(most, static_cast<size_t>(EffectDropRules::kMaxCount) / 2);
}

TEST_F(EffectLayersTest, TheManagerBuildsEveryEffectKindAndARestoreBuildsThemAgain) {
  std::filesystem::create_directories(dir.Path() / "sys");
  Flat("sys/noise2_small", 64, 32, 0x808080);
  Flat("sys/rain", 404, 6, 0xFFFFFF, 255);
  Flat("grain", 64, 32, 0x808080);
  Flat("clouds", 300, 40, 0x8080FF);
  using Kind = CTalkCgImageManager::Kind;
  const struct {
    int kind, id, type;
    GraphicsData args;
  } kinds[] = {
      {Kind::kNoise, 10000, ITalkCgImageTaskBase::kTypeNoise, [] { GraphicsData a; a.m_Size = {800, 600}; return a; }()},
      {Kind::kNoiseEx, 10001, ITalkCgImageTaskBase::kTypeNoiseEx,
       [] { GraphicsData a; a.m_FileName = "grain.bmp"; a.m_Size = {800, 600}; return a; }()},
      {Kind::kScrollX, 20, ITalkCgImageTaskBase::kTypeScrollX,
       [] { GraphicsData a; a.m_FileName = "clouds.bmp"; a.m_ScrollSpeedX = 1.5f; return a; }()},
      {Kind::kScrollY, 21, ITalkCgImageTaskBase::kTypeScrollY,
       [] { GraphicsData a; a.m_FileName = "clouds.bmp"; a.m_ScrollSpeedY = -2.0f; return a; }()},
      {Kind::kSand, 9998, ITalkCgImageTaskBase::kTypeSand, [] { GraphicsData a; a.m_SandParam = {100, 0, 50}; return a; }()},
      {Kind::kRain, 9997, ITalkCgImageTaskBase::kTypeRain, [] { GraphicsData a; a.m_RainParam = {300, 3, 80}; return a; }()},
      {Kind::kRainEx, 9996, ITalkCgImageTaskBase::kTypeRainEx,
       [] { GraphicsData a; a.m_RainExParam = {300, 0, 80, 400, 300}; return a; }()},
  };
  for (const auto& k : kinds) {
    ASSERT_TRUE(manager.Load(k.kind, k.id, true, k.args)) << k.kind;
    ASSERT_NE(manager.GetLayer(k.id), nullptr) << k.kind;
    EXPECT_EQ(manager.GetLayer(k.id)->GetType(), k.type);
  }
  manager.SetPos(20, 0, 120);
  manager.SetBright(20, 128);
  manager.Update();
  EXPECT_EQ(manager.GetSize(20), (IntPair{300, 40}));
  EXPECT_EQ(manager.GetSize(10000), (IntPair{800, 600}));

  CTalkCgImageManager restored(&config, &pool);
  restored.RestoreLayers(manager.GetData());
  for (const auto& k : kinds) {
    ASSERT_NE(restored.GetLayer(k.id), nullptr) << k.kind;
    EXPECT_EQ(restored.GetLayer(k.id)->GetType(), k.type);
  }
  EXPECT_EQ(restored.GetLayer(20)->GetPos().y, 120);
  EXPECT_EQ(restored.GetLayer(20)->GetBright(), 128);

  // Pictures that do not load leave the id empty; the weather kinds run unseen without theirs.
  GraphicsData missing;
  missing.m_FileName = "missing.bmp";
  EXPECT_FALSE(manager.Load(Kind::kScrollX, 20, true, missing));
  EXPECT_FALSE(manager.Load(Kind::kNoiseEx, 10001, true, missing));
  EXPECT_FALSE(manager.HasLayer(20));
}

TEST_F(WeatherTest, ThePreloadThreadBuildsTheWeatherAheadOfItsLoad) {
  GrainPictures();
  RainPicture();
  CTalkCgImageManager ahead(&config, &pool, CTalkCgImageManager::PreloadThread::kOn);
  ASSERT_TRUE(ahead.HasPreloadThread());
  using Kind = CTalkCgImageManager::Kind;
  GraphicsData sand, rain, spray;
  sand.m_SandParam = {120, 0, 300};
  rain.m_RainParam = {300, 5, 300};
  spray.m_RainExParam = {300, 0, 300, 400, 300};
  ASSERT_TRUE(ahead.Preload(Kind::kSand, sand));
  ASSERT_TRUE(ahead.Preload(Kind::kRain, rain));
  ASSERT_TRUE(ahead.Preload(Kind::kRainEx, spray));
  ASSERT_TRUE(platform::testing::WaitFor([&] { return ahead.GetPreloadedCount() == 3; }));
  const ITalkCgImageTaskBase* built[3] = {ahead.GetQueuedLayer(0), ahead.GetQueuedLayer(1), ahead.GetQueuedLayer(2)};
  ASSERT_TRUE(ahead.Load(Kind::kSand, 9998, true, sand));
  ASSERT_TRUE(ahead.Load(Kind::kRain, 9997, true, rain));
  ASSERT_TRUE(ahead.Load(Kind::kRainEx, 9996, true, spray));
  EXPECT_EQ(ahead.GetLayer(9998), built[0]);
  EXPECT_EQ(ahead.GetLayer(9997), built[1]);
  EXPECT_EQ(ahead.GetLayer(9996), built[2]);
  // Warmed up on the other thread: the screen is full of weather from the first frame on.
  ahead.Update();
  EXPECT_GT(Lit(EffectLayerTest::Frame([&] { ahead.Draw(); }), 0, 0, kW, 600), 1000);
}

// The game thread restores the device while the preload thread builds a layer, held at a file's open inside
// the build (the sand and the particles have made their first textures by then): a device that works (as
// when the window gets its size back), one lost that can be reset at once, and one lost that can be reset
// only later (as while the window is away). The layer the load takes shows every picture it is made of: no
// release pass took a texture from under the build, and nothing made on the lost device is kept.
TEST_F(WeatherTest, ALayerBuiltAcrossADeviceRestoreShowsEveryPicture) {
  GrainPictures({0xFF0000, 0x00FF00, 0x0000FF});
  RainPicture();
  Flat("spark1", 8, 8, 0xFFFFFF, 255);
  Flat("spark2", 8, 8, 0xFFFFFF, 255);
  using Kind = CTalkCgImageManager::Kind;
  GraphicsData sand, rain, particles;
  sand.m_SandParam = {120, 0, 300};
  rain.m_RainParam = {300, 5, 300};
  particles.m_ParticleType = 5;
  particles.m_ParticleInfo.m_ImageFile[0] = "spark1.bmp";
  particles.m_ParticleInfo.m_ImageFile[1] = "spark2.bmp";
  particles.m_ParticleInfo.m_fSpeed = 1.0f;
  particles.m_ParticleInfo.m_nAmount = 1000;
  particles.m_ParticleInfo.m_fX = 400;
  particles.m_ParticleInfo.m_fY = 300;
  const auto channels = [](const std::vector<uint32_t>& screen) {
    std::array<int, 3> lit{};
    for (const uint32_t p : screen)
      for (int c = 0; c < 3; ++c) lit[c] += (p >> (16 - 8 * c) & 0xFF) != 0;
    return lit;
  };
  const struct Case {
    const char* what;
    int kind, id;
    const GraphicsData& args;
    const char* heldAt;  // the build is held at this file's open
    std::function<void(const std::vector<uint32_t>&)> check;
  } cases[] = {
      {"sand, held after its first grain", Kind::kSand, 9998, sand, "0_000_001.bmp",
       [&](const std::vector<uint32_t>& screen) {
         const std::array<int, 3> lit = channels(screen);
         EXPECT_GT(lit[0], 50) << "grains of the first picture";
         EXPECT_GT(lit[1], 50) << "grains of the second picture";
         EXPECT_GT(lit[2], 50) << "grains of the third picture";
       }},
      {"rain, held at its picture", Kind::kRain, 9997, rain, "rain.bmp",
       [&](const std::vector<uint32_t>& screen) { EXPECT_GT(Lit(screen, 0, 0, kW, 600), 1000) << "streaks"; }},
      {"particles, held after their first picture", Kind::kParticle1, 500, particles, "spark2.bmp",
       [&](const std::vector<uint32_t>& screen) { EXPECT_GT(Lit(screen, 0, 0, kW, 600), 100) << "sparks"; }},
  };
  const struct {
    HRESULT level;
    const char* what;
  } losses[] = {{D3D_OK, "not lost"}, {D3DERR_DEVICENOTRESET, "reset at once"}, {D3DERR_DEVICELOST, "reset later"}};
  for (size_t run = 0; run < std::size(losses) * std::size(cases); ++run) {
    const Case& c = cases[run % std::size(cases)];
    const HRESULT loss = losses[run / std::size(cases)].level;
    SCOPED_TRACE(std::string(c.what) + ", " + losses[run / std::size(cases)].what);
    std::promise<void> held, go;
    std::future<void> heldSeen = held.get_future();
    const std::shared_future<void> goSeen = go.get_future().share();
    std::atomic<bool> holding{false};
    CTalkCgImageManager ahead(&config, &pool, CTalkCgImageManager::PreloadThread::kOn);
    ASSERT_TRUE(ahead.HasPreloadThread());
    const DWORD builder = ahead.GetPreloadThreadId();
    platform::SetFileOpenObserverForTesting([&, builder](const std::string& name) {
      if (GetCurrentThreadId() != builder || name.find(c.heldAt) == std::string::npos || holding.exchange(true)) return;
      held.set_value();
      // Bounded: a test that fails on the way never leaves the build held.
      goSeen.wait_for(std::chrono::seconds(60));
    });
    bool letGo = false;
    const auto release = [&] {
      if (!letGo) go.set_value();
      letGo = true;
    };
    // Whatever happens below, the build is let go and the hook gone before the manager ends its thread.
    struct AtEnd {
      std::function<void()> run;
      ~AtEnd() { run(); }
    } atEnd{[&] {
      release();
      platform::SetFileOpenObserverForTesting({});
    }};

    ASSERT_TRUE(ahead.Preload(c.kind, c.args));
    ASSERT_EQ(heldSeen.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "no open of " << c.heldAt;
    platform::ForceCooperativeLevel(loss);
    std::atomic<bool> restored{false}, returned{false};
    std::thread game([&] {
      restored = device->RestoreDevice();
      returned = true;
    });
    release();
    if (!platform::testing::WaitFor([&] { return returned.load(); }, 60000)) {
      // Neither joined nor left behind: the restore's thread uses this test's device.
      ADD_FAILURE() << "the restore never returned";
      std::abort();
    }
    game.join();
    EXPECT_EQ(restored.load(), loss != D3DERR_DEVICELOST);
    { VuskGameSDK4th::Base::Thread::CCriticalLock passOver(&ahead.GetLock()); }  // the build that was held has ended
    if (loss == D3DERR_DEVICELOST) {
      platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
      ASSERT_TRUE(device->RestoreDevice());
    }
    ahead.Restore();  // as the game does after each restore
    ASSERT_TRUE(platform::testing::WaitFor(
        [&] { return ahead.GetPreloadedCount() == 1 || ahead.GetPreloadCount() == 0; }));
    ASSERT_EQ(ahead.GetPreloadedCount(), 1u) << "the request is built once the device is back";
    const ITalkCgImageTaskBase* built = ahead.GetQueuedLayer(0);
    ASSERT_TRUE(ahead.Load(c.kind, c.id, true, c.args));
    EXPECT_EQ(ahead.GetLayer(c.id), built);
    ahead.Update();
    c.check(EffectLayerTest::Frame([&] { ahead.Draw(); }));
  }
}

}  // namespace

// What the sample game's effect pictures look like on screen, layer by layer, on the talk manager the
// chapters play on, with the built game folder's own pictures: the film grain over a scene, on each way the
// software rasteriser can draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_manager.h"
#include "base/appframe/initializer_script.h"
#include "base/testing/log_capture.h"
#include "game/testing/game_folder.h"
#include "game/testing/story_talk.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/d3d8_hooks.h"

namespace {

namespace fs = std::filesystem;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::GameLibrary::CTalkManager;

constexpr platform::RasterPaths kEveryPath[] = {platform::RasterPaths::kGeneral, platform::RasterPaths::kBaseline,
                                                platform::RasterPaths::kWide256, platform::RasterPaths::kAll};
const char* PathName(platform::RasterPaths paths) {
  switch (paths) {
    case platform::RasterPaths::kGeneral: return "general";
    case platform::RasterPaths::kBaseline: return "baseline";
    case platform::RasterPaths::kWide256: return "AVX2";
    default: return "all";
  }
}

// The tests run in build/game; the game folder is its sibling.
class SamplePictures : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    ASSERT_TRUE(gamefolder::Enter(&m_previous)) << "build the sample_data target first";
    m_init.Load("cfg\\init.ini");
  }
  void TearDown() override {
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    fs::current_path(m_previous);
    TransitionTest::TearDown();
  }

  // The talk screen as the player sees it: the layers on a cleared back buffer.
  std::vector<uint32_t> Frame(VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* device, CTalkManager& talk) {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    talk.Draw();
    device->EndScene();
    std::vector<uint32_t> screen = Screen(device);
    for (uint32_t& p : screen) p &= 0xFFFFFF;
    return screen;
  }
  // The background as "loadbg" places it.
  static void Background(CTalkManager& talk, const std::string& name) {
    talk.LoadImage(100, false, name);
    talk.SetPos(100, 0, 0);
    talk.ShowLayerNow(100);
  }
  // Commits the layers loaded since the last change with a cut and lets it finish.
  static void Cut(storytest::StoryTalk& story) {
    story.talk->UpdateCg(0, 0);
    for (int i = 0; i < 4; ++i) story.Step(false);
  }

  fs::path m_previous;
  CInitializerScript m_init;
};

// The film grain ("beginnoise", chapter 2's old film) lays specks, hairs and scratches over the scene and lets
// the rest of it through: its picture is clear but for the grain. Drawn each way the rasteriser can, the
// grain changes only a few pixels of the scene, none of them to a flat key colour, and every way draws the
// same picture.
TEST_F(SamplePictures, TheFilmGrainLetsTheSceneThroughOnEveryRasterPath) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  storytest::StoryTalk story(m_init);
  CTalkManager& talk = *story.talk;
  Background(talk, "bg\\bg_002.bmp");
  Cut(story);
  const std::vector<uint32_t> scene = Frame(device, talk);
  ASSERT_FALSE(scene.empty());
  ASSERT_TRUE(talk.LoadNoise(10000, false, transitiontest::kScreenWidth, transitiontest::kScreenHeight));
  Cut(story);
  std::vector<uint32_t> general;
  for (const platform::RasterPaths paths : kEveryPath) {
    SCOPED_TRACE(PathName(paths));
    platform::UseRasterPathsForTesting(paths);
    const std::vector<uint32_t> grain = Frame(device, talk);
    ASSERT_EQ(grain.size(), scene.size());
    size_t changed = 0, green = 0, magenta = 0;
    for (size_t i = 0; i < grain.size(); ++i) {
      changed += grain[i] != scene[i];
      green += grain[i] == 0x00FF00;
      magenta += grain[i] == 0xFF00FF;
    }
    std::printf("%s: the grain changes %zu of %zu pixels\n", PathName(paths), changed, grain.size());
    EXPECT_EQ(green, 0u);
    EXPECT_EQ(magenta, 0u);
    EXPECT_GT(changed, grain.size() / 1000) << "the grain shows";
    EXPECT_LT(changed, grain.size() / 10) << "the scene shows through the grain";
    if (paths == platform::RasterPaths::kGeneral) {
      general = grain;
    } else {
      EXPECT_TRUE(grain == general) << "draws unlike the general path";
    }
  }
}

// Chapter 5's sea waves: the background's rows sway sideways, and what their shifted ends uncover at the
// screen's left and right edges is the same sea held still beneath, never the black ground. Looked at above
// the message window over a whole swing of the wave.
TEST_F(SamplePictures, TheWavingSeaLeavesNoBlackAtTheScreensEdges) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  storytest::StoryTalk story(m_init);
  CTalkManager& talk = *story.talk;
  ASSERT_TRUE(talk.PlayScript(storytest::StoryTalk::ChapterScript(5)));
  int frame = 0;
  while (frame < 60 * 30 && !story.Step(false)) ++frame;
  ASSERT_TRUE(story.TextShown()) << "no message after " << frame << " frames";
  ASSERT_TRUE(talk.GetLayers().IsWave(100));
  constexpr int kW = transitiontest::kScreenWidth, kEdge = 12, kAbove = 400;
  int black = 0;
  // The wave moves 3 of 512 a frame: 180 frames swing every row through its whole range.
  for (int f = 0; f < 180; f += 6) {
    const std::vector<uint32_t> screen = Frame(device, talk);
    for (int y = 0; y < kAbove; ++y)
      for (int x = 0; x < kEdge; ++x) {
        black += screen[static_cast<size_t>(y) * kW + x] == 0;
        black += screen[static_cast<size_t>(y) * kW + kW - 1 - x] == 0;
      }
    for (int k = 0; k < 6; ++k) story.Step(false);
  }
  EXPECT_EQ(black, 0) << "black pixels in the edge columns";
}

// A background whose picture is missing is left out with a line in the log that names it: the black ground
// beneath shows, as it does before any background is loaded (the menus' pictures have a magenta stand-in,
// the story's layers do not).
TEST_F(SamplePictures, AMissingBackgroundIsLoggedAndLeavesTheBlackGround) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  storytest::StoryTalk story(m_init);
  CTalkManager& talk = *story.talk;
  enginetest::LogCapture log;
  Background(talk, "bg\\bg_none.bmp");
  Cut(story);
  const std::vector<uint32_t> screen = Frame(device, talk);
  ASSERT_FALSE(screen.empty());
  size_t black = 0;
  for (const uint32_t p : screen) black += p == 0;
  EXPECT_EQ(black, screen.size());
  bool named = false;
  for (const std::string& line : log.Lines()) named = named || line.find("bg_none.bmp") != std::string::npos;
  EXPECT_TRUE(named) << "no log line names the missing picture";
}

}  // namespace

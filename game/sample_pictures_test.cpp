// What the sample game's pictures look like on screen, layer by layer, on the talk manager the chapters play
// on, with the built game folder's own pictures: the film grain over a scene on each way the software
// rasteriser can draw, chapter 5's waving sea and the showcase's wave at the screen's edges, the lamp
// spirit's flames, chapter 4's wall writing beside the faces, and a missing background.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "adventure/talk_cg_image_aura.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_manager.h"
#include "base/appframe/initializer_script.h"
#include "base/testing/log_capture.h"
#include "game/testing/game_folder.h"
#include "game/testing/story_talk.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/d3d8_hooks.h"

namespace {

namespace fs = std::filesystem;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile;
using VuskGameSDK4th::GameLibrary::CAura;
using VuskGameSDK4th::GameLibrary::CTalkCgImageAura;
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
  // Black pixels in the 12 columns at the left and right edges of a screen, above the message window.
  static int BlackAtTheEdges(const std::vector<uint32_t>& screen) {
    constexpr int kW = transitiontest::kScreenWidth, kEdge = 12, kAbove = 400;
    int black = 0;
    for (int y = 0; y < kAbove; ++y)
      for (int x = 0; x < kEdge; ++x) {
        black += screen[static_cast<size_t>(y) * kW + x] == 0;
        black += screen[static_cast<size_t>(y) * kW + kW - 1 - x] == 0;
      }
    return black;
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
  int black = 0;
  // The wave moves 3 of 512 a frame: 180 frames swing every row through its whole range.
  for (int f = 0; f < 180; f += 6) {
    black += BlackAtTheEdges(Frame(device, talk));
    for (int k = 0; k < 6; ++k) story.Step(false);
  }
  EXPECT_EQ(black, 0) << "black pixels in the edge columns";
}

// The showcase's screen effect 波のゆがみ ("beginwave") sways the rows of the place it stands on for the two
// seconds it runs, and what the shifted ends uncover is the same place held still beneath: no black at the
// screen's left and right edges, drawn by every way the rasteriser can. (At any moment the rows stand at
// every point of the wave's swing, so the two seconds show the whole of it.)
TEST_F(SamplePictures, TheShowcasesWaveLeavesNoBlackAtTheScreensEdgesOnEveryRasterPath) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  storytest::StoryTalk story(m_init);
  CTalkManager& talk = *story.talk;
  story.config.SetSetting(4, 100);  // whole lines at once
  ASSERT_TRUE(talk.PlayScript("scr\\008.txt"));
  // A reader who clicks a few frames after a message and its picture changes are done, up to the click on the
  // wave's message, which starts the wave.
  const std::string wave = "波のゆがみ (beginwave)";
  std::string text;
  int frame = 0, since = 0;
  for (; frame < 60 * 600 && !talk.IsScriptEnd(); ++frame, ++since) {
    const std::string& now = talk.GetMessages().GetState().m_Message.m_Text;
    if (now != text) {
      text = now;
      since = 0;
    }
    const bool ready = story.TextShown() && !talk.IsWaiting() && !talk.GetLayers().IsTransition();
    const bool click = ready && since >= 4 && (since - 4) % 30 == 0;
    story.Step(click);
    if (click && text == wave) break;
  }
  ASSERT_EQ(text, wave) << "not reached in " << frame << " frames";
  ASSERT_TRUE(talk.GetLayers().IsWave(100));
  int looked = 0;
  std::vector<int> black(std::size(kEveryPath));
  while (talk.GetLayers().IsWave(100)) {
    if (looked++ % 12 == 0) {
      for (size_t p = 0; p < std::size(kEveryPath); ++p) {
        platform::UseRasterPathsForTesting(kEveryPath[p]);
        black[p] += BlackAtTheEdges(Frame(device, talk));
      }
    }
    story.Step(false);
  }
  EXPECT_GT(looked, 100) << "frames of the wave";
  for (size_t p = 0; p < std::size(kEveryPath); ++p)
    EXPECT_EQ(black[p], 0) << "black pixels in the edge columns on the " << PathName(kEveryPath[p]) << " path";
}

// The lamp's spirit as chapter 4 shows it (standing in the middle, scheme 1), drawn frame after frame: each
// strip of flame has its foot (the brightest rows, which end in a straight edge) behind the figure, so what
// shows of the flames rises past the figure's edge and fades as it rises; nothing of them ends in a cut. The
// flames are what the layer draws beyond the figure picture alone, outside the figure and its outline.
TEST_F(SamplePictures, TheSpiritsFlamesRiseFromBehindItAndFadeAsTheyRise) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  storytest::StoryTalk story(m_init);
  CTalkManager& talk = *story.talk;
  const std::string name = "st\\st_aka_000.bmp";
  ASSERT_TRUE(talk.LoadAura(630, true, name, 1));
  const auto size = talk.GetSize(630);
  const int left = (transitiontest::kScreenWidth - size.x) / 2, top = -10 + transitiontest::kScreenHeight - size.y;
  talk.SetPos(630, left, top);
  talk.ShowLayerNow(630);
  auto* aura = dynamic_cast<CTalkCgImageAura*>(talk.GetLayers().GetLayer(630));
  ASSERT_NE(aura, nullptr);
  ASSERT_FALSE(aura->GetAura().GetStrips().empty());

  // Where the figure and its outline lie, from their alpha planes.
  CImageFile figure, outline;
  ASSERT_TRUE(figure.Open(name.c_str()));
  ASSERT_TRUE(outline.Open(CTalkCgImageAura::OutlineName(name).c_str()));
  ASSERT_NE(figure.GetAlphaBits(), nullptr);
  ASSERT_NE(outline.GetAlphaBits(), nullptr);
  const auto alpha = [](const CImageFile& picture, int x, int y) {
    return static_cast<int>(picture.GetAlphaBits()[static_cast<size_t>(y) * picture.GetAlphaPitch() + x]);
  };
  int feetShowing = 0;
  for (const CAura::Strip& strip : aura->GetAura().GetStrips())
    for (int y = strip.m_Height - 6; y <= strip.m_Height - 3; ++y)
      for (int x = strip.m_X; x < strip.m_Right; ++x) feetShowing += alpha(figure, x, y) != 255;
  EXPECT_EQ(feetShowing, 0) << "pixels of the strips' feet outside the figure";

  std::vector<uint32_t> lit;
  for (int frame = 0; frame < 160; ++frame) {
    story.Step(false);
    lit = Frame(device, talk);
  }
  story.config.SetSetting(1, 0);  // effects off: the figure alone
  const std::vector<uint32_t> plain = Frame(device, talk);
  constexpr int kW = transitiontest::kScreenWidth, kH = transitiontest::kScreenHeight;
  // The flames' brightness at each screen pixel outside the figure and its outline; -1 elsewhere.
  std::vector<int> flame(static_cast<size_t>(kW) * kH, -1);
  int shown = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int px = x - left, py = y - top;
      if (px < 0 || py < 0 || px >= size.x || py >= size.y) continue;
      if (alpha(figure, px, py) != 0 || alpha(outline, px, py) != 0) continue;
      const size_t i = static_cast<size_t>(y) * kW + x;
      int most = 0;
      for (int shift : {0, 8, 16})
        most = std::max(most, static_cast<int>((lit[i] >> shift) & 0xFF) - static_cast<int>((plain[i] >> shift) & 0xFF));
      flame[i] = most;
      shown += most > 32;
    }
  // Down each column the flames brighten smoothly towards the figure: no row ends them in a cut.
  int cut = 0;
  for (int y = 0; y + 1 < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int a = flame[static_cast<size_t>(y) * kW + x], b = flame[static_cast<size_t>(y + 1) * kW + x];
      if (a >= 0 && b >= 0) cut = std::max(cut, std::abs(a - b));
    }
  std::printf("flames: %d pixels lit past the figure, largest step between rows %d\n", shown, cut);
  EXPECT_GT(shown, 2000) << "the flames show past the figure";
  EXPECT_LT(cut, 64) << "a flame ends in a cut";
}

// Chapter 4's writing on the lamp room's wall (光は、受け継ぐ者の手に, the text layer 700) as the player reads it
// under 彩's line about it, with 彩 and 健 standing left and right: once it has faded in, what it draws on the
// screen (the pixels that change when it alone is taken away) touches neither face. A face is the box of the
// skin-coloured pixels of the head in the character's picture, where the layer stands.
TEST_F(SamplePictures, ChapterFoursWallWritingCoversNeitherFace) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  storytest::StoryTalk story(m_init);
  CTalkManager& talk = *story.talk;
  story.config.SetSetting(4, 100);  // whole lines at once
  ASSERT_TRUE(talk.PlayScript(storytest::StoryTalk::ChapterScript(4)));
  // A reader who clicks a few frames after each message and its picture changes, up to the writing's message.
  const std::string line = "見て、壁に字が……。写真の裏と同じ言葉だ。";
  std::string text;
  int frame = 0, since = 0;
  for (; frame < 60 * 120 && !talk.IsScriptEnd(); ++frame, ++since) {
    const std::string& now = talk.GetMessages().GetState().m_Message.m_Text;
    if (now != text) {
      text = now;
      since = 0;
    }
    const bool ready = story.TextShown() && !talk.IsWaiting() && !talk.GetLayers().IsTransition();
    if (ready && text == line) break;
    story.Step(ready && since >= 4 && (since - 4) % 30 == 0);
  }
  ASSERT_EQ(text, line) << "not reached in " << frame << " frames";
  // The writing fades in over a second and a half.
  for (int k = 0; k < 120; ++k) story.Step(false);
  ASSERT_NE(talk.GetLayers().GetLayer(700), nullptr);
  const std::vector<uint32_t> with = Frame(device, talk);
  talk.HideLayerNow(700);
  const std::vector<uint32_t> without = Frame(device, talk);

  constexpr int kW = transitiontest::kScreenWidth;
  int writing = 0, wLeft = kW, wTop = transitiontest::kScreenHeight, wRight = -1, wBottom = -1;
  for (size_t i = 0; i < with.size(); ++i) {
    if (with[i] == without[i]) continue;
    ++writing;
    const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
    wLeft = std::min(wLeft, x);
    wRight = std::max(wRight, x);
    wTop = std::min(wTop, y);
    wBottom = std::max(wBottom, y);
  }
  std::printf("the writing: %d pixels within (%d, %d)-(%d, %d)\n", writing, wLeft, wTop, wRight, wBottom);
  EXPECT_GT(writing, 2000) << "pixels of the writing";
  // 彩 stands at the left (layer 400), 健 at the right (layer 300).
  for (const auto& [layer, picture] : {std::pair{400, "st\\st_aya_000.bmp"}, std::pair{300, "st\\st_ken_000.bmp"}}) {
    SCOPED_TRACE(picture);
    const auto* figure = talk.GetLayers().GetLayer(layer);
    ASSERT_NE(figure, nullptr);
    CImageFile image;
    ASSERT_TRUE(image.Open(picture));
    ASSERT_EQ(image.GetBitCount(), 24);
    const SIZE size = image.GetSize();
    // The head's skin: the face's colour in the picture's top quarter (below it the neck and the hands).
    int left = size.cx, top = size.cy, right = -1, bottom = -1;
    for (int y = 0; y < size.cy / 4; ++y)
      for (int x = 0; x < size.cx; ++x) {
        const uint8_t* p = image.GetBits() + static_cast<ptrdiff_t>(size.cy - 1 - y) * image.GetPitch() + 3 * x;
        if (p[2] != 250 || p[1] != 220 || p[0] != 195) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    ASSERT_GE(right, left) << "no face in the picture";
    const POINT at = figure->GetPos();
    int covered = 0;
    for (int y = at.y + top; y <= at.y + bottom; ++y)
      for (int x = at.x + left; x <= at.x + right; ++x) {
        const size_t i = static_cast<size_t>(y) * kW + x;
        covered += with[i] != without[i];
      }
    std::printf("%s: face (%ld, %ld)-(%ld, %ld) on screen, %d of its pixels under the writing\n", picture,
                static_cast<long>(at.x + left), static_cast<long>(at.y + top), static_cast<long>(at.x + right),
                static_cast<long>(at.y + bottom), covered);
    EXPECT_EQ(covered, 0) << "pixels of the face the writing covers";
  }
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

// The sample game's talk-screen data on the software device, read from the built game folder the way the talk
// screen reads it: the choices laid out by the "Select" keys of its "cfg\init.ini", and the five slash
// sequences playing through with the cuts, strikes, sparks and sounds the folder holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_cg_image_sand.h"
#include "adventure/talk_cg_image_zangeki.h"
#include "adventure/talk_selection_manager.h"
#include "adventure/testing/fake_sound.h"
#include "base/appframe/initializer_script.h"
#include "game/testing/game_folder.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/hooks.h"
#include "sound/audio_file.h"

namespace {

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile;
using VuskGameSDK4th::Base::Sound::CAudioFile;
using namespace VuskGameSDK4th::GameLibrary;

// The tests run in build/game; the game folder is its sibling.
class SampleTalk : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    // The device's system report reaches the disk from a thread of its own: it is written before a test
    // watches which files the game opens.
    if (g3d::CD3DDeviceCaps* caps = device->GetDeviceCaps()) caps->WaitForSystemReport();
    ASSERT_TRUE(gamefolder::Enter(&previous)) << "build the sample_data target first";
    init.Load("cfg\\init.ini");
    config = std::make_unique<CConfigData>(init);
    config->Reset();
  }
  void TearDown() override {
    fs::current_path(previous);
    TransitionTest::TearDown();
  }

  g3d::CD3DDevice* device = nullptr;
  fs::path previous;
  CInitializerScript init;
  std::unique_ptr<CConfigData> config;
};

// The colour of a picture's pixel, counted from its top.
uint32_t PixelOf(const CImageFile& picture, int x, int y) {
  const uint8_t* p = picture.GetBits() + static_cast<ptrdiff_t>(picture.GetSize().cy - 1 - y) * picture.GetPitch() + 3 * x;
  return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

TEST_F(SampleTalk, AChoiceOfThreeShowsThreeButtonsWhereTheKeysPlaceThem) {
  CTalkSelectionManager choices(config.get(), init);
  const std::vector<std::string> names = {"obj\\e_001_000.bmp", "obj\\e_001_001.bmp", "obj\\e_001_002.bmp"};
  choices.SetChoices(names);
  choices.Show();
  ASSERT_TRUE(device->ClearTarget(0xFF000000));
  ASSERT_TRUE(device->BeginScene());
  choices.Draw();
  ASSERT_TRUE(device->EndScene());
  const std::vector<uint32_t> screen = Screen(device);
  ASSERT_EQ(screen.size(), 800u * 600u);

  const int rows = init.GetInt("SelectPlateDivideNum");
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("choice " + std::to_string(i + 1));
    const std::string key = "SelectButton" + std::to_string(i + 1);
    const int x = init.GetInt((key + "PosX").c_str());
    const int y = init.GetInt((key + "PosY").c_str());
    CImageFile picture;
    ASSERT_TRUE(picture.Open(names[static_cast<size_t>(std::min(i, 2))].c_str()));
    const int w = picture.GetSize().cx, h = picture.GetSize().cy / rows;
    // The button's first cell (normal) lies on the screen pixel for pixel; a fourth place holds no button.
    int same = 0;
    for (int j = 0; j < h; ++j)
      for (int k = 0; k < w; ++k) same += screen[static_cast<size_t>(y + j) * 800 + x + k] == PixelOf(picture, k, j);
    if (i < 3)
      EXPECT_EQ(same, w * h);
    else
      EXPECT_LT(same, w * h / 10);
  }
}

// A restore of the device gives the rain's streak back empty (it was copied, not loaded from a file); the
// layer's Restore copies it again from the picture the reset kept, without reading the file, and the frame
// is the one drawn before the loss.
TEST_F(SampleTalk, TheRainDrawsTheSameFrameAfterARestoreOnceItsOwnRestoreRan) {
  CTalkCgImageRain rain;
  rain.SetConfig(config.get());
  ASSERT_TRUE(rain.Load(160, 0, 300));
  const auto frame = [&] {
    EXPECT_TRUE(device->ClearTarget(0xFF000000));
    EXPECT_TRUE(device->BeginScene());
    rain.Draw();
    EXPECT_TRUE(device->EndScene());
    return Screen(device);
  };
  const std::vector<uint32_t> before = frame();
  ASSERT_EQ(before.size(), 800u * 600u);
  ASSERT_GT(std::count_if(before.begin(), before.end(), [](uint32_t p) { return p != 0; }), 1000);

  ASSERT_TRUE(device->RestoreDevice());
  std::vector<std::string> opened;
  platform::SetFileOpenObserverForTesting([&](const std::string& name) { opened.push_back(name); });
  rain.Restore();
  platform::SetFileOpenObserverForTesting({});
  EXPECT_TRUE(opened.empty()) << opened.front();
  EXPECT_TRUE(frame() == before);
}

// The sand only reads its grains after their load (the part of each that can show), so a device reset keeps
// them as they were loaded: the restore reads no file, and the frame is the one drawn before the loss.
TEST_F(SampleTalk, TheSandsGrainsComeThroughARestoreWithoutBeingReadAgain) {
  CTalkCgImageSand sand;
  sand.SetConfig(config.get());
  ASSERT_TRUE(sand.Load(176, 0, 300));
  const auto frame = [&] {
    EXPECT_TRUE(device->ClearTarget(0xFF000000));
    EXPECT_TRUE(device->BeginScene());
    sand.Draw();
    EXPECT_TRUE(device->EndScene());
    return Screen(device);
  };
  const std::vector<uint32_t> before = frame();
  ASSERT_GT(std::count_if(before.begin(), before.end(), [](uint32_t p) { return p != 0; }), 100);

  std::vector<std::string> opened;
  platform::SetFileOpenObserverForTesting([&](const std::string& name) { opened.push_back(name); });
  ASSERT_TRUE(device->RestoreDevice());
  sand.Restore();
  platform::SetFileOpenObserverForTesting({});
  EXPECT_TRUE(opened.empty()) << opened.front();
  EXPECT_TRUE(frame() == before);
}

TEST_F(SampleTalk, EverySlashSequencePlaysThroughWithThePicturesAndSoundsOfTheFolder) {
  adventuretest::FakeSounds sounds;
  struct Case {
    int type, first, second;
  };
  std::vector<Case> cases = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}};
  // Every cut, through the one-cut sequence and the sequence that ends in a zoom.
  for (int cut = 0; cut < 12; ++cut) {
    cases.push_back({1, cut % 2, cut});
    cases.push_back({4, 0, cut});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " with " + std::to_string(c.first) + ", " + std::to_string(c.second));
    CTalkCgImageZangeki layer(sounds.Factory());
    layer.SetConfig(config.get());
    ASSERT_TRUE(layer.Create(c.type, c.first, c.second));
    for (int frames = 0; !layer.IsEnd() && frames < 400; ++frames) layer.Update();
    EXPECT_TRUE(layer.IsEnd());
    // The last frame stays on screen: it draws.
    ASSERT_TRUE(device->BeginScene());
    layer.Draw();
    ASSERT_TRUE(device->EndScene());
    // Every picture the sequence showed came from the folder.
    CZangekiBase* effect = layer.GetEffect();
    for (int i = 0; const auto* picture = effect->GetPicture(i); ++i) EXPECT_TRUE(picture->IsLoaded()) << i;
    if (auto* strikes = dynamic_cast<CZangeki1*>(effect)) {
      EXPECT_TRUE(strikes->GetSparks().Init());
    }
  }
  // Every sound the sequences opened is in the folder and decodes (the sounds themselves went with their layers).
  int opened = 0;
  for (const std::string& call : sounds.Take()) {
    const size_t open = call.find(" Open ");
    if (open == std::string::npos) continue;
    const std::string file = call.substr(open + 6);
    SCOPED_TRACE(file);
    CAudioFile audio;
    EXPECT_TRUE(audio.Open(file.c_str()));
    ++opened;
  }
  EXPECT_EQ(opened, 3 + 2 * 1 + 2 + 12 * 1 + 12 * 2) << "every slot of every sequence that was made";
}

}  // namespace

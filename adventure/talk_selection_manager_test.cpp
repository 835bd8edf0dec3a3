#include "adventure/talk_selection_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adventure/talk_manager.h"
#include "adventure/testing/recording_target.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/transition/testing/transition_fixture.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBackground = 0xFFFFFF;
// White under black at alpha 160: 255 x 95 / 255 in every channel, give or take the rounding of the blend.
constexpr int kShaded = 0x5F;
constexpr uint32_t kPlate = 0x3050A0;
// The rows of a choice picture: normal, cursor over, pushed; none of them the colour key.
constexpr uint32_t kRows[3] = {0xC02020, 0x2020C0, 0x808000};
constexpr int kChoiceW = 40, kRowH = 10;

// Works in `folder` while it lives.
struct InFolder {
  explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous); }
  fs::path previous = fs::current_path();
};

class ChoicesTest : public transitiontest::TransitionTest {
 protected:
  ChoicesTest() : config(adventuretest::ScreenOf800x600()) { config.Reset(); }
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    plate = Write("plate", 300, 400, [](int, int) { return kPlate; });
    for (int n = 0; n < 3; ++n)
      choices.push_back(Write("choice" + std::to_string(n), kChoiceW, 3 * kRowH, [](int, int y) { return kRows[y / kRowH]; }));
  }
  std::string Write(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture.pixels.push_back(colour(x, y));
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    return dir.Engine(name + ".bmp");
  }
  /// The keys of a plate at (100, 50) and buttons n at (200, 60 n + 40).
  CInitializerScript Keys(const char* divide = nullptr) {
    CInitializerScript init;
    init.Add("SelectPlateFilename", plate);
    init.Add("SelectPlatePosX", "100");
    init.Add("SelectPlatePosY", "50");
    for (int n = 1; n <= 9; ++n) init.Add("SelectButton" + std::to_string(n) + "PosX", "200");
    for (int n = 1; n <= 9; ++n) init.Add("SelectButton" + std::to_string(n) + "PosY", std::to_string(60 * n + 40));
    if (divide) init.Add("SelectPlateDivideNum", divide);
    return init;
  }
  uint32_t Pixel(int x, int y) {
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer())) return 0xDEADBEEF;
    return back.GetPixel(x, y) & 0xFFFFFF;
  }
  void DrawFrame(CTalkSelectionManager& choices) {
    ASSERT_TRUE(device->ClearTarget(0xFF000000 | kBackground));
    ASSERT_TRUE(device->BeginScene());
    choices.Draw();
    ASSERT_TRUE(device->EndScene());
  }
  static bool Near(uint32_t pixel, int grey) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>(pixel >> shift & 0xFF) - grey) > 2) return false;
    return true;
  }
  /// The colour at the middle of choice n's button (0 to 2).
  uint32_t ButtonPixel(int n) { return Pixel(200 + kChoiceW / 2, 60 * (n + 1) + 40 + kRowH / 2); }

  g3d::CD3DDevice* device = nullptr;
  enginetest::TempFolder dir;
  CConfigData config;
  std::string plate;
  std::vector<std::string> choices;
};

TEST_F(ChoicesTest, AChoiceOfThreeShowsThreeButtonsOverTheDarkenedScreen) {
  CTalkSelectionManager selection(&config, Keys());
  selection.SetChoices(choices);
  DrawFrame(selection);
  EXPECT_EQ(Pixel(5, 5), kBackground) << "stored, not shown";

  selection.Show();
  EXPECT_TRUE(selection.GetState().m_bSelecting);
  DrawFrame(selection);
  EXPECT_TRUE(Near(Pixel(5, 5), kShaded)) << std::hex << Pixel(5, 5);
  EXPECT_TRUE(Near(Pixel(799, 599), kShaded));
  EXPECT_EQ(Pixel(110, 60), kPlate);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(ButtonPixel(n), kRows[0]) << n;
  EXPECT_EQ(Pixel(220, 4 * 60 + 45), kPlate) << "no fourth button";

  // The cursor over the second choice; then a click on the first, which the later buttons never see.
  EXPECT_TRUE(selection.InputToChoices(210, 165, false));
  EXPECT_FALSE(selection.InputToChoices(10, 10, false));
  EXPECT_TRUE(selection.InputToChoices(210, 165, false));
  DrawFrame(selection);
  EXPECT_EQ(ButtonPixel(0), kRows[0]);
  EXPECT_EQ(ButtonPixel(1), kRows[1]);
  EXPECT_TRUE(selection.InputToChoices(210, 105, true));
  EXPECT_TRUE(selection.GetButton(0).IsPushDown());
  EXPECT_TRUE(selection.GetButton(1).IsIntersectMouse()) << "the click ended the round before the second button";
  DrawFrame(selection);
  EXPECT_EQ(ButtonPixel(0), kRows[2]);

  // Shown again while built: the buttons stay as they are. Hidden: nothing is drawn and nothing is held.
  selection.Show();
  EXPECT_TRUE(selection.GetButton(0).IsPush());
  selection.Hide();
  EXPECT_FALSE(selection.GetButton(0).IsValid());
  EXPECT_FALSE(selection.GetState().m_bSelecting);
  EXPECT_FALSE(selection.InputToChoices(210, 105, true));
  DrawFrame(selection);
  EXPECT_EQ(Pixel(5, 5), kBackground);
}

TEST_F(ChoicesTest, TheDivisionOfAChoicePicture) {
  struct Case {
    const char* divide;
    int rows;
  };
  for (const Case& c : {Case{nullptr, 3}, Case{"0", 3}, Case{"-4", 3}, Case{"3", 3}, Case{"5", 5}, Case{"1", 1}}) {
    CTalkSelectionManager selection(&config, Keys(c.divide));
    selection.SetChoices({choices[0]});
    selection.Show();
    int w = 0, h = 0;
    selection.GetButton(0).GetSize(w, h);
    EXPECT_EQ(w, kChoiceW) << (c.divide ? c.divide : "missing");
    EXPECT_EQ(h, 3 * kRowH / c.rows) << (c.divide ? c.divide : "missing");
  }
}

TEST_F(ChoicesTest, CountsAreHeldToTheSlotsAndPlaces) {
  CTalkSelectionManager selection(&config, Keys());
  selection.SetChoices(std::vector<std::string>(25, choices[0]));
  const TalkSelectionManagerData data = selection.GetState();
  EXPECT_EQ(data.m_Count, 20);
  EXPECT_EQ(data.m_Choice[19], choices[0]);
  selection.Show();
  // Nine places in the keys: the choices beyond them get no button.
  EXPECT_TRUE(selection.GetButton(8).IsValid());
  EXPECT_FALSE(selection.GetButton(9).IsValid());
  EXPECT_FALSE(selection.GetButton(19).IsValid());

  // A picture that does not load gives no button and leaves the others.
  selection.SetChoices({choices[0], dir.Engine("missing.bmp"), choices[2]});
  EXPECT_FALSE(selection.GetButton(0).IsValid()) << "new choices hide the old";
  selection.Show();
  EXPECT_TRUE(selection.GetButton(0).IsValid());
  EXPECT_FALSE(selection.GetButton(1).IsValid());
  EXPECT_TRUE(selection.GetButton(2).IsValid());
}

TEST_F(ChoicesTest, ARestoredGameShowsItsChoicesAgain) {
  // The game's pictures, named as the game names them: from its folder.
  const InFolder inGame(dir.Path());
  TalkSelectionManagerData saved;
  {
    CTalkSelectionManager selection(&config, Keys());
    selection.SetChoices({"choice0.bmp", "choice1.bmp", "choice2.bmp"});
    selection.Show();
    saved = selection.GetState();
  }
  CTalkSelectionManager selection(&config, Keys());
  selection.Restore(saved);
  EXPECT_TRUE(selection.IsShown());
  DrawFrame(selection);
  EXPECT_TRUE(Near(Pixel(5, 5), kShaded));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(ButtonPixel(n), kRows[0]) << n;

  // Counts from a damaged save are held to the slots; a save without choices leaves the screen alone.
  for (int count : {-3, 99}) {
    TalkSelectionManagerData odd = saved;
    odd.m_Count = count;
    CTalkSelectionManager other(&config, Keys());
    other.Restore(odd);
    EXPECT_EQ(other.GetState().m_Count, count < 0 ? 0 : 20);
  }
  saved.m_bSelecting = false;
  CTalkSelectionManager none(&config, Keys());
  none.Restore(saved);
  EXPECT_FALSE(none.IsShown());
}

// A save names the choice pictures the game opens when it is loaded: the talk manager's restore opens those
// inside the game's data and no other (a rooted name, a parent step), each refused one keeping its place.
TEST_F(ChoicesTest, ARestoreOpensOnlyChoicePicturesInsideTheGame) {
  fs::create_directories(dir.Path() / "game" / "sel");
  const InFolder inGame(dir.Path() / "game");
  fs::copy_file(dir.Path() / "choice0.bmp", dir.Path() / "game" / "sel" / "choice0.bmp");
  TalkManagerData data;
  data.m_Selection.m_bSelecting = true;
  data.m_Selection.m_Count = 3;
  data.m_Selection.m_Choice[0] = "sel\\choice0.bmp";
  data.m_Selection.m_Choice[1] = "..\\choice1.bmp";  // there, one folder up
  data.m_Selection.m_Choice[2] = choices[2];          // there, by its full name
  TalkManagerParts parts;
  parts.choices = std::make_unique<CTalkSelectionManager>(&config, Keys());
  CTalkManager talk(&config, nullptr, nullptr, nullptr, false, std::move(parts));
  talk.Restore(data);
  ASSERT_TRUE(talk.GetChoices().IsShown());
  ASSERT_TRUE(device->ClearTarget(0xFF000000 | kBackground));
  ASSERT_TRUE(device->BeginScene());
  talk.Draw();
  ASSERT_TRUE(device->EndScene());
  EXPECT_EQ(ButtonPixel(0), kRows[0]);
  EXPECT_EQ(ButtonPixel(1), kPlate) << "no button";
  EXPECT_EQ(ButtonPixel(2), kPlate) << "no button";
  const TalkSelectionManagerData state = talk.GetState().m_Selection;
  EXPECT_EQ(state.m_Count, 3) << "the choices keep their places";
  EXPECT_EQ(state.m_Choice[0], "sel\\choice0.bmp");
  EXPECT_EQ(state.m_Choice[1], "");
  EXPECT_EQ(state.m_Choice[2], "");
}

}  // namespace

// The configuration screen outside a running game: the sample game's pictures on the software device, the
// application's settings record, and the player's input fed frame by frame. Clicks go to the middle of the
// buttons and gauges where the screen placed them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app.h"
#include "game/config_scene.h"
#include "game/testing/game_folder.h"
#include "gamebase/scene_task_control.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/d3d8_hooks.h"

namespace {

namespace fs = std::filesystem;

class ConfigScreen : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(gamefolder::Enter(&previous)) << "build the sample game first";
    app = std::make_unique<CApp>();
    app->GetConfigData().SetDefaults();
    app->SetSceneControlForTesting(&control);
    NewScene();
  }
  void TearDown() override {
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    scene.reset();
    if (app) app->SetSceneControlForTesting(nullptr);
    app.reset();
    fs::current_path(previous);
    TransitionTest::TearDown();
  }

  void NewScene() {
    scene.reset();
    scene = std::make_unique<CConfigScene>();
    scene->SetMediator(app.get());
    scene->Initialize();
  }
  int Setting(int i) { return app->GetConfigData().GetSetting(i); }
  void SetSetting(int i, int value) {
    app->GetConfigData().SetSetting(i, value);
    scene->ShowConfig();
  }

  void Frame(int x, int y, bool click = false, bool down = false, bool cancel = false) {
    scene->Step({x, y, click, down || click, cancel});
  }
  // The cursor comes onto the point, the button goes down and up, and the cursor rests there.
  void ClickAt(int x, int y) {
    Frame(x, y);
    Frame(x, y, true);
    Frame(x, y);
  }
  static POINT Centre(VuskGameSDK4th::GameBase::IButton& button) {
    int l = 0, t = 0, r = 0, b = 0;
    button.GetRect(l, t, r, b);
    return {(l + r) / 2, (t + b) / 2};
  }
  void ClickSetting(int i) {
    const POINT p = Centre(scene->GetSettingButton(i));
    ClickAt(p.x, p.y);
  }
  void ClickMenu(int i) {
    const POINT p = Centre(scene->GetMenuButton(i));
    ClickAt(p.x, p.y);
  }
  // The cursor goes away from every button and the buttons that pop up by themselves do so.
  void Rest() {
    for (int i = 0; i < 10; ++i) Frame(20, 580);
  }

  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* device = nullptr;
  fs::path previous;
  std::unique_ptr<CApp> app;
  VuskGameSDK4th::GameBase::CSceneTaskControl control;
  std::unique_ptr<CConfigScene> scene;
};

// Every setting button: its setting before the click, and after it. The switches that cannot be used here
// change nothing; the minus and plus buttons stop at 0 and at their maximum.
TEST_F(ConfigScreen, EverySettingButtonSetsItsSettingWithinItsRange) {
  struct Row {
    int button, setting, before, after;
  };
  const Row rows[] = {
      {0, 0, 32, 0},    {1, 0, 0, 32},    {2, 0, 0, 16},    {3, 0, 24, 32},   {3, 0, 16, 32},
      {4, 1, 0, 1},     {5, 1, 1, 0},     {6, 2, 0, 1},     {7, 2, 1, 0},     {8, 13, 0, 1},
      {9, 13, 1, 0},    {10, 14, 0, 1},   {11, 14, 1, 0},   {12, 7, 0, 1},    {13, 7, 1, 0},
      {14, 11, 1, 0},   {15, 11, 0, 2},   {18, 11, 0, 1},   {16, 11, 0, 0},   {17, 11, 0, 0},
      {19, 100, 0, 0},  {25, 106, 100, 100}, {32, 113, 0, 0},
      {36, 6, 50, 49},  {36, 6, 0, 0},    {37, 6, 99, 100}, {37, 6, 100, 100},
      {38, 4, 50, 49},  {39, 4, 50, 51},  {40, 5, 0, 0},    {41, 5, 100, 100},
      {42, 12, 0, 0},   {42, 12, 200, 199}, {43, 12, 100, 101}, {43, 12, 199, 200}, {43, 12, 200, 200},
      {44, 8, 50, 49},  {45, 8, 100, 100}, {46, 9, 1, 0},    {47, 9, 99, 100},
      {48, 10, 50, 50}, {49, 10, 50, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("button " + std::to_string(row.button) + " from " + std::to_string(row.before));
    SetSetting(row.setting, row.before);
    ClickSetting(row.button);
    EXPECT_EQ(Setting(row.setting), row.after);
    if (row.button < 16 && row.before != row.after) {
      EXPECT_TRUE(scene->GetSettingButton(row.button).IsPush());
    }
    Rest();
  }
}

// What the switches show for a setting's value, set from outside the screen.
// The side column: the pages this screen does not lead to are disabled; its own page shows pushed and a
// click on it changes nothing.
TEST_F(ConfigScreen, TheSideColumnShowsItsOwnPagePushedAndTheOthersDisabled) {
  namespace gb = VuskGameSDK4th::GameBase;
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(scene->GetMenuButton(i).GetLook(), gb::kLookDisabled) << i;
  gb::CButtonEx& own = scene->GetMenuButton(5);
  EXPECT_EQ(own.GetLook(), gb::kLookPushed);
  ClickMenu(5);
  EXPECT_TRUE(own.IsPush());
  EXPECT_FALSE(own.IsPushUp());
  EXPECT_NE(own.GetLook(), gb::kLookDisabled);
}

TEST_F(ConfigScreen, SwitchesShowTheSettingsAndTheUnusableOnesStayDisabled) {
  auto pushed = [this](std::initializer_list<int> buttons) {
    std::string s;
    for (int b : buttons) s += scene->GetSettingButton(b).IsPush() ? '1' : '0';
    return s;
  };
  // A colour depth the screen does not offer counts as full screen, with neither depth marked.
  for (const auto& [display, expected] : std::vector<std::pair<int, std::string>>{
           {0, "1000"}, {16, "0110"}, {24, "0100"}, {32, "0101"}}) {
    SetSetting(0, display);
    EXPECT_EQ(pushed({0, 1, 2, 3}), expected) << display;
  }
  // Right-click values 0 to 4 mark buttons 14, 18, 15, 16, 17.
  for (const auto& [value, expected] : std::vector<std::pair<int, std::string>>{
           {0, "10000"}, {1, "00001"}, {2, "01000"}, {3, "00100"}, {4, "00010"}}) {
    SetSetting(11, value);
    EXPECT_EQ(pushed({14, 15, 16, 17, 18}), expected) << value;
  }
  SetSetting(101, 0);
  EXPECT_EQ(pushed({19, 20}), "10");
  for (int b : {16, 17, 19, 25, 32, 35, 48, 49}) EXPECT_TRUE(scene->GetSettingButton(b).IsDisable()) << b;
  EXPECT_FALSE(scene->GetSettingButton(30).IsValid());
}

TEST_F(ConfigScreen, GaugesStepByTenOnAPressAndFollowTheKnobWhenDragged) {
  const auto& gauges = CConfigScene::Gauges();
  // A press right of the BGM knob raises the volume by ten, stopping at 100; left of it lowers it.
  const RECT bgm = scene->GetGaugeRect(4);
  ASSERT_GT(bgm.right, bgm.left);
  struct Press {
    int before;
    bool right;
    int after;
  };
  for (const Press& p : {Press{50, true, 60}, Press{95, true, 100}, Press{50, false, 40}, Press{5, false, 0}}) {
    SetSetting(8, p.before);
    const int x = p.right ? bgm.right - 1 : bgm.left;
    ClickAt(x, (bgm.top + bgm.bottom) / 2);
    EXPECT_EQ(Setting(8), p.after) << p.before;
    EXPECT_FALSE(scene->IsDragging());
  }
  // The voice gauge is never drawn, yet its area takes the press like the others.
  SetSetting(10, 50);
  const RECT voice = scene->GetGaugeRect(6);
  ClickAt(voice.right - 1, voice.top + 1);
  EXPECT_EQ(Setting(10), 60);

  // The wait-speed knob dragged past the bar's end gives 200; dragged back to the bar's start, 0.
  SetSetting(12, 100);
  const RECT knob = scene->GetKnobRect(3);
  const int y = (knob.top + knob.bottom) / 2;
  Frame(knob.left + 2, y);
  Frame(knob.left + 2, y, true);
  EXPECT_TRUE(scene->IsDragging());
  const int width = scene->GetBarWidth();
  ASSERT_GT(width, 0);
  EXPECT_EQ(Setting(12), (knob.left + 2 - gauges[3].barX) * 200 / width);
  Frame(gauges[3].barX + width / 4, y, false, true);
  EXPECT_EQ(Setting(12), width / 4 * 200 / width);
  Frame(gauges[3].barX + 400, y, false, true);
  EXPECT_EQ(Setting(12), 200);
  Frame(gauges[3].barX - 50, y, false, true);
  EXPECT_EQ(Setting(12), 0);
  Frame(gauges[3].barX + 400, y, false, true);
  Frame(gauges[3].barX + 400, y);  // let go
  EXPECT_FALSE(scene->IsDragging());
  Frame(gauges[3].barX, y);
  EXPECT_EQ(Setting(12), 200);
}

// The numbers over the gauges, read back from the draws of the digit picture.
TEST_F(ConfigScreen, NumbersShowTheirDigitsAndTheWaitSpeedShowsItsTime) {
  platform::RecordingDevice* recorder = Record(device);
  const SIZE digits = scene->GetDigitsPicture().GetSize();
  ASSERT_GT(digits.cx, 0);
  const float cell = digits.cx / 12.0f;
  // The cells drawn on one line of the screen, left to right.
  auto cellsAt = [&](float y) {
    recorder->ClearCalls();
    EXPECT_TRUE(device->BeginScene());
    scene->Draw();
    EXPECT_TRUE(device->EndScene());
    std::vector<std::pair<int, int>> cells;
    // The picture may lie in tiles of different texture widths; a cell's texel span tells which tile it was
    // drawn from, and its start where in the picture it lies.
    const auto& picture = scene->GetDigitsPicture();
    for (const transitiontest::DrawnQuad& q : Quads(recorder, 1.0f, 1.0f)) {
      if (q.top != y || q.right - q.left != cell || q.bottom - q.top != digits.cy) continue;
      int start = 0;
      for (int t = 0; t < picture.GetTileCount().cx; ++t) {
        const float width = static_cast<float>(picture.GetTileTextureSize(t, 0).cx);
        if (std::abs((q.srcRight - q.srcLeft) * width - cell) < 0.01f) {
          cells.emplace_back(static_cast<int>(q.left), static_cast<int>((start + q.srcLeft * width) / cell + 0.5f));
          break;
        }
        start += picture.GetTileSize(t, 0).cx;
      }
    }
    return cells;
  };
  using Cells = std::vector<std::pair<int, int>>;
  SetSetting(6, 5);
  EXPECT_EQ(cellsAt(226), (Cells{{284, 5}}));
  SetSetting(6, 100);
  EXPECT_EQ(cellsAt(226), (Cells{{252, 1}, {268, 0}, {284, 0}}));
  SetSetting(8, 47);
  EXPECT_EQ(cellsAt(244), (Cells{{544, 4}, {562, 7}}));
  // Wait speed 200 is no wait: the times sign, 0, the point, 0, 0; 0 is twice the time.
  SetSetting(12, 200);
  EXPECT_EQ(cellsAt(471), (Cells{{232, 10}, {250, 0}, {268, 11}, {286, 0}, {304, 0}}));
  SetSetting(12, 0);
  EXPECT_EQ(cellsAt(471), (Cells{{232, 10}, {250, 2}, {268, 11}, {286, 0}, {304, 0}}));
}

TEST_F(ConfigScreen, CancelPutsBackTheSettingsOfTheEntryDefaultsTheGamesOwnAndOkKeepsTheChanges) {
  SetSetting(8, 30);
  SetSetting(0, 0);
  NewScene();  // entered with these
  ClickSetting(1);  // full screen
  ClickSetting(45);
  Rest();
  ASSERT_EQ(Setting(0), 32);
  ASSERT_EQ(Setting(8), 31);
  ClickMenu(CConfigScene::kMenuCancel);
  EXPECT_TRUE(scene->IsLeaving());
  EXPECT_EQ(Setting(0), 0);
  EXPECT_EQ(Setting(8), 30);

  NewScene();
  SetSetting(4, 7);
  ClickMenu(CConfigScene::kMenuDefaults);
  EXPECT_FALSE(scene->IsLeaving());
  EXPECT_EQ(Setting(4), 50);
  EXPECT_EQ(Setting(8), 80);
  Rest();
  EXPECT_FALSE(scene->GetMenuButton(CConfigScene::kMenuDefaults).IsPush()) << "defaults pops up";
  ClickSetting(44);
  ClickMenu(CConfigScene::kMenuOk);
  EXPECT_TRUE(scene->IsLeaving());
  EXPECT_EQ(Setting(8), 79);
}

TEST_F(ConfigScreen, TheQuestionTakesTheInputAndARightClickClosesIt) {
  app->GetConfigData().SetSetting(14, 1);
  ClickMenu(CConfigScene::kMenuTitle);
  EXPECT_EQ(scene->GetCheckWindow().GetState(), CAdvCheckWindow::kOpening);
  for (int i = 0; i < 15; ++i) Frame(20, 580);
  ASSERT_EQ(scene->GetCheckWindow().GetState(), CAdvCheckWindow::kShown);
  // Behind the question nothing takes a click.
  SetSetting(8, 50);
  ClickSetting(45);
  const RECT bgm = scene->GetGaugeRect(4);
  ClickAt(bgm.right - 1, bgm.top + 1);
  EXPECT_EQ(Setting(8), 50);
  Frame(20, 580, false, false, true);
  EXPECT_EQ(scene->GetCheckWindow().GetState(), CAdvCheckWindow::kClosing);
  EXPECT_FALSE(scene->IsLeaving()) << "the right click only closed the question";
  EXPECT_FALSE(scene->GetMenuButton(CConfigScene::kMenuTitle).IsPush());
  for (int i = 0; i < 15; ++i) Frame(20, 580);
  // With the question closed a right click leaves.
  Frame(20, 580, false, false, true);
  EXPECT_TRUE(scene->IsLeaving());
}

// The version mark under the left plate, on the screen's pixels and on each raster path a player's processor
// may take: its glyphs ("1", "." and "2", drawn from three cells of the label picture at the screen's own
// places) read as one word, with no gap between them wider than the space between two letters, and lie bare
// on the background: they change less than half of the box they span, where a plate would change all of it.
TEST_F(ConfigScreen, TheVersionMarkReadsAsOneWordWithoutPlates) {
  VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile background;
  ASSERT_TRUE(background.Open("obj\\c_000_088.bmp") && background.IsValid());
  ASSERT_EQ(background.GetSize().cx, 800);
  const int bytes = background.GetBitCount() / 8;
  const auto beneath = [&](int x, int y) {
    const uint8_t* p = background.GetBits() + static_cast<ptrdiff_t>(599 - y) * background.GetPitch() + bytes * x;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  };
  const auto differs = [](uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d > 6;
  };
  Rest();
  for (const auto& [path, name] : platform::kEveryRasterPath) {
    SCOPED_TRACE(std::string("the ") + name + " raster path");
    platform::UseRasterPathsForTesting(path);
    device->ClearTarget(0xFF000000);
    ASSERT_TRUE(device->BeginScene());
    scene->Draw();
    ASSERT_TRUE(device->EndScene());
    const std::vector<uint32_t> screen = Screen(device);
    if (path == platform::RasterPaths::kAll) {
      enginetest::WriteBmpFile(previous / "menu_screenshots", "config_screen", 800, 600, screen);
    }
    // The band below the left plate, right of the word "バージョン" the background carries: only the mark is
    // drawn there.
    int left = 800, right = -1, top = 600, bottom = -1, changed = 0, widestGap = 0;
    for (int x = 120, lastColumn = -1; x < 400; ++x) {
      bool column = false;
      for (int y = 538; y < 580; ++y) {
        if (!differs(screen[static_cast<size_t>(y) * 800 + x], beneath(x, y))) continue;
        column = true;
        ++changed;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
      if (!column) continue;
      if (lastColumn >= 0) widestGap = std::max(widestGap, x - lastColumn - 1);
      lastColumn = x;
    }
    ASSERT_GE(right, left) << "no version mark";
    EXPECT_LE(widestGap, 4) << "columns without ink between the glyphs, from x " << left << " to " << right;
    EXPECT_LT(2 * changed, (right - left + 1) * (bottom - top + 1))
        << "pixels changed in the box (" << left << ", " << top << ")-(" << right << ", " << bottom << ")";
  }
}

}  // namespace

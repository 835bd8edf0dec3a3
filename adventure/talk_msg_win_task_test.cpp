#include "adventure/talk_msg_win_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adventure/testing/recording_target.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace GameBase = VuskGameSDK4th::GameBase;

namespace {

constexpr uint32_t kWindowColour = 0xC08040;
constexpr uint32_t kPlateColour = 0x3050A0;
constexpr uint32_t kButtonColour = 0x20A0E0;
constexpr uint32_t kHoverColour = 0xE0E020;
const CTalkMsgWinTask::Cells kCells = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};

// The window (200 x 100 at (100, 300)), a plate (800 x 40 at (0, 560), resting at (0, 590)) and buttons
// of 40 x 20 on the software device.
class MsgWinTaskTest : public transitiontest::TransitionTest {
 protected:
  MsgWinTaskTest() : config(adventuretest::ScreenOf800x600()) { config.Reset(); }
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    window = Write("window", 200, 100, kWindowColour);
    plate = Write("plate", 800, 40, kPlateColour);
    button = Write("button", 40, 20, kButtonColour);
    hover = Write("hover", 60, 16, kHoverColour);
    config.SetSetting(6, 100);
    config.SetSetting(13, 1);
  }
  std::string Write(const std::string& name, int w, int h, uint32_t colour) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, colour);
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    return dir.Engine(name + ".bmp");
  }
  std::unique_ptr<CTalkMsgWinTask> Make(int showType, int plateType) {
    auto task = std::make_unique<CTalkMsgWinTask>(&config);
    task->SetWindow(window, 100, 300);
    task->SetPlate(plate, 0, 560, 0, 590);
    task->SetShowType(showType);
    task->SetButtonShowType(plateType);
    return task;
  }
  static void Shown(CTalkMsgWinTask& task) {
    task.ShowNow();
    task.Update();
  }
  uint32_t Pixel(int x, int y) {
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer())) return 0xDEADBEEF;
    return back.GetPixel(x, y) & 0xFFFFFF;
  }
  void DrawFrame(CTalkMsgWinTask& task) {
    ASSERT_TRUE(device->ClearTarget(0xFF000000));
    ASSERT_TRUE(device->BeginScene());
    task.Draw();
    task.DrawPlate();
    ASSERT_TRUE(device->EndScene());
  }

  g3d::CD3DDevice* device = nullptr;
  enginetest::TempFolder dir;
  CConfigData config;
  std::string window, plate, button, hover;
};

struct Step {
  int afterUpdates;
  int state, alpha, offsetY;
};

TEST_F(MsgWinTaskTest, EachWindowShowTypeRunsItsCountersOverFifteenFrames) {
  // Type 2 rises by the picture's height on the mirrored curve (fast start): (15 - n)^2 x 100 / 225.
  struct Case {
    int type;
    std::vector<Step> show, hide;
  };
  const std::vector<Case> cases = {
      {0, {{0, 2, 255, 0}}, {{0, 0, 0, 0}}},
      {1, {{0, 1, 0, 0}, {1, 1, 17, 0}, {14, 1, 238, 0}, {15, 2, 255, 0}},
       {{0, 3, 255, 0}, {1, 3, 238, 0}, {15, 0, 0, 0}}},
      {2, {{0, 1, 0, 100}, {1, 1, 17, 87}, {7, 1, 119, 28}, {14, 1, 238, 0}, {15, 2, 255, 0}},
       {{1, 3, 238, 0}, {8, 3, 119, 28}, {14, 3, 17, 87}, {15, 0, 0, 0}}},
      // An unknown type shows and hides at once rather than appearing for ever.
      {7, {{0, 2, 255, 0}}, {{0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    auto task = Make(c.type, 0);
    for (bool showing : {true, false}) {
      showing ? task->StartShow() : task->StartHide();
      int updates = 0;
      for (const Step& step : showing ? c.show : c.hide) {
        for (; updates < step.afterUpdates; ++updates) task->Update();
        SCOPED_TRACE("type " + std::to_string(c.type) + (showing ? " show" : " hide") + " after " +
                     std::to_string(step.afterUpdates));
        EXPECT_EQ(task->GetWindowState(), step.state);
        EXPECT_EQ(task->GetWindowAlpha(), step.alpha);
        EXPECT_EQ(task->GetWindowOffset().y, step.offsetY);
      }
    }
  }
}

TEST_F(MsgWinTaskTest, EachPlateShowTypeFollowsTheCursor) {
  struct Case {
    int type;
    // After 0, 1 and 15 updates of the show: state, alpha, offset y.
    std::vector<Step> show, hide;
  };
  const std::vector<Case> cases = {
      {0, {{0, 2, 255, 0}}, {{0, 0, 0, 0}}},
      {1, {{0, 1, 0, 0}, {1, 1, 17, 0}, {15, 2, 255, 0}}, {{1, 3, 238, 0}, {15, 0, 0, 0}}},
      {2, {{0, 1, 0, 40}, {1, 1, 17, 34}, {15, 2, 255, 0}}, {{1, 3, 238, 0}, {15, 0, 0, 0}}},
      // Type 3 rests visibly 30 pixels lower and moves up on the mirrored curve: (15 - n)^2 x 30 / 225.
      {3, {{0, 1, 255, 30}, {1, 1, 255, 26}, {15, 2, 255, 0}}, {{0, 3, 255, 0}, {1, 3, 255, 3}, {15, 0, 255, 30}}},
  };
  for (const Case& c : cases) {
    auto task = Make(0, c.type);
    Shown(*task);
    const int restY = c.type == 3 ? 30 : 0;
    EXPECT_EQ(task->GetPlateState(), 0);
    EXPECT_EQ(task->GetPlateOffset().y, restY) << c.type;
    // The hover area runs from the plate's corner where it is now down to line 600.
    task->UpdateInput(400, 560 + restY - 1, false);
    EXPECT_EQ(task->GetPlateState(), 0) << c.type;
    for (bool showing : {true, false}) {
      task->UpdateInput(400, showing ? 599 : 300, false);
      int updates = 0;
      for (const Step& step : showing ? c.show : c.hide) {
        for (; updates < step.afterUpdates; ++updates) task->Update();
        SCOPED_TRACE("type " + std::to_string(c.type) + (showing ? " show" : " hide") + " after " +
                     std::to_string(step.afterUpdates));
        EXPECT_EQ(task->GetPlateState(), step.state);
        EXPECT_EQ(task->GetPlateAlpha(), step.alpha);
        EXPECT_EQ(task->GetPlateOffset().y, step.offsetY);
      }
    }
  }
}

TEST_F(MsgWinTaskTest, TheRestingPlateIsDrawnAndAWindowHideTakesItAlong) {
  auto task = Make(1, 3);
  Shown(*task);
  DrawFrame(*task);
  EXPECT_EQ(Pixel(400, 595), kPlateColour) << "the plate rests at line 590";
  EXPECT_EQ(Pixel(400, 585), 0u);
  task->UpdateInput(400, 595, false);
  for (int n = 0; n < 15; ++n) task->Update();
  DrawFrame(*task);
  EXPECT_EQ(Pixel(400, 565), kPlateColour);

  // A hide of the window starts the plate's hide; while the window moves the cursor changes nothing.
  task->StartHide();
  EXPECT_EQ(task->GetPlateState(), 3);
  task->UpdateInput(400, 595, false);
  EXPECT_EQ(task->GetPlateState(), 3);
  for (int n = 0; n < 15; ++n) task->Update();
  EXPECT_EQ(task->GetWindowState(), 0);
  EXPECT_EQ(task->GetPlateState(), 0);
  EXPECT_EQ(task->GetPlateOffset().y, 30);
}

TEST_F(MsgWinTaskTest, ButtonsReactOnlyOnAStandingWindowAndThePlateComesFirst) {
  auto task = Make(1, 1);
  // A plate button and, under it, a window button at the same place; a second window button elsewhere.
  task->AddButton(0, button, 100, 570, 1, 1, kCells, "", 0, 0, 0);
  task->AddButton(20, button, 100, 570, 1, 1, kCells, "", 0, 0, 0);
  task->AddButton(21, button, 300, 320, 1, 1, kCells, "", 0, 0, 0);
  GameBase::CButtonEx& under = *task->GetButton(0);
  GameBase::CButtonEx& inner = *task->GetButton(20);
  GameBase::CButtonEx& other = *task->GetButton(21);

  // Appearing: every button gets (-9999, -9999) and nothing of the window takes the cursor.
  task->StartShow();
  task->Update();
  EXPECT_FALSE(task->UpdateInput(310, 325, true));
  EXPECT_FALSE(other.IsPushDown());
  EXPECT_FALSE(other.IsIntersectMouse());
  EXPECT_EQ(task->GetPlateState(), 0) << "no hover rule while the window moves";
  for (int n = 0; n < 15; ++n) task->Update();
  ASSERT_EQ(task->GetWindowState(), 2);

  // Standing: the window button takes the click.
  EXPECT_TRUE(task->UpdateInput(310, 325, true));
  EXPECT_TRUE(other.IsPushDown());
  EXPECT_TRUE(task->IsPushDown(21));

  // While the plate fades in, the window button under it takes the cursor; once it stands, the plate's
  // button does, and the window button, now under the plate, gets nothing.
  EXPECT_TRUE(task->UpdateInput(110, 575, false));
  EXPECT_EQ(task->GetPlateState(), 1);
  EXPECT_TRUE(inner.IsIntersectMouse());
  for (int n = 0; n < 15; ++n) task->Update();
  EXPECT_TRUE(task->UpdateInput(110, 575, true));
  EXPECT_TRUE(under.IsPushDown());
  EXPECT_FALSE(inner.IsIntersectMouse());
  EXPECT_FALSE(inner.IsPushDown());
  // Over the plate picture but over no button: still over the window.
  EXPECT_TRUE(task->UpdateInput(600, 575, false));
  EXPECT_FALSE(task->UpdateInput(600, 100, false));
  EXPECT_EQ(task->GetPlateState(), 3) << "the cursor left the hover area";

  // Outside the range of indices nothing happens.
  task->PushDown(40);
  EXPECT_FALSE(task->IsPushed(-1));
  EXPECT_EQ(task->GetButton(40), nullptr);
}

TEST_F(MsgWinTaskTest, ButtonsNamingOneHoverPictureShareIt) {
  auto task = Make(0, 0);
  task->AddButton(0, button, 100, 570, 1, 1, kCells, hover, 100, 540, 0);
  task->AddButton(1, button, 200, 570, 1, 1, kCells, hover, 100, 540, 0);
  task->AddButton(2, button, 300, 570, 1, 1, kCells, hover, 300, 540, 1);
  task->AddButton(3, button, 400, 570, 1, 1, kCells, dir.Engine("missing.bmp"), 0, 0, 1);
  ASSERT_NE(task->GetHover(0), nullptr);
  EXPECT_EQ(task->GetHover(1), nullptr);
  EXPECT_EQ(task->GetHoverLink(1), 0) << "same file at the same place";
  EXPECT_NE(task->GetHover(2), nullptr) << "same file elsewhere";
  EXPECT_EQ(task->GetHover(3), nullptr) << "a hover picture that does not load";

  Shown(*task);
  task->UpdateInput(400, 599, false);  // the plate shows
  task->UpdateInput(210, 575, false);  // enters button 1
  EXPECT_TRUE(task->GetHover(0)->IsVisible());
  task->Update();
  DrawFrame(*task);
  EXPECT_EQ(Pixel(130, 548), kHoverColour);

  // The tutorial setting off: the hover picture is not drawn, but its motion goes on.
  config.SetSetting(13, 0);
  DrawFrame(*task);
  EXPECT_EQ(Pixel(130, 548), 0u);
  config.SetSetting(13, 1);

  task->UpdateInput(310, 575, false);  // enters button 2: the first picture goes, the second comes
  EXPECT_TRUE(task->GetHover(0)->IsOut());
  EXPECT_TRUE(task->GetHover(2)->IsVisible());
  task->UpdateInput(600, 575, false);  // over the plate, over no button: every hover picture goes
  EXPECT_TRUE(task->GetHover(2)->IsOut());
}

TEST_F(MsgWinTaskTest, BrightnessDimsTheWindowButNotItsButtons) {
  auto task = Make(0, 0);
  task->AddButton(20, button, 150, 320, 1, 1, kCells, "", 0, 0, 0);
  task->SetPhaseWindow(window, 400, 100);
  EXPECT_EQ(task->GetPhaseWindowName(), window);
  DrawFrame(*task);
  EXPECT_EQ(Pixel(120, 310), 0u) << "hidden";
  Shown(*task);
  config.SetSetting(6, 50);
  DrawFrame(*task);
  // Half the alpha over black: half of every channel, give or take the blend's rounding.
  const uint32_t dim = Pixel(120, 310);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>(dim >> shift & 0xFF), static_cast<int>((kWindowColour >> shift & 0xFF) / 2), 2);
  EXPECT_EQ(Pixel(410, 110), dim) << "the phase picture is dimmed alike";
  EXPECT_EQ(Pixel(160, 325), kButtonColour);
}

}  // namespace

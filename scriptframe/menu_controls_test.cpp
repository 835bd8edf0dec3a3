// The confirmation box, the slider and the glyph display of the script frame's menus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/log_capture.h"
#include "scriptframe/config_mater.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

std::string Joined(const enginetest::LogCapture& log) {
  std::string all;
  for (const std::string& line : log.Lines()) all += line;
  return all;
}

class MenuControlsTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    Picture("win.bmp", 400, 200);
    Picture("yes.bmp", 300, 40);  // five looks of 60 x 40
    Picture("no.bmp", 300, 40);
  }
  VuskGameSDK4th::GameBase::CTexturePool pool;
};

// One box with two buttons, lines of a button holding what would be keys elsewhere.
const char* const kBoxes =
    "// the boxes\n"
    "#msgbox_exit\n"
    "win.bmp\n100,200\n1,1\n0,0\n"
    "yes.bmp\n150,300\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n"
    "no.bmp\n350,300\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n"
    "##\n"
    "#msgbox_gototitle\n"
    "win.bmp\n10,20\n1,1\n0,0\n"
    "##\n"
    "#msgbox_moresave\nfirst.bmp\n1,1\n##\n"
    "#msgbox_moresave\n"
    "win.bmp\n7,x8\n0,1\n0,0\n"
    "#msgbox_exit\n5,6\n1,1\n##\n";

TEST_F(MenuControlsTest, TheBoxFileIsReadSectionBySectionAndDamagedValuesAreReported) {
  dir.Write("cfg/MessageBox.ini", kBoxes);
  enginetest::LogCapture log;
  sf::CGameScript_MessageBoxTask box(&pool, 800, 600);
  const sf::MessageBoxDef& exit = box.GetDef(sf::MSGBOX_EXIT);
  EXPECT_EQ(exit.windowFile, "win.bmp");
  EXPECT_EQ(exit.windowX, 100);
  EXPECT_EQ(exit.buttons[1].file, "no.bmp");
  EXPECT_EQ(exit.buttons[1].x, 350);
  EXPECT_EQ(exit.buttons[1].cells[8], 4);
  EXPECT_EQ(exit.buttons[2].file, "");
  // Ended by "##" right after its window cell: no buttons.
  EXPECT_EQ(box.GetDef(sf::MSGBOX_GOTOTITLE).buttons[0].file, "");
  // The second definition wins; inside it a key line is a button picture, "x8" reads 0 and the grid 0 x 1
  // is taken as 1 x 1, each reported.
  const sf::MessageBoxDef& more = box.GetDef(sf::MSGBOX_MORESAVE);
  EXPECT_EQ(more.windowY, 0);
  EXPECT_EQ(more.windowColumns, 1);
  EXPECT_EQ(more.buttons[0].file, "#msgbox_exit");
  EXPECT_EQ(more.buttons[0].x, 5);
  EXPECT_NE(Joined(log).find("\"x8\" is not a number"), std::string::npos) << Joined(log);
  EXPECT_NE(Joined(log).find("grid 0 x 1"), std::string::npos) << Joined(log);
}

TEST_F(MenuControlsTest, TheBoxSlidesInTakesClicksOnlyWhenOpenAndSlidesOut) {
  dir.Write("cfg/MessageBox.ini", kBoxes);
  sf::CGameScript_MessageBoxTask box(&pool, 800, 600);
  box.Close();  // closed: nothing
  EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kClosed);
  ASSERT_TRUE(box.Open(sf::MSGBOX_EXIT));
  EXPECT_FALSE(box.IsShown());
  box.Show();
  EXPECT_EQ(box.GetOffsetY(), -100);
  EXPECT_EQ(box.GetAlpha(), 0);
  std::vector<int> offsets, alphas;
  for (int i = 0; i < 15; ++i) {
    // A click on the yes button while it slides in is not seen.
    box.UpdateInput(160, 310, true);
    EXPECT_FALSE(box.IsButtonPushDown(0));
    box.Update();
    offsets.push_back(box.GetOffsetY());
    alphas.push_back(box.GetAlpha());
  }
  EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kOpen);
  EXPECT_EQ(offsets.back(), 0);
  EXPECT_LT(offsets[0], -70);  // fast at first
  EXPECT_EQ(alphas[0], 17);
  EXPECT_EQ(alphas.back(), 255);
  box.Show();  // open: nothing
  EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kOpen);
  box.UpdateInput(160, 310, false);
  EXPECT_TRUE(box.IsButtonEnter(0));
  box.UpdateInput(360, 310, true);
  EXPECT_TRUE(box.IsButtonPushDown(1));
  EXPECT_FALSE(box.IsButtonPushDown(0));
  EXPECT_FALSE(box.IsButtonPushDown(7));
  box.Close();
  box.Close();  // closing: nothing more
  for (int i = 0; i < 15; ++i) box.Update();
  EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kClosed);
  EXPECT_FALSE(box.IsLoaded());
  EXPECT_EQ(pool.GetEntryCount(), 0);
}

// A window position read from the table may be as far as an int goes; the slide moves it from there.
TEST_F(MenuControlsTest, ABoxAsFarAsATablePositionGoesDrawsAsItSlidesInAndOut) {
  for (const char* position : {"2147483647,2147483647", "-2147483648,-2147483648"}) {
    dir.Write("cfg/MessageBox.ini", std::string("#msgbox_exit\nwin.bmp\n") + position + "\n1,1\n0,0\n##\n");
    sf::CGameScript_MessageBoxTask box(&pool, 800, 600);
    ASSERT_TRUE(box.Open(sf::MSGBOX_EXIT)) << position;
    box.Show();
    for (int i = 0; i < 15; ++i) box.Update(), box.Draw();
    EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kOpen) << position;
    box.Close();
    for (int i = 0; i < 15; ++i) box.Update(), box.Draw();
    EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kClosed) << position;
  }
}

TEST_F(MenuControlsTest, ABoxWithoutItsWindowOrFileFailsToOpenButShowStillRuns) {
  sf::CGameScript_MessageBoxTask none(&pool, 800, 600);  // no file
  EXPECT_FALSE(none.Open(sf::MSGBOX_EXIT));
  dir.Write("cfg/MessageBox.ini", "#msgbox_exit\nmissing.bmp\n##\n");
  sf::CGameScript_MessageBoxTask box(&pool, 800, 600);
  EXPECT_FALSE(box.Open(sf::MSGBOX_EXIT));
  EXPECT_FALSE(box.Open(20));
  box.Show();
  for (int i = 0; i < 15; ++i) box.Update();
  EXPECT_EQ(box.GetState(), sf::CGameScript_MessageBoxTask::kOpen);
  EXPECT_FALSE(box.IsButtonPushDown(0));
}

// ---- the slider and the glyph display ------------------------------------------------------------------------

TEST_F(MenuControlsTest, TheSliderFollowsTheHeldCursorOnAndAroundItsBar) {
  Picture("bar.bmp", 200, 10);
  Picture("over.bmp", 220, 20);
  sf::CConfigMater mater(&pool);
  mater.SetBar("bar.bmp", 100, 50);
  mater.SetOverlay("over.bmp", 90, 45);
  ASSERT_TRUE(mater.Load());
  struct Case {
    int x, y;
    bool held;
    int start, expected;
  };
  const Case cases[] = {
      {101, 55, true, 50, 0},     // 1 x 101 / 200
      {300, 55, true, 0, 100},    // the right end
      {319, 55, true, 0, 100},    // 19 beyond it, still in reach
      {320, 55, true, 0, 0},      // 20 beyond: out of reach
      {90, 55, true, 50, 0},      // left of the bar: negative, kept at 0
      {79, 55, true, 50, 50},     // out of reach on the left
      {200, 45, true, 0, 50},     // the top edge of the reach
      {200, 44, true, 0, 0},
      {200, 69, true, 0, 50},     // the bottom edge is 10 below the bar
      {200, 70, true, 0, 0},
      {200, 55, false, 7, 7},     // not held
  };
  for (const Case& c : cases) {
    mater.SetValue(c.start);
    mater.UpdateInput(c.x, c.y, c.held);
    EXPECT_EQ(mater.GetValue(), c.expected) << c.x << "," << c.y;
  }
  EXPECT_TRUE(mater.IsHover(90, 45));
  EXPECT_FALSE(mater.IsHover(89, 45));
  EXPECT_FALSE(mater.IsHover(300, 50));
  EXPECT_FALSE(mater.IsHover(150, 60));
  mater.SetValue(-3);
  EXPECT_EQ(mater.GetValue(), 0);
  mater.SetValue(1000);
  EXPECT_EQ(mater.GetValue(), 100);
  // A slider without a range takes no input and draws nothing.
  mater.SetMax(0);
  mater.UpdateInput(200, 55, true);
  EXPECT_EQ(mater.GetValue(), 100);
}

TEST_F(MenuControlsTest, TheSliderDrawsTheBarUpToItsValueAndTheKnobAfterIt) {
  Picture("bar.bmp", 128, 8);
  Picture("over.bmp", 128, 16);
  Picture("knob.bmp", 8, 16);
  sf::CConfigMater mater(&pool);
  mater.SetBar("bar.bmp", 100, 50);
  mater.SetOverlay("over.bmp", 90, 45);
  mater.SetKnob("knob.bmp", 96, 47);
  ASSERT_TRUE(mater.Load());
  platform::RecordingDevice* recorder = Record(drawFrame->GetDevice());
  auto draw = [&](int value) {
    mater.SetValue(value);
    recorder->ClearCalls();
    drawFrame->GetDevice()->BeginScene();
    mater.Draw();
    drawFrame->GetDevice()->EndScene();
    return Quads(recorder, 128, 16);
  };
  std::vector<transitiontest::DrawnQuad> quads = draw(0);
  ASSERT_EQ(quads.size(), 2u);  // overlay and knob, no bar
  EXPECT_FLOAT_EQ(quads[0].left, 90.0f);
  EXPECT_FLOAT_EQ(quads[1].left, 96.0f);
  quads = draw(50);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[0].left, 100.0f);
  EXPECT_FLOAT_EQ(quads[0].right, 164.0f);  // 50 x 128 / 100
  EXPECT_FLOAT_EQ(quads[0].srcRight, 64.0f);
  EXPECT_FLOAT_EQ(quads[2].left, 160.0f);
}

TEST_F(MenuControlsTest, GlyphsDrawTheirCellAndNothingWithoutAPicture) {
  Picture("digits.bmp", 100, 20);
  sf::CConfigNumber number(&pool);
  number.SetGlyph(3, "digits.bmp", 10, 0, 3, 0);  // a grid of no rows counts as one
  number.SetGlyph(4, "missing.bmp", 10, 1, 4, 0);
  number.Load();
  platform::RecordingDevice* recorder = Record(drawFrame->GetDevice());
  drawFrame->GetDevice()->BeginScene();
  for (int glyph : {3, 4, -1, 200, 0}) number.DrawGlyph(glyph, 40, 60, 128);
  drawFrame->GetDevice()->EndScene();
  const std::vector<transitiontest::DrawnQuad> quads = Quads(recorder, 128, 32);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].left, 40.0f);
  EXPECT_FLOAT_EQ(quads[0].srcLeft, 30.0f);
  EXPECT_FLOAT_EQ(quads[0].srcRight, 40.0f);
  EXPECT_EQ(quads[0].color, 0x80FFFFFFu);
}

}  // namespace
}  // namespace scriptframetest

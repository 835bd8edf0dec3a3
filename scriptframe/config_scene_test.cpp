// The configuration scene of the script frame: its layout file, the buttons and sliders against the
// settings, Cancel and OK, the number displays and the hints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/log_capture.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

using Glyph = sf::CExecuteConfigScene::NumberGlyph;

// A button section: a 5 x 1 sheet of 60 x 30 looks at (x, y) with its hint.
std::string ButtonSection(const std::string& key, int x, int y, const std::string& hint = "hint.bmp", int hx = 600,
                          int hy = 20) {
  return key + "\nbutton.bmp\n" + std::to_string(x) + "," + std::to_string(y) +
         "\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n" + hint + "\n" + std::to_string(hx) + "," + std::to_string(hy) +
         "\n0,0\n0,0\n1\n##\n";
}

std::string NumberSection(const std::string& key, int x) {
  std::string s = key + "\n";
  for (int g = 0; g < 12; ++g) s += "digits.bmp,12,1," + std::to_string(g) + ",0\n";
  for (int p = 0; p < 4; ++p) s += std::to_string(x - 20 * p) + ",500\n";
  return s + "##\n";
}

std::string Layout() {
  std::string s = "// the screen\n#object\nback.bmp\n0,0\n1,1\n0,0\n##\n";
  s += ButtonSection("#button_gototitle", 10, 10);
  s += ButtonSection("#button_gotoexit", 10, 50);
  s += ButtonSection("#button_init", 10, 90);
  s += ButtonSection("#button_cancel", 10, 130);
  s += ButtonSection("#button_ok", 10, 170);
  s += ButtonSection("#cfg_button_window", 100, 10);
  s += ButtonSection("#cfg_button_full", 100, 50);
  s += ButtonSection("#cfg_button_16bit", 100, 90);
  s += ButtonSection("#cfg_button_32bit", 100, 130);
  // The effect buttons share one hint; the wait-on button lies under the full-screen button's corner.
  s += ButtonSection("#cfg_button_effect_on", 200, 10, "shared.bmp", 500, 300);
  s += ButtonSection("#cfg_button_effect_off", 200, 50, "shared.bmp", 500, 300);
  s += ButtonSection("#cfg_button_wait_on", 130, 70);
  s += ButtonSection("#cfg_button_voice01", 300, 10);
  s += "#mater_msg_speed\nover.bmp\nbar.bmp\nknob.bmp\n90,395\n100,400\n96,398\n100\nhint.bmp\n600,60\n0,0\n0,0\n0\n##\n";
  s += "#mater_bgm_volume\nover.bmp\nbar.bmp\nknob.bmp\n90,445\n100,450\n96,448\n0\nhint.bmp\n600,60\n0,0\n0,0\n0\n##\n";
  s += NumberSection("#number_msg_speed", 400);
  s += NumberSection("#number_wait_speed", 700);
  return s;
}

class ConfigSceneTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    Picture("back.bmp", 64, 64);
    Picture("button.bmp", 300, 30);
    Picture("hint.bmp", 100, 40);
    Picture("shared.bmp", 100, 40);
    Picture("over.bmp", 220, 20);
    Picture("bar.bmp", 200, 10);
    Picture("knob.bmp", 8, 16);
    Picture("digits.bmp", 240, 20);
    dir.Write("cfg/ConfigScene.ini", Layout());
  }
  void Enter() {
    MakeFrame();
    frame->GetConfigData()->SetSetting(14, 0);
    frame->CallInnerScene(sf::kInnerConfig, 0, 0);
    Settle();
  }
  sf::CExecuteConfigScene* Config() { return Scene<sf::CExecuteConfigScene>(sf::kInnerConfig); }
  int Setting(int i) { return frame->GetConfigData()->GetSetting(i); }
};

TEST_F(ConfigSceneTest, ButtonsFollowTheSettingsAndWriteThemAtOnce) {
  enginetest::LogCapture log;
  MakeFrame();
  const int bgmDefault = Setting(8);
  frame->GetConfigData()->SetSetting(0, 16);
  app.window.bpp = 16;
  frame->GetConfigData()->SetSetting(14, 0);
  frame->CallInnerScene(sf::kInnerConfig, 0, 0);
  Settle();
  sf::CExecuteConfigScene* scene = Config();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetObjectCount(), 1u);
  // 16 bits: both the full-screen and the 16-bit button show pushed.
  EXPECT_FALSE(scene->GetButton(11)->IsPush());
  EXPECT_TRUE(scene->GetButton(12)->IsPush());
  EXPECT_TRUE(scene->GetButton(13)->IsPush());
  EXPECT_FALSE(scene->GetButton(15)->IsPush());
  // The pushed full-screen button takes no click; the 32-bit one switches at once.
  Click(105, 55);
  EXPECT_EQ(Setting(0), 16);
  Click(105, 135);
  EXPECT_EQ(Setting(0), 32);
  EXPECT_EQ(app.window.switches, std::vector<int>({32}));
  EXPECT_TRUE(scene->GetButton(15)->IsPush());
  EXPECT_FALSE(scene->GetButton(13)->IsPush());
  // The voice toggle writes 100 and 0; the effect pair follows setting 1.
  Click(305, 15);
  EXPECT_EQ(Setting(100), 0);
  Click(305, 15);
  EXPECT_EQ(Setting(100), 100);
  Click(205, 55);
  EXPECT_EQ(Setting(1), 0);
  EXPECT_TRUE(scene->GetButton(17)->IsPush());
  EXPECT_FALSE(scene->GetButton(16)->IsPush());
  // Where the wait-on button lies under the full-screen button, only the full-screen button is hit.
  frame->GetConfigData()->SetSetting(2, 0);
  Click(135, 75);
  EXPECT_EQ(Setting(2), 0);
  // Init: every setting back to its default, the display windowed at once.
  frame->GetConfigData()->SetSetting(8, 12);
  Click(15, 95);
  EXPECT_EQ(Setting(0), 0);
  EXPECT_EQ(Setting(8), bgmDefault);
  EXPECT_EQ(app.window.switches, std::vector<int>({32, 0}));
  EXPECT_TRUE(scene->GetButton(11)->IsPush());
  // The bgm slider's maximum of 0 was read as 100, and said so.
  EXPECT_EQ(scene->GetMater(4)->GetMax(), 100);
  bool reported = false;
  for (const std::string& line : log.Lines()) reported |= line.find("#mater_bgm_volume: maximum 0") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(ConfigSceneTest, CancelPutsBackTheEnteredSettingsAndOkKeepsTheNew) {
  Enter();
  ASSERT_NE(Config(), nullptr);
  const int entered = Setting(8);
  // Drag the bgm slider to a quarter (the bar is 200 wide from x 100).
  mouse.x = 150, mouse.y = 455;
  Frames(3, {kLeft});
  Frames(1);
  EXPECT_EQ(Setting(8), 25);
  Click(15, 135);  // cancel
  EXPECT_EQ(Setting(8), entered);
  Settle();
  EXPECT_EQ(Config(), nullptr);
  frame->CallInnerScene(sf::kInnerConfig, 0, 0);
  Settle();
  mouse.x = 150, mouse.y = 455;
  Frames(1, {kLeft});
  Frames(1);
  Click(15, 175);  // ok
  Settle();
  EXPECT_EQ(Setting(8), 25);
  // A right click leaves as OK does.
  frame->CallInnerScene(sf::kInnerConfig, 0, 0);
  Settle();
  Click(400, 300, kRight);
  Settle();
  EXPECT_EQ(Config(), nullptr);
  EXPECT_EQ(Setting(8), 25);
}

TEST_F(ConfigSceneTest, NumbersShowTheSettingsAndTheWaitAsTenths) {
  Enter();
  sf::CExecuteConfigScene* scene = Config();
  ASSERT_NE(scene, nullptr);
  // The message-speed slider moved to its right end: 100, three glyphs.
  mouse.x = 299, mouse.y = 405;
  Frames(1, {kLeft});
  Frames(1);
  ASSERT_EQ(Setting(4), 100);
  struct Case {
    int speed, wait;
    std::vector<Glyph> expected;
  };
  const Case cases[] = {
      {100, 100, {{1, 0, 400, 500}, {1, 0, 380, 500}, {1, 1, 360, 500}, {3, 10, 640, 500}, {3, 1, 660, 500},
                  {3, 11, 680, 500}, {3, 0, 700, 500}}},
      {5, 0, {{1, 5, 400, 500}, {3, 10, 640, 500}, {3, 2, 660, 500}, {3, 11, 680, 500}, {3, 0, 700, 500}}},
  };
  for (const Case& c : cases) {
    frame->GetConfigData()->SetSetting(4, c.speed);
    frame->GetConfigData()->SetSetting(12, c.wait);
    std::vector<Glyph> shown;
    for (const Glyph& g : scene->NumberGlyphs())
      if (g.display == 1 || g.display == 3) shown.push_back(g);
    EXPECT_EQ(shown, c.expected) << c.speed << " " << c.wait;
  }
}

TEST_F(ConfigSceneTest, ControlsWithOneHintShareItsMotionAndHintsHideOffThem) {
  Enter();
  sf::CExecuteConfigScene* scene = Config();
  ASSERT_NE(scene, nullptr);
  const sf::CMenuHints* hints = scene->GetHints();
  // Every button with "hint.bmp" at (600, 20) shows the first one's motion; the effect pair has its own.
  EXPECT_EQ(hints->Target(17), 16);
  EXPECT_EQ(hints->Target(11), 6);
  EXPECT_EQ(hints->Target(7), 6);
  mouse.x = 15, mouse.y = 15;
  Frames(25);
  VuskGameSDK4th::GameBase::CMotionTextureBase* shared = hints->GetMotion(6);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetState(), VuskGameSDK4th::GameBase::CMotionTextureBase::kShown);
  // Onto the exit button: the same motion stays shown, not restarted.
  mouse.x = 15, mouse.y = 55;
  Frames(1);
  EXPECT_EQ(shared->GetState(), VuskGameSDK4th::GameBase::CMotionTextureBase::kShown);
  // The slider's hint: the shared one goes.
  mouse.x = 150, mouse.y = 402;
  Frames(1);
  EXPECT_EQ(shared->GetState(), VuskGameSDK4th::GameBase::CMotionTextureBase::kOut);
  EXPECT_TRUE(hints->GetMotion(101)->IsVisible() || hints->GetMotion(hints->Target(101))->IsVisible());
  // Nowhere: every hint disappears.
  mouse.x = 700, mouse.y = 300;
  Frames(30);
  for (int slot : {11, 16, 101}) {
    if (hints->GetMotion(hints->Target(slot)) != nullptr) {
      EXPECT_FALSE(hints->GetMotion(hints->Target(slot))->IsVisible()) << slot;
    }
  }
}

TEST_F(ConfigSceneTest, ExitAsksWhenTheSettingsSayAndYesEndsTheGame) {
  Picture("win.bmp", 400, 200);
  Picture("yes.bmp", 300, 40);
  dir.Write("cfg/MessageBox.ini",
            "#msgbox_exit\nwin.bmp\n200,200\n1,1\n0,0\nyes.bmp\n250,330\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n##\n");
  Enter();
  frame->GetConfigData()->SetSetting(14, 1);
  Click(15, 55);
  sf::CExecuteConfigScene* scene = Config();
  ASSERT_TRUE(scene->GetMessageBox()->IsShown());
  Frames(15);
  // The box's right click closes it and pops the exit button up.
  Click(400, 300, kRight);
  EXPECT_FALSE(scene->GetButton(7)->IsPush());
  Frames(15);
  Click(15, 55);
  Frames(15);
  Click(255, 335);
  EXPECT_TRUE(scene->IsExiting());
  Frames(60);
  EXPECT_EQ(app.quits, 1);
}

}  // namespace
}  // namespace scriptframetest

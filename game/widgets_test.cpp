// The button manager and the confirmation window outside a running game: the manager over buttons cut from
// textures on a test device, the window's states with the settings of an application object.

#include <gtest/gtest.h>

#include "game/adv_check_window.h"
#include "game/app.h"
#include "game/button_manager.h"
#include "gamebase/button.h"
#include "gamebase/motion_texture.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/transition/testing/transition_fixture.h"

namespace {

namespace gb = VuskGameSDK4th::GameBase;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kNowhere = -9999;

class ButtonManagerTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    ASSERT_NE(MakeTransitionDevice(), nullptr);
    // One picture of one cell of 100 x 20 for every button, one for the help pictures.
    ASSERT_TRUE(m_Sheet.Create(100, 20, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(m_HelpPicture.Create(50, 10, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  }
  void TearDown() override {
    for (auto& b : m_Buttons) b.Release();
    m_Sheet.Release();
    m_HelpPicture.Release();
    TransitionTest::TearDown();
  }
  gb::CButton& Button(int i, int x, int y) {
    m_Buttons[i].Create(&m_Sheet, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    m_Buttons[i].SetAutoPushUp(false);
    m_Buttons[i].SetPos(x, y);
    return m_Buttons[i];
  }
  gb::CNullMotionTexture& Help(int i) {
    m_Helps[i].SetTexture(&m_HelpPicture);
    return m_Helps[i];
  }
  // One frame of the page: the mouse, then the update.
  void Frame(CButtonManager& manager, int x, int y, bool click = false) {
    manager.UpdateInput(click, x, y);
    manager.Update();
  }

  g3d::CTextureMulti m_Sheet, m_HelpPicture;
  gb::CButton m_Buttons[3];
  gb::CNullMotionTexture m_Helps[3];
};

TEST_F(ButtonManagerTest, OnlyTheFirstButtonUnderTheCursorTakesItAndHelpFollowsTheCursor) {
  CButtonManager manager;
  // 0 and 1 overlap from x = 50 to 100; 2 lies apart.
  manager.AddButton(&Button(0, 0, 0), &Help(0));
  manager.AddButton(&Button(1, 50, 0), &Help(1));
  manager.AddButton(&Button(2, 0, 100), &Help(2));
  manager.m_State = CButtonManager::kShown;

  Frame(manager, 75, 10);  // over both: the earlier one has the cursor, and its help shows
  EXPECT_TRUE(m_Buttons[0].IsIntersectMouse());
  EXPECT_FALSE(m_Buttons[1].IsIntersectMouse());
  EXPECT_TRUE(m_Helps[0].IsVisible());
  EXPECT_FALSE(m_Helps[1].IsVisible());
  Frame(manager, 75, 10, true);  // and the click
  EXPECT_TRUE(m_Buttons[0].IsPushDown());
  EXPECT_FALSE(m_Buttons[1].IsPushDown());

  Frame(manager, 125, 10);  // straight onto 1 alone: the help pictures swap in this frame
  EXPECT_TRUE(m_Buttons[1].IsIntersectMouseFirst());
  EXPECT_TRUE(m_Helps[1].IsVisible() && !m_Helps[1].IsOut());
  EXPECT_TRUE(!m_Helps[0].IsVisible() || m_Helps[0].IsOut());

  for (int i = 0; i < 2; ++i) Frame(manager, 300, 300);  // off every button: all help goes
  for (auto& help : m_Helps) EXPECT_FALSE(help.IsVisible());

  // Hidden, the manager gives no button the mouse.
  manager.m_State = CButtonManager::kHidden;
  Frame(manager, 10, 110, true);
  EXPECT_FALSE(m_Buttons[2].IsPushDown());
  EXPECT_FALSE(m_Buttons[2].IsIntersectMouse());
}

// The window's states and timing need no pictures: the application object supplies the settings.
TEST(CheckWindow, OpensAndClosesOverFifteenFramesOrAnswersYesAtOnceWhenSwitchedOff) {
  CApp app;
  CAdvCheckWindow window(&app);
  app.GetConfigData().SetSetting(CApp::kSettingConfirm, 1);
  window.Open(CAdvCheckWindow::kQuitGame);
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kOpening);
  EXPECT_EQ(window.GetScale(), 500);
  EXPECT_EQ(window.GetAnswer(), CAdvCheckWindow::kNoAnswer);
  for (int i = 0; i < 14; ++i) window.Update();
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kOpening);
  window.Update();
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kShown);
  EXPECT_EQ(window.GetScale(), 1000);
  EXPECT_EQ(window.GetAlpha(), 255);
  window.Open(CAdvCheckWindow::kBackToTitle);  // nothing while shown
  EXPECT_EQ(window.GetType(), CAdvCheckWindow::kQuitGame);

  window.Close();
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kClosing);
  for (int i = 0; i < 5; ++i) window.Update();
  window.Open(CAdvCheckWindow::kBackToTitle);  // while closing: the opening starts again from its beginning
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kOpening);
  EXPECT_EQ(window.GetScale(), 500);
  EXPECT_EQ(window.GetAlpha(), 0);
  for (int i = 0; i < 15; ++i) window.Update();
  window.Close();
  for (int i = 0; i < 15; ++i) window.Update();
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kClosed);
  EXPECT_EQ(window.GetAnswer(), CAdvCheckWindow::kNoAnswer);

  app.GetConfigData().SetSetting(CApp::kSettingConfirm, 0);
  window.Open(CAdvCheckWindow::kQuitGame);
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kShown);
  EXPECT_EQ(window.GetAnswer(), CAdvCheckWindow::kYes);
  window.UpdateInput(true, kNowhere, kNowhere);
  window.Update();
  EXPECT_EQ(window.GetAnswer(), CAdvCheckWindow::kYes);
  window.Close();
  EXPECT_EQ(window.GetState(), CAdvCheckWindow::kClosed);
}

}  // namespace

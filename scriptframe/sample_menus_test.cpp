// The sample game's layout files of the script frame's menus, read by the scenes themselves from the built
// game folder: every control they describe is made, with the folder's pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/testing/log_capture.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

class SampleMenusTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    // The tests run in build/scriptframe (the fixture's own folder is the working folder by now).
    const std::filesystem::path folder = m_Build / "../gamedir";
    ASSERT_TRUE(std::filesystem::exists(folder / "cfg" / "ConfigScene.ini")) << "build the sample_data target first";
    std::filesystem::current_path(folder);
    MakeFrame();
  }
  static int Loaded(sf::CGameScript_ButtonSpriteTask* b) { return b != nullptr && b->GetButton() != nullptr ? 1 : 0; }

  const std::filesystem::path m_Build = std::filesystem::current_path();
};

TEST_F(SampleMenusTest, TheConfirmationBoxesOpenWithBothAnswers) {
  sf::CGameScript_MessageBoxTask box(frame->GetTexturePool(), 800, 600);
  for (int index : {sf::MSGBOX_EXIT, sf::MSGBOX_GOTOTITLE, sf::MSGBOX_MORESAVE}) {
    ASSERT_TRUE(box.Open(index)) << index;
    EXPECT_NE(box.GetButton(0), nullptr);
    EXPECT_NE(box.GetButton(1), nullptr);
    EXPECT_EQ(box.GetButton(2), nullptr);
  }
}

TEST_F(SampleMenusTest, TheSaveSceneMakesEverySlotButtonAndGlyphWithoutAComplaint) {
  enginetest::LogCapture log;
  frame->CallInnerScene(sf::kInnerSave, 0, 0);
  Settle();
  auto* scene = Scene<sf::CExecuteDataScene>(sf::kInnerSave);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetSlotsPerPage(), 6);
  int frames = 0, buttons = 0;
  for (int i = 0; i < 6; ++i) frames += Loaded(scene->GetFrontFrame(i)) + Loaded(scene->GetBackFrame(i));
  for (int i = 0; i < sf::CExecuteDataScene::kButtons; ++i) buttons += Loaded(scene->GetButton(i));
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(buttons, 9 + 5);
  EXPECT_NE(scene->GetBackground(), nullptr);
  EXPECT_EQ(scene->GetObjectCount(), 1u);
  for (int i : {0, 1, 5, 8, 20, 24}) EXPECT_NE(scene->GetHints()->Target(i), -1) << i;
  EXPECT_TRUE(scene->GetButton(0)->IsPush());
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(SampleMenusTest, TheConfigurationSceneMakesEveryControlWithoutAComplaint) {
  enginetest::LogCapture log;
  frame->CallInnerScene(sf::kInnerConfig, 0, 0);
  Settle();
  auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
  ASSERT_NE(scene, nullptr);
  int buttons = 0;
  for (int i = 0; i < sf::CExecuteConfigScene::kButtons; ++i) buttons += Loaded(scene->GetButton(i));
  EXPECT_EQ(buttons, 11 + 20 + 3 + 3);
  EXPECT_EQ(scene->GetObjectCount(), 17u);
  for (int j = 0; j < sf::CExecuteConfigScene::kUsedMaters; ++j) {
    EXPECT_EQ(scene->GetMater(j)->GetMax(), 100);
    EXPECT_TRUE(scene->GetMater(j)->IsHover(275, 320 + 32 * j + 8)) << j;
  }
  EXPECT_NE(scene->GetHints()->Target(105), -1);
  EXPECT_TRUE(scene->GetButton(5)->IsPush());
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

}  // namespace
}  // namespace scriptframetest

// The sample game played by its own scene scripts ("pg\..." of the built game folder) in the script frame,
// with injected clicks: logo, title, menu and every scene the menu calls, then the story's talk, saved and
// loaded again through the save and load scenes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "base/file/file.h"
#include "scriptframe/execute_config_scene.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

// The menu's buttons, top to bottom: new game, continue, CG gallery, replay gallery, music room, settings.
constexpr int kMenuX = 456;
int MenuY(int row) { return 280 + 32 * row + 14; }
// The save and load scenes' slots: 3 x 2 frames of 200 x 160 from (40, 80).
int SlotX(int slot) { return 40 + (slot % 3) * 200 + 100; }
int SlotY(int slot) { return 80 + (slot / 3) * 160 + 80; }
// The settings screen's quit button (column 660, 120 x 28 from y 332) and the confirmation box's yes and no
// (160 x 40 at (200, 380) and (440, 380)), as cfg\ConfigScene.ini and cfg\MessageBox.ini place them.
constexpr int kQuitX = 720, kQuitY = 346;
constexpr int kYesX = 280, kNoX = 520, kBoxY = 400;
// A mix this loud (root mean square of its samples) is heard; silence is 0.
constexpr double kHeard = 300.0;

class SampleScriptGameTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    const std::filesystem::path folder = m_Build / "../gamedir";
    ASSERT_TRUE(std::filesystem::exists(folder / "pg.pak")) << "build the sample_packs target first";
    std::filesystem::current_path(folder);
    MakeFrame();
  }
  void StartWith(const std::string& script) {
    frame->SetStartScript(script, "scene");
    frame->Start();
  }
  /// Frames (with a click every `clickEvery` frames when it is not 0) until `done`; false after `limit`.
  bool RunUntil(const std::function<bool()>& done, int limit, int clickEvery = 0) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (clickEvery != 0 && i % clickEvery == clickEvery - 1)
        Click(400, 300);
      else
        Frames(1);
    }
    return done();
  }
  bool At(int kind) { return !frame->IsTransition() && frame->GetSceneControl().GetSceneId() == kind; }
  bool AtScript(const std::string& script) { return At(sf::kInnerScript) && frame->GetCurrentScript() == script; }
  /// The talk scene with its message window shown.
  bool TalkShown() { return At(sf::kInnerTalk) && frame->GetTalkManager()->IsMsgWindowVisible(); }
  std::string Text() { return frame->GetTalkManager()->GetState().m_Message.m_Message.m_Text; }
  /// Clicks now and then until the talk shows its next message.
  bool NextMessage() {
    const std::string before = Text();
    return RunUntil([&] { return TalkShown() && Text() != before; }, 1200, 40);
  }
  static std::vector<std::string> Layers(const gl::TalkManagerData& state) {
    std::vector<std::string> layers;
    for (const auto& l : state.m_CgImage.m_Layers)
      if (l.m_bUse) layers.push_back(std::to_string(l.m_Id) + " " + l.m_FileName);
    std::sort(layers.begin(), layers.end());
    return layers;
  }

  const std::filesystem::path m_Build = std::filesystem::current_path();
};

TEST_F(SampleScriptGameTest, TheLogoLeadsToTheTitleTheMenuCallsEveryScreenAndANewGameStartsTheStory) {
  StartWith("pg\\main.txt");
  // A first run shows the logo screens to their end (a click does not cut them short), then the title.
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\title.txt"); }, 700, 50));
  EXPECT_EQ(frame->GetConfigData()->GetGlobalData(1), 1) << "the logo counts as seen";
  // A click once the title is built goes to the menu.
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 400, 20));
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript}));

  // Each button but the first calls its screen over the menu; a right click there comes back to the same menu.
  const int called[] = {sf::kInnerLoad, sf::kInnerCgView, sf::kInnerPlayView, sf::kInnerSoundView, sf::kInnerConfig};
  for (int row = 1; row <= 5; ++row) {
    const int kind = called[row - 1];
    Frames(5);
    Click(kMenuX, MenuY(row));
    ASSERT_TRUE(RunUntil([&] { return At(kind); }, 120)) << row;
    EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, kind})) << row;
    Frames(5);
    Click(5, 5, kRight);
    ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\menu.txt"); }, 120)) << row;
    EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript})) << row;
  }

  // A new game: black while the sounds fade, then the story script calls the first chapter's talk.
  Frames(5);
  Click(kMenuX, MenuY(0));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerTalk}));
  EXPECT_EQ(frame->GetGameData().GetSceneStack().front().m_ScriptFile, "pg\\story.txt");
  EXPECT_EQ(frame->GetTalkManager()->GetScriptName(), "scr\\001.txt");
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(0), 1);
  EXPECT_EQ(frame->GetGameData().GetLocalSystemData(6), 1) << "the save slots show the first chapter";
}

// A new game from the menu is heard: the clear before the story fades every talk sound out, and the story's
// opening music and rain come after it. Voices are off; the music and the effects are heard each alone.
TEST_F(SampleScriptGameTest, ANewGameFromTheMenuHearsTheStorysMusicAndRain) {
  gl::CConfigData& settings = *frame->GetConfigData();
  settings.SetSetting(10, 0);
  StartWith("pg\\menu.txt");
  Frames(40);
  EXPECT_GT(MixLoudness(300), kHeard) << "the menu's music";
  Click(kMenuX, MenuY(0));
  gl::CTalkManager* talk = frame->GetTalkManager();
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk) && talk->IsSoundPlaying(0, 0) && talk->IsSoundPlaying(1, 0); },
                       400));
  const struct {
    const char* what;
    int music, effects;
  } alone[] = {{"the first chapter's music", 100, 0}, {"its rain", 0, 100}};
  for (const auto& a : alone) {
    settings.SetSetting(8, a.music);
    settings.SetSetting(9, a.effects);
    frame->ApplyConfig();
    EXPECT_GT(MixLoudness(400), kHeard) << a.what;
  }
}

// The menu's last button plays the showcase chapter in the talk scene over the menu, and the menu is back after
// it.
TEST_F(SampleScriptGameTest, TheExtraButtonPlaysTheShowcaseOverTheMenu) {
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(6));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  EXPECT_EQ(frame->GetTalkManager()->GetScriptName(), "scr\\008.txt");
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerTalk}));
}

// The menu has no quit button of its own: its settings screen's quit button asks with the confirmation box,
// whose no leaves the game running, and whose yes fades the screen out and ends the application.
TEST_F(SampleScriptGameTest, TheMenusSettingsScreenQuitsTheGameOnceTheBoxIsAnswered) {
  StartWith("pg\\menu.txt");
  Frames(40);
  Click(kMenuX, MenuY(5));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerConfig); }, 120));
  auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
  ASSERT_NE(scene, nullptr);
  for (const int answer : {kNoX, kYesX}) {
    Frames(5);
    Click(kQuitX, kQuitY);
    Frames(30);
    ASSERT_TRUE(scene->GetMessageBox()->IsShown()) << "the box asks first";
    EXPECT_FALSE(scene->IsExiting());
    Click(answer, kBoxY);
    Frames(10);
    EXPECT_EQ(scene->IsExiting(), answer == kYesX);
    if (answer == kNoX) {
      EXPECT_FALSE(scene->GetMessageBox()->IsShown());
    }
  }
  EXPECT_EQ(app.quits, 0) << "the screen fades out before the game ends";
  ASSERT_TRUE(RunUntil([&] { return app.quits > 0; }, 240));
  EXPECT_EQ(app.quits, 1);
}

// Past the last chapter the story shows the staff roll (which a first reading cannot cut short) and goes back to
// the title with a fresh game record.
TEST_F(SampleScriptGameTest, AfterTheLastChapterTheStaffRollLeadsBackToTheTitle) {
  frame->GetGameData().SetLocalSenarioData(0, 7);
  StartWith("pg\\story.txt");
  Frames(300);
  Click(400, 300);
  EXPECT_EQ(frame->GetCurrentScript(), "pg\\story.txt") << "still in the staff roll";
  ASSERT_TRUE(RunUntil([&] { return AtScript("pg\\title.txt"); }, 2000));
  EXPECT_EQ(frame->GetConfigData()->GetGlobalData(2), 1) << "the staff roll counts as seen";
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(0), 0);
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript}));
}

// Every picture, sound and script the scene scripts name (as "folder\\file" in their text) is in the game
// folder, loose or packed: a script does not complain about a file it cannot load, it just shows nothing.
TEST_F(SampleScriptGameTest, EveryFileTheScenesNameIsInTheGameFolder) {
  namespace file = VuskGameSDK4th::Base::File;
  int named = 0;
  for (const char* script : {"pg\\main.txt", "pg\\title.txt", "pg\\menu.txt", "pg\\story.txt"}) {
    file::CFile source;
    ASSERT_EQ(source.Load(script), 1) << script;
    std::string text(source.GetSize(), '\0');
    source.Read(text.data(), 1, static_cast<uint32_t>(text.size()));
    const std::regex name("\"([A-Za-z0-9_]+)\\\\\\\\([^\"\\\\]+\\.[a-z]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
      const std::string path = (*it)[1].str() + "\\" + (*it)[2].str();
      file::CFile named_file;
      EXPECT_EQ(named_file.Load(path.c_str()), 1) << path << " named in " << script;
      ++named;
    }
  }
  EXPECT_GE(named, 10) << "the scripts' file names were found";
}

TEST_F(SampleScriptGameTest, ATalkSavedInASlotComesBackFromTheLoadSceneWithItsPicturesTextAndMusic) {
  StartWith("pg\\story.txt");
  ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 600));
  // A few lines into the first chapter, so the scene has its place, people and music.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextMessage()) << i;
  Frames(60);
  gl::CTalkManager* talk = frame->GetTalkManager();
  const gl::TalkManagerData saved = talk->GetState();
  ASSERT_FALSE(saved.m_Message.m_Message.m_Text.empty());
  ASSERT_FALSE(Layers(saved).empty());

  // The right click set to the save scene; the first slot saves at once, with the thumbnail.
  frame->GetConfigData()->SetSetting(11, 3);
  Click(400, 300, kRight);
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerSave); }, 120));
  Frames(5);
  Click(SlotX(0), SlotY(0));
  Frames(2);
  auto* scene = Scene<sf::CExecuteDataScene>(sf::kInnerSave);
  ASSERT_NE(scene, nullptr);
  std::string file = sf::CExecuteDataScene::SlotFile(0, "bmp");
  std::replace(file.begin(), file.end(), '\\', '/');
  EXPECT_TRUE(std::filesystem::exists(file)) << file;
  ASSERT_TRUE(scene->GetThumbnail(0)->IsLoaded());
  int w = 0, h = 0;
  scene->GetThumbnail(0)->GetCellSize(w, h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(scene->GetThumbnail(0)->GetPosX(), 50);
  EXPECT_EQ(scene->GetThumbnail(0)->GetPosY(), 90);

  // Back in the talk, the story reads on; then the load scene brings the saved moment back.
  Click(5, 5, kRight);
  ASSERT_TRUE(RunUntil([&] { return TalkShown(); }, 200));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextMessage()) << i;
  ASSERT_NE(talk->GetState().m_Message.m_Message.m_Text, saved.m_Message.m_Message.m_Text);
  frame->GetConfigData()->SetSetting(11, 4);
  Click(400, 300, kRight);
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerLoad); }, 120));
  Frames(5);
  scene = Scene<sf::CExecuteDataScene>(sf::kInnerLoad);
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->GetThumbnail(0)->IsLoaded());
  Click(SlotX(0), SlotY(0));
  ASSERT_TRUE(RunUntil([&] { return At(sf::kInnerTalk); }, 300));
  Frames(30);

  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerScript, sf::kInnerTalk}));
  const gl::TalkManagerData loaded = talk->GetState();
  EXPECT_EQ(loaded.m_ScriptName, "scr\\001.txt");
  EXPECT_EQ(loaded.m_Message.m_Message.m_Text, saved.m_Message.m_Message.m_Text);
  EXPECT_EQ(loaded.m_Message.m_Message.m_Name, saved.m_Message.m_Message.m_Name);
  EXPECT_EQ(Layers(loaded), Layers(saved));
  EXPECT_EQ(loaded.m_Sound.m_Sound[0][0].m_FileName, saved.m_Sound.m_Sound[0][0].m_FileName);
  EXPECT_FALSE(loaded.m_Sound.m_Sound[0][0].m_FileName.empty()) << "the chapter's music";
  // The load faded the story's sounds out; the loaded story's music and rain are heard again.
  EXPECT_GT(MixLoudness(500), kHeard);

  // When the chapter ends, the story script below the talk goes on to the second chapter.
  EXPECT_EQ(frame->GetGameData().GetLocalSenarioData(0), 1);
}

}  // namespace
}  // namespace scriptframetest

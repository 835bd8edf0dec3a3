// The generated game folder, read the way the game reads it: the start-up keys, the four tables of the cfg
// folder, and the message buttons. Runs from the built folder, so a change to sample/ or to the generator that
// breaks what the game expects fails here rather than on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "base/appframe/initializer_script.h"
#include "base/file/script_reader.h"

namespace {

namespace fs = std::filesystem;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::Base::File::CScriptReader;
using VuskGameSDK4th::GameLibrary::CConfigData;

// The tests run in build/game; the game folder is its sibling.
class SampleData : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = fs::current_path();
    const fs::path folder = fs::absolute("../gamedir");
    ASSERT_TRUE(fs::exists(folder / "cfg" / "init.ini")) << "build the sample_data target first";
    fs::current_path(folder);
    m_init.Load("cfg\\init.ini");
  }
  void TearDown() override { fs::current_path(m_previous); }

  fs::path m_previous;
  CInitializerScript m_init;
};

TEST_F(SampleData, StartUpKeysGiveTheFixedScreenAndRate) {
  EXPECT_EQ(m_init.GetInt("WindowWidth"), 800);
  EXPECT_EQ(m_init.GetInt("WindowHeight"), 600);
  EXPECT_EQ(m_init.GetInt("FPS"), 60);
  EXPECT_FALSE(m_init.GetString("AppName").empty());
  // The title is Shift-JIS: "サンプルゲーム" begins with the lead byte of katakana "サ".
  const std::string title = m_init.GetString("WindowTitle");
  ASSERT_GE(title.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(title[0]), 0x83);
  // Every key of the message window and the choices is present (a missing one would read as 0 or "").
  for (const char* key : {"MsgWaitMarkFilename", "MsgWinFilename", "MsgWinButtonPlateFilename", "SelectPlateFilename"})
    EXPECT_FALSE(m_init.GetString(key).empty()) << key;
  for (const char* key : {"MsgWaitMarkPattern", "MsgFontSize", "MsgMaxCharNum", "MsgMaxLineNum", "MsgStringPosY",
                          "SelectPlateDivideNum", "SelectButton9PosY"})
    EXPECT_GT(m_init.GetInt(key), 0) << key;
  EXPECT_GT(m_init.GetFloat("MsgWaitMarkSpeed"), 0.0f);
}

TEST_F(SampleData, TablesHoldTheGalleryMusicVoiceAndReplayEntries) {
  CConfigData config(m_init);
  EXPECT_EQ(config.GetFps(), 60);
  EXPECT_EQ(config.GetWindowWidth(), 800);
  // Category 0 runs onto a second page of 25; category 1 fills the first page exactly.
  EXPECT_EQ(config.GetCgCountInPage(0), 26);
  EXPECT_EQ(config.GetCgCountInPage(1), 25);
  EXPECT_EQ(config.GetCgCountInPage(2), 0);
  const auto* first = config.GetCgEntry(0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_Items.size(), 13u);
  const auto* last = config.GetCgEntry(1, 24);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->m_Items.empty());
  bool unnamed = false, single = false;
  for (const auto& entry : config.GetCgTable()) {
    single |= entry.m_Items.size() == 1;
    for (const auto& item : entry.m_Items) {
      EXPECT_GE(item.m_FlagIndex, 0);
      EXPECT_LT(item.m_FlagIndex, CConfigData::kCgFlags);
      unnamed |= item.m_UnlockName.empty();
    }
  }
  EXPECT_TRUE(unnamed);
  EXPECT_TRUE(single);
  // An item without an unlock name opens by its picture.
  config.SetCgSeen("ev\\ev_001.bmp");
  EXPECT_EQ(config.GetCgFlag(20), 1);

  ASSERT_EQ(config.GetSoundViewCount(), 5);
  EXPECT_EQ(config.GetSoundViewName(0), "bgm\\bgm_001.ogg");
  EXPECT_EQ(config.GetSoundViewName(3), "bgm\\bgm_005.ogg");
  EXPECT_EQ(config.GetSoundTable()[0].m_Value[1], 3);

  // "rip1_..." matches both the "rip1" and the "rip" prefix: the type written first wins.
  EXPECT_EQ(config.GetVoiceType("voice\\rip1_0145.ogg"), 1);
  EXPECT_EQ(config.GetVoiceType("voice\\rip2_0001.ogg"), 2);
  EXPECT_EQ(config.GetVoiceType("voice\\nobody.ogg"), 0);

  ASSERT_EQ(config.GetPlayViewTable().size(), 1u);
  EXPECT_EQ(config.GetPlayViewTable()[0].m_FlagIndex, 5);
  EXPECT_EQ(config.GetPlayViewTable()[0].m_Numbers, (std::vector<int>{30, 0, 1}));
}

// The message-button file read as the message window reads it: two tokens a line, "#under" and "#inner"
// sections, nine body lines, then an optional hover part that "##" may cut short.
TEST_F(SampleData, MessageButtonsCoverEveryBehaviourAndHoverKind) {
  CScriptReader reader;
  ASSERT_TRUE(reader.Open("cfg\\msg_button.ini"));
  std::vector<std::string> under, inner;
  std::vector<int> behaviours, hoverKinds;
  std::vector<std::string> hovers;
  std::string t[2];
  while (reader.ReadLine(2, t)) {
    if (t[0] != "#under" && t[0] != "#inner") continue;
    (t[0] == "#under" ? under : inner).push_back(t[1]);
    std::string body[9][2];
    for (auto& line : body) ASSERT_TRUE(reader.ReadLine(2, line));
    behaviours.push_back(std::stoi(body[1][0]));
    EXPECT_EQ(body[3][0] + " " + body[3][1], "5 1") << t[1];
    ASSERT_TRUE(reader.ReadLine(2, t));
    if (t[0] == "##") continue;
    hovers.push_back(t[0]);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.ReadLine(2, t));
    ASSERT_TRUE(reader.ReadLine(2, t));
    hoverKinds.push_back(std::stoi(t[0]));
    while (reader.ReadLine(2, t) && t[0] != "##") {
    }
  }
  const std::vector<std::string> names = {"Save", "Load",    "QuickSave", "QuickLoad", "BackSelection",
                                          "Skip", "Auto",    "HideWin",   "Config",    "Title",
                                          "Exit", "BackText", "NextText", "Voice"};
  std::vector<std::string> all = under;
  all.insert(all.end(), inner.begin(), inner.end());
  for (const std::string& name : names) EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
  EXPECT_EQ(all.size(), names.size() + 1) << "one button with a name outside the id table";
  EXPECT_FALSE(inner.empty());
  for (int b : {0, 1, 2}) EXPECT_NE(std::find(behaviours.begin(), behaviours.end(), b), behaviours.end()) << b;
  for (int k = 0; k <= 5; ++k) EXPECT_NE(std::find(hoverKinds.begin(), hoverKinds.end(), k), hoverKinds.end()) << k;
  std::sort(hovers.begin(), hovers.end());
  EXPECT_NE(std::adjacent_find(hovers.begin(), hovers.end()), hovers.end()) << "two buttons share a hover picture";
}

}  // namespace

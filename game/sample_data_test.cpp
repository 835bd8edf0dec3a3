// The generated game folder, read the way the game reads it: the start-up keys, the four tables of the cfg
// folder, and the message buttons. Runs from the built folder, so a change to sample/ or to the generator that
// breaks what the game expects fails here rather than on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_message_manager.h"
#include "base/appframe/initializer_script.h"
#include "base/file/script_reader.h"
#include "game/testing/game_folder.h"
#include "graphics/graphics2d/image_file.h"
#include "sound/audio_file.h"

namespace {

namespace fs = std::filesystem;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::Base::File::CScriptReader;
using VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile;
using VuskGameSDK4th::Base::Sound::CAudioFile;
using VuskGameSDK4th::GameLibrary::CConfigData;
using VuskGameSDK4th::GameLibrary::CTalkMessageManager;

// The tests run in build/game; the game folder is its sibling.
class SampleData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gamefolder::Enter(&m_previous)) << "build the sample_data target first";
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
  // The story's event pictures, then its places, then the pictures of each part of the story and all of them;
  // each entry one picture, opened by the name a chapter loads it by.
  const int counts[] = {5, 7, 3, 2, 2, 1, 4, 12, 0};
  for (int category = 0; category < 9; ++category)
    EXPECT_EQ(config.GetCgCountInPage(category), counts[category]) << category;
  for (const auto& entry : config.GetCgTable()) {
    ASSERT_EQ(entry.m_Items.size(), 1u);
    const auto& item = entry.m_Items.front();
    EXPECT_GE(item.m_FlagIndex, 0);
    EXPECT_LT(item.m_FlagIndex, CConfigData::kCgFlags);
    EXPECT_EQ(item.m_UnlockName, item.m_Picture);
  }
  config.SetCgSeen("bg\\bg_002.bmp");
  EXPECT_EQ(config.CountCgSeen(*config.GetCgEntry(1, 1)), 1);
  EXPECT_EQ(config.CountCgSeen(*config.GetCgEntry(1, 0)), 0);

  ASSERT_EQ(config.GetSoundViewCount(), 8);
  EXPECT_EQ(config.GetSoundViewName(0), "bgm\\bgm_010.ogg");
  EXPECT_EQ(config.GetSoundViewName(7), "bgm\\bgm_001.ogg");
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
  EXPECT_EQ(all.size(), names.size()) << "every button bears an id, so each does something";
  EXPECT_FALSE(inner.empty());
  for (int b : {0, 1, 2}) EXPECT_NE(std::find(behaviours.begin(), behaviours.end(), b), behaviours.end()) << b;
  for (int k = 0; k <= 5; ++k) EXPECT_NE(std::find(hoverKinds.begin(), hoverKinds.end(), k), hoverKinds.end()) << k;
  std::sort(hovers.begin(), hovers.end());
  EXPECT_NE(std::adjacent_find(hovers.begin(), hovers.end()), hovers.end()) << "two buttons share a hover picture";
}

// Both button files as the message window builds from them: every id the talk screen uses finds its button
// in the normal file; the replay file has no save or load buttons; each plate starts hidden where it can be
// reached (its resting strip lies on screen, so the cursor can find it).
TEST_F(SampleData, TheMessageWindowBuildsItsButtonsFromBothFiles) {
  CConfigData config(m_init);
  for (bool playView : {false, true}) {
    SCOPED_TRACE(playView ? "play view" : "normal");
    CTalkMessageManager window(&config, playView, m_init,
                               playView ? CTalkMessageManager::kPlayViewButtonFile : CTalkMessageManager::kButtonFile);
    CScriptReader reader;
    ASSERT_TRUE(reader.Open(playView ? "cfg\\msg_button_playview.ini" : "cfg\\msg_button.ini"));
    const auto sections = VuskGameSDK4th::GameLibrary::ParseMessageButtons(reader);
    for (const auto& s : sections) EXPECT_GE(s.behaviour, 0) << s.name;
    for (int id = 0; id < CTalkMessageManager::kButtons; ++id) {
      const bool saveOrLoad = id <= 4;
      if (playView && saveOrLoad) {
        EXPECT_EQ(window.GetButtonIndex(id), -1) << id;
      } else if (!playView || id == 5 || id == 6 || id == 7 || id >= 10) {
        EXPECT_GE(window.GetButtonIndex(id), 0) << id;
      }
    }
  }
  const std::string plate = m_init.GetString("MsgWinButtonPlatePlayViewFilename");
  EXPECT_EQ(plate, m_init.GetString("MsgWinButtonPlateFilename"));
  EXPECT_LT(m_init.GetInt("MsgWinButtonPlateBottomPosY"), 600);
}

struct PictureCase {
  const char* name;
  int columns, rows;  // the cell grid the game cuts it into
  int x, y;           // where the game puts it; -1 when it is not placed at a fixed point
  int minWidth;       // the least width the game's cell arithmetic needs (0: any)
  bool alpha;         // blended over the screen: it must come with its ".alp" plane
};

// Every fixed picture the game's scenes open, with the grid the scene divides it into.
const PictureCase kPictures[] = {
    // logo and title (loose in the game folder)
    {"obj\\a_000_000.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\a_000_001.bmp", 1, 1, 296, 256, 0, true},
    {"obj\\a_000_002.bmp", 1, 1, 136, 464, 0, true},
    {"obj\\g_000_004.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\b_000_000.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\g_000_000.bmp", 1, 1, 40, 0, 0, true},
    {"obj\\b_000_002.bmp", 1, 1, 64, 576, 0, true},
    {"obj\\b_000_003.bmp", 1, 1, 40, 456, 0, true},
    // main menu
    {"obj\\b_000_004.bmp", 10, 5, -1, -1, 0, false},
    {"obj\\g_000_001.bmp", 1, 5, 376, 360, 0, false},
    // confirmation window
    {"obj\\c_001_000.bmp", 1, 3, 320, 306, 0, false},
    {"obj\\c_001_001.bmp", 1, 3, 320, 364, 0, false},
    {"obj\\d_000_001.bmp", 1, 1, 112, 72, 0, true},
    {"obj\\d_000_000.bmp", 1, 1, 112, 72, 0, true},
    {"obj\\c_000_011.bmp", 1, 1, 112, 72, 0, true},
    {"obj\\c_000_008.bmp", 1, 1, 112, 72, 0, true},
    {"obj\\c_000_017.bmp", 1, 1, 112, 72, 0, true},
    // data and replay pages
    {"obj\\c_000_010.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\c_000_000.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\c_000_021.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\c_000_004.bmp", 9, 5, -1, -1, 0, true},
    // choices and staff roll
    {"obj\\e_000_000.bmp", 1, 1, 112, 72, 0, true},
    {"obj\\g_000_002.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\g_000_003.bmp", 1, 1, -1, -1, 0, true},
    // configuration
    {"obj\\c_000_088.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\c_000_006.bmp", 9, 1, -1, -1, 900, true},
    {"obj\\c_000_089.bmp", 3, 5, -1, -1, 0, true},
    {"obj\\c_000_090.bmp", 3, 1, -1, -1, 300, false},
    {"obj\\c_000_091.bmp", 27, 5, -1, -1, 0, true},
    {"obj\\c_000_102.bmp", 1, 1, -1, -1, 0, true},
    {"obj\\c_000_092.bmp", 1, 5, -1, -1, 0, true},
    {"obj\\c_000_093.bmp", 2, 5, -1, -1, 0, true},
    {"obj\\c_000_099.bmp", 14, 1, -1, -1, 1316, false},
    {"obj\\c_000_098.bmp", 10, 1, -1, -1, 0, true},
    {"obj\\c_000_097.bmp", 12, 1, -1, -1, 0, true},
    {"obj\\c_000_094.bmp", 1, 1, -1, -1, 0, true},
    {"obj\\c_000_095.bmp", 1, 1, -1, -1, 0, true},
    {"obj\\c_000_096.bmp", 1, 1, -1, -1, 0, true},
    // CG gallery
    {"obj\\c_000_015.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\c_000_013.bmp", 8, 5, -1, -1, 0, false},
    {"obj\\c_000_003.bmp", 7, 3, 40, 104, 0, false},
    {"obj\\c_000_001.bmp", 1, 5, -1, -1, 0, true},
    {"obj\\c_000_002.bmp", 1, 5, -1, -1, 0, false},
    {"obj\\c_000_016.bmp", 11, 1, -1, -1, 0, true},
    // music room
    {"obj\\c_000_024.bmp", 1, 1, 0, 0, 800, false},
    {"obj\\c_000_085.bmp", 3, 1, -1, -1, 0, true},
    {"obj\\c_000_086.bmp", 7, 5, -1, -1, 0, false},
    {"obj\\c_000_087.bmp", 7, 1, -1, -1, 700, true},
    // slash effects: the twelve cuts, the three strikes at their places, the full-screen cuts, the sparks
    {"zan\\zan000-000.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-001.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-002.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-003.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-004.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-005.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-006.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-007.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-008.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan000-009.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan004-000.bmp", 1, 1, 0, 0, 800, false},
    {"zan\\zan004-001.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan005-002.bmp", 1, 1, 39, -11, 0, true},
    {"zanobj\\zan005-000.bmp", 1, 1, 139, 339, 0, true},
    {"zanobj\\zan005-001.bmp", 1, 1, 513, 49, 0, true},
    {"zanobj\\zan007-000.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan003-000.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan002-000.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan002-001.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan002-002.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan002-003.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan001-003.bmp", 1, 1, 0, 0, 800, false},
    {"zanobj\\zan006-000.bmp", 1, 1, -1, -1, 0, true},
    {"zanobj\\zan006-001.bmp", 1, 1, -1, -1, 0, true},
};

struct LoadedPicture {
  bool ok = false;
  int width = 0, height = 0;
  bool alpha = false;
};

LoadedPicture Load(const std::string& name) {
  CImageFile image;
  LoadedPicture result;
  if (!image.Open(name.c_str()) || !image.IsValid()) return result;
  result.ok = true;
  result.width = image.GetSize().cx;
  result.height = image.GetSize().cy;
  result.alpha = image.GetAlphaBits() != nullptr;
  return result;
}

void ExpectGrid(const std::string& name, int columns, int rows, bool alpha) {
  SCOPED_TRACE(name);
  const LoadedPicture p = Load(name);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width % columns, 0) << p.width << " wide in " << columns << " columns";
  EXPECT_EQ(p.height % rows, 0) << p.height << " high in " << rows << " rows";
  EXPECT_EQ(p.alpha, alpha);
}

// A hover picture shows while the cursor rests on its button: it never lies over another button of the
// window or the plate, in either button file, where it would hide that button from the cursor's way.
TEST_F(SampleData, NoMessageButtonsHoverPictureCoversAnotherButton) {
  for (const char* file : {"cfg\\msg_button.ini", "cfg\\msg_button_playview.ini"}) {
    SCOPED_TRACE(file);
    CScriptReader reader;
    ASSERT_TRUE(reader.Open(file));
    const auto sections = VuskGameSDK4th::GameLibrary::ParseMessageButtons(reader);
    for (const auto& s : sections) {
      if (s.hoverFile.empty()) continue;
      const LoadedPicture hover = Load(s.hoverFile);
      ASSERT_TRUE(hover.ok) << s.hoverFile;
      for (const auto& other : sections) {
        if (&other == &s) continue;
        const LoadedPicture sheet = Load(other.file);
        ASSERT_TRUE(sheet.ok) << other.file;
        ASSERT_GT(other.columns, 0);
        ASSERT_GT(other.rows, 0);
        const int w = sheet.width / other.columns, h = sheet.height / other.rows;
        const bool overlaps = s.hoverX < other.x + w && other.x < s.hoverX + hover.width && s.hoverY < other.y + h &&
                              other.y < s.hoverY + hover.height;
        EXPECT_FALSE(overlaps) << s.name << "'s hover picture covers " << other.name;
      }
    }
  }
}

TEST_F(SampleData, EveryFixedPictureLoadsAtItsGrid) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    const LoadedPicture p = Load(c.name);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width % c.columns, 0) << p.width << " wide in " << c.columns << " columns";
    EXPECT_EQ(p.height % c.rows, 0) << p.height << " high in " << c.rows << " rows";
    EXPECT_GE(p.width, c.minWidth);
    EXPECT_EQ(p.alpha, c.alpha);
    if (c.x >= 0) {
      // A picture at a fixed point stays on the 800 x 600 screen (buttons count one cell).
      EXPECT_LE(c.x + p.width / c.columns, 800);
      EXPECT_LE(c.y + p.height / c.rows, 600);
    }
  }
}

// The pictures the tables and the start-up keys name: the gallery's thumbnails and items, the music room's
// buttons and titles, the message window, its buttons and hover pictures, and the choice plate.
TEST_F(SampleData, EveryPictureTheTablesNameLoads) {
  CConfigData config(m_init);
  for (const auto& entry : config.GetCgTable()) {
    ExpectGrid(entry.m_Thumbnail, 1, 1, false);
    ExpectGrid(entry.m_Name2, 1, 1, true);
    for (const auto& item : entry.m_Items) ExpectGrid(item.m_Picture, 1, 1, false);
  }
  for (int k = 0; k < config.GetSoundViewCount(); ++k) {
    const auto& track = config.GetSoundTable()[static_cast<size_t>(k)];
    ExpectGrid(track.m_Name2, track.m_Value[0], track.m_Value[1], false);
    ExpectGrid(track.m_TitlePicture, 1, 1, true);
  }
  for (const auto& entry : config.GetPlayViewTable()) ExpectGrid(entry.m_Name1, 1, 1, false);
  ExpectGrid(m_init.GetString("MsgWaitMarkFilename"), m_init.GetInt("MsgWaitMarkPattern"), 1, true);
  ExpectGrid(m_init.GetString("MsgWinFilename"), 1, 1, true);
  ExpectGrid(m_init.GetString("MsgWinButtonPlateFilename"), 1, 1, true);
  ExpectGrid(m_init.GetString("SelectPlateFilename"), 1, 1, true);
  // The choice pictures the chapters name: one column of normal, cursor-over and pushed.
  for (int i = 0; i < 4; ++i) ExpectGrid("obj\\e_001_00" + std::to_string(i) + ".bmp", 1, 3, false);

  CScriptReader reader;
  ASSERT_TRUE(reader.Open("cfg\\msg_button.ini"));
  std::string t[2];
  int buttons = 0;
  while (reader.ReadLine(2, t)) {
    if (t[0] != "#under" && t[0] != "#inner") continue;
    ASSERT_TRUE(reader.ReadLine(2, t));
    ExpectGrid(t[0], 5, 1, false);
    ++buttons;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(reader.ReadLine(2, t));
    if (reader.ReadLine(2, t) && t[0] != "##") ExpectGrid(t[0], 1, 1, true);
  }
  EXPECT_EQ(buttons, 14);
}

// The layout files of the script frame's menus: every picture they name loads, and every glyph line's
// picture divides into its grid. (The scenes themselves build every control from them in the scriptframe
// tests.)
TEST_F(SampleData, TheScriptFrameMenuLayoutsNameLoadablePictures) {
  for (const char* file : {"cfg\\MessageBox.ini", "cfg\\DataScene.ini", "cfg\\ConfigScene.ini"}) {
    SCOPED_TRACE(file);
    CScriptReader reader;
    ASSERT_TRUE(reader.Open(file));
    std::string t[5];
    int pictures = 0, sections = 0;
    while (reader.ReadLine(5, t)) {
      if (t[0].size() > 1 && t[0][0] == '#' && t[0] != "##") ++sections;
      if (t[0].size() < 4 || t[0].compare(t[0].size() - 4, 4, ".bmp") != 0) continue;
      ++pictures;
      SCOPED_TRACE(t[0]);
      const LoadedPicture p = Load(t[0]);
      ASSERT_TRUE(p.ok);
      if (!t[1].empty()) {
        const int columns = std::stoi(t[1]), rows = std::stoi(t[2]);
        ASSERT_GT(columns, 0);
        ASSERT_GT(rows, 0);
        EXPECT_EQ(p.width % columns, 0);
        EXPECT_EQ(p.height % rows, 0);
        EXPECT_LT(std::stoi(t[3]), columns);
      }
    }
    EXPECT_GT(pictures, 8);
    EXPECT_GE(sections, 3);
  }
}

// The layout files of the script frame's galleries: every picture a section names loads, cut evenly by its
// grid, every look of a button lies inside its grid, and the hover pictures load.
TEST_F(SampleData, GalleryLayoutsNamePicturesThatLoadAtTheirGrids) {
  struct Layout {
    const char* file;
    int buttons;
  };
  for (const Layout& layout : {Layout{"cfg\\CgViewScene.ini", 18}, Layout{"cfg\\PlayViewScene.ini", 11},
                               Layout{"cfg\\CgViewSceneInner.ini", 5}, Layout{"cfg\\SoundViewScene.ini", 19}}) {
    SCOPED_TRACE(layout.file);
    CScriptReader reader;
    ASSERT_TRUE(reader.Open(layout.file));
    std::string t[5];
    auto value = [&](int tokens = 2) { return reader.ReadLine(tokens, t) && t[0] != "##"; };
    // A picture line followed by a position and a grid; the grid is returned for the cells that follow.
    auto picture = [&](int& columns, int& rows) {
      ASSERT_TRUE(value());
      const std::string name = t[0];
      ASSERT_TRUE(value());
      ASSERT_TRUE(value());
      columns = std::stoi(t[0]);
      rows = std::stoi(t[1]);
      SCOPED_TRACE(name);
      const LoadedPicture p = Load(name);
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.width % columns, 0);
      EXPECT_EQ(p.height % rows, 0);
    };
    auto cells = [&](int columns, int rows, int count) {
      for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(value());
        EXPECT_LT(std::stoi(t[0]), columns);
        EXPECT_LT(std::stoi(t[1]), rows);
      }
    };
    int buttons = 0;
    while (reader.ReadLine(2, t)) {
      const std::string key = t[0];
      int columns = 1, rows = 1;
      if (key.rfind("#button_", 0) == 0 && key != "#button_init") {
        picture(columns, rows);
        cells(columns, rows, 5);
        // A button without a hover picture ends its section here.
        if (value()) {
          EXPECT_TRUE(Load(t[0]).ok) << t[0];
        }
        ++buttons;
      } else if (key == "#object" || key == "#plate" || key.rfind("#state_", 0) == 0 || key == "#page_show_object") {
        if (key == "#page_show_object") {
          ASSERT_TRUE(value());
        }
        picture(columns, rows);
        cells(columns, rows, 1);
      } else if (key == "#frame") {
        std::string names[2];
        for (std::string& name : names) {
          ASSERT_TRUE(value());
          name = t[0];
        }
        for (const std::string& name : names) {
          ASSERT_TRUE(value());
          columns = std::stoi(t[0]);
          rows = std::stoi(t[1]);
          const LoadedPicture p = Load(name);
          ASSERT_TRUE(p.ok) << name;
          EXPECT_EQ(p.height % rows, 0) << name;
          cells(columns, rows, 5);
        }
      } else if (key == "#number") {
        for (int g = 0; g < 11; ++g) {
          ASSERT_TRUE(value(5));
          const LoadedPicture p = Load(t[0]);
          ASSERT_TRUE(p.ok) << t[0];
          EXPECT_EQ(p.width % std::stoi(t[1]), 0);
          EXPECT_LT(std::stoi(t[3]), std::stoi(t[1]));
        }
      } else {
        continue;
      }
      while (t[0] != "##" && reader.ReadLine(1, t)) {
      }
    }
    EXPECT_EQ(buttons, layout.buttons);
  }
}

// The game reads both ways of the file layer: the logo and title lie loose in a folder whose letter case
// differs from the names the game asks for; the rest comes out of packs, with mixed-case names inside.
TEST_F(SampleData, PicturesComeLooseAndFromPacks) {
  EXPECT_TRUE(fs::exists("Obj/A_000_000.bmp"));
  EXPECT_FALSE(fs::exists("obj/a_000_000.bmp"));
  EXPECT_FALSE(fs::exists("Obj/c_000_004.bmp"));
  EXPECT_TRUE(fs::exists("obj.pak"));
  EXPECT_TRUE(Load("obj\\a_000_000.bmp").ok);
  EXPECT_TRUE(Load("OBJ\\C_000_004.BMP").ok);
  EXPECT_TRUE(Load("ev\\ev_003.bmp").ok);
  // The people of the story, each with a transparent ground.
  for (const char* who : {"st\\st_aya_000.bmp", "st\\st_ken_000.bmp", "st\\st_nar_000.bmp"})
    ExpectGrid(who, 1, 1, true);
}

// Every sound the game opens by a fixed name or through its tables decodes, lasts as long as its use needs
// and is not silence.
TEST_F(SampleData, EverySoundDecodesAndIsHeard) {
  struct SoundCase {
    std::string name;
    double minSeconds;
  };
  std::vector<SoundCase> cases = {{"sys\\001.ogg", 0.03}, {"sys\\002.ogg", 0.03}, {"sys\\004.ogg", 0.03},
                                  {"se\\se_696a.ogg", 0.1}, {"voice\\rip1_0145.ogg", 0.5}, {"voice\\rip2_0001.ogg", 0.5},
                                  {"voice\\aya_001.ogg", 0.5}};
  for (const char* slash : {"se_nuke25", "se_bun01", "se_bun02", "se_kin01", "se_kin02", "se_gusya", "se_bakin"})
    cases.push_back({std::string("se\\") + slash + ".ogg", 0.2});
  CConfigData config(m_init);
  for (int k = 0; k < config.GetSoundViewCount(); ++k) cases.push_back({config.GetSoundViewName(k), 3.0});
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioFile audio;
    ASSERT_TRUE(audio.Open(c.name.c_str()));
    EXPECT_GE(audio.GetLength(), c.minSeconds);
    ASSERT_NE(audio.GetFormat(), nullptr);
    ASSERT_EQ(audio.GetFormat()->wBitsPerSample, 16);
    std::vector<int16_t> pcm(8192);
    bool end = false;
    int peak = 0;
    while (!end) {
      const uint32_t got = audio.Read(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), false, end);
      for (uint32_t i = 0; i < got / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
      if (got == 0) break;
    }
    EXPECT_GT(peak, 3000);
  }
}

// Every sound the sample generator writes, decoded as the game decodes it, keeps headroom: its largest
// sample at least 3 dB under full scale, so that one sound alone never reaches full scale in the mix and
// sounds played together have room. The thunder stays the loudest of them. The table of levels is printed.
TEST_F(SampleData, EveryGeneratedSoundDecodesWithHeadroom) {
  const fs::path generated = m_previous / ".." / "sample_generated";
  ASSERT_TRUE(fs::exists(generated / "stamp")) << "build the sample_generated target first";
  const int bound = static_cast<int>(32768 * std::pow(10.0, -3.0 / 20));  // -3 dBFS
  struct Level {
    std::string name;
    int peak;
    double rms, loudest;  // the root mean square of the whole sound and of its loudest tenth of a second
  };
  std::vector<Level> levels;
  for (const char* part : {"loose", "packed"})
    for (const auto& entry : fs::recursive_directory_iterator(generated / part)) {
      std::string name = fs::relative(entry.path(), generated / part).generic_string();
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ogg") != 0) continue;
      std::replace(name.begin(), name.end(), '/', '\\');
      CAudioFile audio;
      ASSERT_TRUE(audio.Open(name.c_str())) << name;
      ASSERT_NE(audio.GetFormat(), nullptr);
      const size_t window = std::max<size_t>(1, audio.GetFormat()->nSamplesPerSec * audio.GetFormat()->nChannels / 10);
      std::vector<int16_t> all, pcm(8192);
      bool end = false;
      while (!end) {
        const uint32_t got = audio.Read(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), false, end);
        all.insert(all.end(), pcm.begin(), pcm.begin() + got / 2);
        if (got == 0) break;
      }
      int peak = 0;
      double squares = 0, windowSquares = 0, loudest = 0;
      for (size_t i = 0; i < all.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(all[i])));
        const double square = static_cast<double>(all[i]) * all[i];
        squares += square;
        windowSquares += square;
        if (i >= window) windowSquares -= static_cast<double>(all[i - window]) * all[i - window];
        loudest = std::max(loudest, windowSquares);
      }
      const double count = static_cast<double>(std::max<size_t>(1, all.size()));
      levels.push_back({name, peak, std::sqrt(squares / count),
                        std::sqrt(loudest / static_cast<double>(std::min(window, std::max<size_t>(1, all.size()))))});
    }
  std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.name < b.name; });
  ASSERT_GT(levels.size(), 80u) << "the story's music, effects and voices";
  const auto dB = [](double v) { return v > 0 ? 20 * std::log10(v / 32768) : -999.0; };
  int thunder = 0;
  for (const Level& level : levels) {
    std::printf("%-22s peak %5d %6.1f dBFS  rms %6.0f %6.1f dBFS  loudest 0.1 s rms %6.0f %6.1f dBFS\n",
                level.name.c_str(), level.peak, dB(level.peak), level.rms, dB(level.rms), level.loudest, dB(level.loudest));
    EXPECT_LE(level.peak, bound) << level.name << " peaks at " << dB(level.peak) << " dBFS";
    if (level.name == "se\\se_thunder.ogg") thunder = level.peak;
  }
  for (const Level& level : levels)
    if (level.name != "se\\se_thunder.ogg") {
      EXPECT_LT(level.peak, thunder) << level.name << " is as loud as the thunder";
    }
}

}  // namespace

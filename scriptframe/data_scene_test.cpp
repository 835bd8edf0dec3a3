// The save and load scene: its layout file, the slot pages, saving and loading through its slots, and a
// saved talk coming back as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adventure/record_archive.h"
#include "adventure/save_slot.h"
#include "base/testing/log_capture.h"
#include "platform/testing/hooks.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/execute_talk_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

using Glyph = sf::CExecuteDataScene::PanelGlyph;

// An engine path as the file system here names it.
std::string Native(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

using enginetest::ReadFileBytes;

std::string Lines(int n, const std::string& line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

// A slot's thumbnail of the page's size, all grey: the one a slot had before.
enginetest::BmpPicture GreyThumbnail() {
  enginetest::BmpPicture picture;
  picture.width = 40;
  picture.height = 30;
  picture.pixels.assign(40 * 30, 0x808080u);
  return picture;
}

// `samples` of a mono 16-bit WAVE at 22050 Hz (two seconds unless told): a quiet square wave.
std::string SquareWave(uint32_t samples = 44100) {
  std::string wave = "RIFF";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wave.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    wave.push_back(static_cast<char>(v));
    wave.push_back(static_cast<char>(v >> 8));
  };
  put32(36 + samples * 2);
  wave += "WAVEfmt ";
  put32(16), put16(1), put16(1), put32(22050), put32(44100), put16(2), put16(16);
  wave += "data";
  put32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) put16(static_cast<uint16_t>((i / 50) % 2 ? 1500 : -1500));
  return wave;
}

// Slots of 180 x 140 at steps of 200 x 150 from (20, 100); two page buttons, a category button, the return
// button and a hint shared by the two page buttons.
std::string Layout(int columns, int rows) {
  std::string s;
  s += "#frame\n" + std::to_string(columns) + "," + std::to_string(rows) + "\nback.bmp\nfront.bmp\n";
  s += "5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n";
  s += "20,100\n200,150\n20,100\n200,150\n30,110\n200,150\n##\n";
  s += "#data_bg\nsave_bg.bmp\n0,0\n1,1\n0,0\nload_bg.bmp\n0,0\n1,1\n0,0\n##\n";
  s += "#number_data_no\n" + Lines(10, "digits.bmp,10,1,0,0") + "700,10\n690,10\n680,10\n##\n";
  s += "#number_date\n" + Lines(13, "digits.bmp,13,1,0,0") + Lines(11, "600,30") + "##\n";
  s += "#number_time\n" + Lines(13, "digits.bmp,13,1,0,0") + Lines(9, "600,50") + "##\n";
  s += "#number_phase\n600,500\nphase.bmp,3,1,0,0\nphase.bmp,3,1,1,0\nphase.bmp,3,1,2,0\n##\n";
  const std::string cells = "0,0\n1,0\n2,0\n3,0\n4,0\n";
  s += "#button_sub_page01\npage.bmp\n650,400\n5,1\n" + cells + "hint.bmp\n650,300\n0,0\n0,0\n1\n##\n";
  s += "#button_sub_page02\npage.bmp\n650,440\n5,1\n" + cells + "hint.bmp\n650,300\n0,0\n0,0\n1\n##\n";
  s += "#button_category_page01\npage.bmp\n650,480\n5,1\n" + cells + "\n##\n";
  s += "#button_init\npage.bmp\n650,520\n5,1\n" + cells + "##\n";
  s += "#button_return\npage.bmp\n650,560\n5,1\n" + cells + "##\n";
  s += "#page_show_object\n0,1\nphase.bmp\n0,0\n3,1\n0,0\n##\n";
  s += "#page_show_object\n3,12\nphase.bmp\n0,0\n3,1\n0,0\n##\n";
  return s;
}

class DataSceneTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    Picture("back.bmp", 900, 140, 0x202020);
    Picture("front.bmp", 900, 140, 0x404080);
    Picture("save_bg.bmp", 64, 64);
    Picture("load_bg.bmp", 64, 64);
    Picture("digits.bmp", 130, 20);
    Picture("phase.bmp", 96, 32);
    Picture("page.bmp", 200, 30);
    Picture("hint.bmp", 100, 30);
    Picture("yes.bmp", 300, 40);
    Picture("no.bmp", 300, 40);
    Picture("win.bmp", 400, 200);
    dir.Write("cfg/MessageBox.ini",
              "#msgbox_moresave\nwin.bmp\n200,200\n1,1\n0,0\n"
              "yes.bmp\n250,330\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n"
              "no.bmp\n450,330\n5,1\n0,0\n1,0\n2,0\n3,0\n4,0\n##\n");
  }
  void Enter(int kind, int columns = 3, int rows = 2) {
    dir.Write("cfg/DataScene.ini", Layout(columns, rows));
    if (!frame) MakeFrame();
    frame->CallInnerScene(kind, 0, 0);
    Settle();
  }
  sf::CExecuteDataScene* Data() {
    auto* scene = Scene<sf::CExecuteDataScene>(sf::kInnerSave);
    return scene != nullptr ? scene : Scene<sf::CExecuteDataScene>(sf::kInnerLoad);
  }
  /// A save file of absolute slot `slot` stamped with the given date, time and phase (a record not in use
  /// when `used` is false).
  void WriteSave(int slot, const std::vector<int>& stamp, bool used = true) {
    gl::CGameData data;
    data.m_bExists = used;
    for (size_t i = 0; i < stamp.size(); ++i) data.SetLocalSystemData(static_cast<int>(i), stamp[i]);
    gl::CRecordArchive archive(true);
    data.Serialize(archive);
    const std::string path = sf::CExecuteDataScene::SlotFile(slot, "sav");
    std::filesystem::create_directories(std::filesystem::path(Native(path)).parent_path());
    ASSERT_TRUE(archive.Save(path.c_str()));
  }
  // The centre of slot i of the page.
  static int SlotX(int i, int columns = 3) { return 20 + (i % columns) * 200 + 90; }
  static int SlotY(int i, int columns = 3) { return 100 + (i / columns) * 150 + 70; }
};

TEST_F(DataSceneTest, TheLayoutPlacesSlotsPageButtonsAndPicturesAndChecksItsIndexes) {
  enginetest::LogCapture log;
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetSlotsPerPage(), 6);
  int x = 0, y = 0;
  scene->GetFrontFrame(4)->GetPos(x, y);
  EXPECT_EQ(x, 220);
  EXPECT_EQ(y, 250);
  EXPECT_EQ(scene->GetFrontFrame(6), nullptr);  // beyond the page
  // The save scene's own background, the first page button pushed, "#button_init" made no button.
  EXPECT_NE(scene->GetBackground(), nullptr);
  EXPECT_TRUE(scene->GetButton(20)->IsPush());
  EXPECT_FALSE(scene->GetButton(21)->IsPush());
  EXPECT_EQ(scene->GetButton(9)->GetButton(), nullptr);
  EXPECT_NE(scene->GetButton(10)->GetButton(), nullptr);
  // The two page buttons share one hint; the picture of category 0 page 1 waits hidden; category 3 page
  // 12 is no page and was left out with a line.
  EXPECT_NE(scene->GetHints()->GetMotion(20), nullptr);
  EXPECT_EQ(scene->GetHints()->Target(21), 20);
  ASSERT_NE(scene->GetPageObject(1), nullptr);
  EXPECT_EQ(scene->GetPageObject(1)->GetBright(), 0);
  bool reported = false;
  for (const std::string& line : log.Lines()) reported |= line.find("category 3 page 12") != std::string::npos;
  EXPECT_TRUE(reported);
  // A page of more than 500 slots is refused.
  frame->ReturnScene(0, 0);
  Settle();
  log.Clear();
  Enter(sf::kInnerSave, 30, 20);
  EXPECT_EQ(Data()->GetSlotsPerPage(), 0);
  EXPECT_FALSE(log.Lines().empty());
}

TEST_F(DataSceneTest, ThePanelNumbersTheSlotAcrossPagesAndWritesTheDateAndTime) {
  WriteSave(16, {2026, 12, 3, 9, 5, 3, 2});
  WriteSave(1, {-7, 1, 1, 0, 0, 0, 500});  // damaged: nothing of it names a glyph
  Enter(sf::kInnerLoad);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->GetFrontFrame(0)->IsDisable());  // an empty slot cannot be loaded
  Click(650 + 5, 440 + 5);  // page 2
  ASSERT_EQ(scene->GetPage(), 1);
  EXPECT_TRUE(scene->GetButton(21)->IsPush());
  EXPECT_EQ(scene->GetPageObject(1)->GetBright(), 255);
  // 3 x 2 slots: slot 4 of page 2 is absolute slot 10; page 3 is where slot 16 lies.
  scene->BuildSlotPage(2);
  mouse.x = SlotX(4), mouse.y = SlotY(4);
  Frames(1);
  ASSERT_EQ(scene->GetHoverSlot(), 4);
  const std::vector<Glyph> expected = {
      {0, 0, 680, 10}, {0, 1, 690, 10}, {0, 7, 700, 10},                                         // 017
      {1, 2, 600, 30}, {1, 0, 600, 30}, {1, 2, 600, 30}, {1, 6, 600, 30}, {1, 10, 600, 30},       // 2026 .
      {1, 1, 600, 30}, {1, 2, 600, 30}, {1, 11, 600, 30}, {1, 3, 600, 30}, {1, 12, 600, 30},      // 12 . 3 .
      {2, 9, 600, 50}, {2, 10, 600, 50}, {2, 5, 600, 50}, {2, 11, 600, 50}, {2, 3, 600, 50},      // 9:5:3
      {2, 12, 600, 50}, {3, 2, 600, 500}};
  EXPECT_EQ(scene->PanelGlyphs(), expected);
  // Over an empty slot there is no panel.
  mouse.x = SlotX(5), mouse.y = SlotY(5);
  Frames(1);
  EXPECT_TRUE(scene->PanelGlyphs().empty());
  // The damaged save's year and phase give glyph numbers no display has; drawing them draws nothing.
  scene->BuildSlotPage(0);
  mouse.x = SlotX(1), mouse.y = SlotY(1);
  Frames(1);
  const std::vector<Glyph> damaged = scene->PanelGlyphs();
  ASSERT_FALSE(damaged.empty());
  EXPECT_EQ(damaged[3].glyph, -7);
  EXPECT_EQ(damaged.back().glyph, 500);
}

TEST_F(DataSceneTest, SlotsWhoseSavesDoNotLoadOrAreNotInUseShowNothingOfTheUsedOnesBeside) {
  // The page reads every slot's save in turn: each slot shows its own file and nothing of the one before.
  WriteSave(0, {2025, 1, 2, 3, 4, 5, 1});
  WriteSave(2, {2027, 1, 2, 3, 4, 5, 1}, false);  // not in use
  WriteSave(3, {2024, 6, 7, 8, 9, 10, 2});
  {
    // A record that ends after its first field: refused as a whole.
    gl::CRecordArchive archive(true);
    bool exists = true;
    archive.Serialize(exists);
    ASSERT_TRUE(archive.Save(sf::CExecuteDataScene::SlotFile(1, "sav").c_str()));
  }
  std::ofstream(Native(sf::CExecuteDataScene::SlotFile(5, "sav")), std::ios::binary) << std::string(300, '\x5A');
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  // Slot 4 has no file; 1 is cut short, 2 not in use, 5 not an archive.
  const bool used[6] = {true, false, false, true, false, false};
  for (int i = 0; i < 6; ++i) {
    mouse.x = SlotX(i), mouse.y = SlotY(i);
    Frames(1);
    ASSERT_EQ(scene->GetHoverSlot(), i);
    const std::vector<Glyph> panel = scene->PanelGlyphs();
    EXPECT_EQ(!panel.empty(), used[i]) << "slot " << i;
    if (i == 3 && !panel.empty()) {
      EXPECT_EQ(panel[6].glyph, 4) << "the year of slot 3's own save";
      EXPECT_EQ(panel.back().glyph, 2) << "its phase";
    }
  }
  frame->ReturnScene(0, 0);
  Settle();
  Enter(sf::kInnerLoad);
  scene = Data();
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(scene->GetFrontFrame(i)->IsDisable(), !used[i]) << "slot " << i;
}

TEST_F(DataSceneTest, SavingTakesClickEdgesAndAsksBeforeOverwritingWhenTheSettingsSay) {
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  const std::string first = Native(sf::CExecuteDataScene::SlotFile(0, "sav"));
  frame->GetConfigData()->SetSetting(14, 0);
  // A click on an empty slot saves at once; the button held on afterwards saves nothing more.
  mouse.x = SlotX(0), mouse.y = SlotY(0);
  Frames(1, {kLeft});
  EXPECT_TRUE(scene->IsSavePending());
  Frames(1, {kLeft});
  ASSERT_TRUE(std::filesystem::exists(first));
  std::filesystem::remove(first);
  Frames(5, {kLeft});
  EXPECT_FALSE(std::filesystem::exists(first));
  Frames(1);
  // Saved again: now the slot is used, and with the confirmation on a click asks first.
  Click(SlotX(0), SlotY(0));
  Frames(1);
  ASSERT_TRUE(std::filesystem::exists(first));
  frame->GetConfigData()->SetSetting(14, 1);
  std::filesystem::remove(first);
  Click(SlotX(0), SlotY(0));
  EXPECT_TRUE(scene->GetMessageBox()->IsShown());
  EXPECT_FALSE(scene->IsSavePending());
  Frames(16);
  // "No": nothing is written and every frame is up again.
  Click(450 + 5, 330 + 5);
  Frames(16);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(scene->GetMessageBox()->IsShown());
  EXPECT_FALSE(scene->GetFrontFrame(0)->IsPush());
  // A fresh slot still saves without asking; an empty slot of page 1 did not become used by the question.
  Click(SlotX(1), SlotY(1));
  Frames(1);
  EXPECT_TRUE(std::filesystem::exists(Native(sf::CExecuteDataScene::SlotFile(1, "sav"))));
}

TEST_F(DataSceneTest, ASaveReadsItsOwnSlotAgainAndTheOtherSlotsKeepWhatThePageReadOfThem) {
  WriteSave(1, {2025, 1, 2, 3, 4, 5, 1});
  WriteSave(2, {2026, 6, 7, 8, 9, 10, 0});
  const enginetest::BmpPicture thumbnail = GreyThumbnail();
  const std::string thumbnailFile = Native(sf::CExecuteDataScene::SlotFile(1, "bmp"));
  std::ofstream(thumbnailFile, std::ios::binary) << enginetest::BuildBmp(thumbnail);
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  frame->GetConfigData()->SetSetting(14, 0);
  ASSERT_TRUE(scene->GetThumbnail(1)->IsLoaded());
  ASSERT_FALSE(scene->GetThumbnail(0)->IsLoaded());
  // Slot 1's files change and slot 2's save goes behind the page's back: a save into slot 0 reads that
  // slot alone again, so the others show what the page read of them when it was made.
  WriteSave(1, {1999, 1, 2, 3, 4, 5, 1});
  std::filesystem::remove(thumbnailFile);
  std::filesystem::remove(Native(sf::CExecuteDataScene::SlotFile(2, "sav")));
  frame->GetGameData().SetLocalSystemData(sf::CGameFrameWithScript::kPhaseIndex, 2);
  Click(SlotX(0), SlotY(0));
  ASSERT_TRUE(std::filesystem::exists(Native(sf::CExecuteDataScene::SlotFile(0, "sav"))));
  // The saved slot shows the new save: its thumbnail, its panel with the phase saved, every frame up.
  EXPECT_TRUE(scene->GetThumbnail(0)->IsLoaded());
  EXPECT_EQ(scene->GetThumbnail(0)->GetPosX(), 30);
  ASSERT_EQ(scene->GetHoverSlot(), 0);
  std::vector<Glyph> panel = scene->PanelGlyphs();
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(panel[2].glyph, 1) << "slot number 001";
  EXPECT_EQ(panel.back().glyph, 2) << "the phase saved";
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(scene->GetFrontFrame(i)->IsPush()) << "slot " << i;
  // The others as they were.
  EXPECT_TRUE(scene->GetThumbnail(1)->IsLoaded());
  EXPECT_EQ(scene->GetThumbnail(1)->GetPosX(), 230);
  mouse.x = SlotX(1), mouse.y = SlotY(1);
  Frames(1);
  ASSERT_EQ(scene->GetHoverSlot(), 1);
  panel = scene->PanelGlyphs();
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(panel[6].glyph, 5) << "the year slot 1 had when the page was made";
  mouse.x = SlotX(2), mouse.y = SlotY(2);
  Frames(1);
  EXPECT_FALSE(scene->PanelGlyphs().empty());
  EXPECT_FALSE(scene->GetThumbnail(2)->IsLoaded());
  // Turning to the page again reads every slot.
  Click(650 + 5, 440 + 5);
  ASSERT_EQ(scene->GetPage(), 1);
  Click(650 + 5, 400 + 5);
  ASSERT_EQ(scene->GetPage(), 0);
  mouse.x = SlotX(2), mouse.y = SlotY(2);
  Frames(1);
  EXPECT_TRUE(scene->PanelGlyphs().empty());
  EXPECT_FALSE(scene->GetThumbnail(1)->IsLoaded());
}

// A slot whose file is not a saved game (another program's file, a save cut short) shows as empty; a save
// into it keeps that file aside, beside it and never over an earlier one, with a line in the log.
TEST_F(DataSceneTest, ASaveIntoASlotHoldingAnUnreadableFileKeepsThatFileAside) {
  const std::string foreign = std::string("PK\x03\x04 another program's file") + std::string(200, '\x7F');
  std::string cut;
  {
    gl::CRecordArchive archive(true);
    bool exists = true;
    archive.Serialize(exists);
    ASSERT_TRUE(archive.Save(sf::CExecuteDataScene::SlotFile(1, "sav").c_str()));
    cut = ReadFileBytes(Native(sf::CExecuteDataScene::SlotFile(1, "sav")));
  }
  const std::string slot0 = Native(sf::CExecuteDataScene::SlotFile(0, "sav"));
  std::ofstream(slot0, std::ios::binary) << foreign;
  std::ofstream(slot0 + ".damaged", std::ios::binary) << "kept from before";
  WriteSave(2, {2025, 1, 2, 3, 4, 5, 1});
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  frame->GetConfigData()->SetSetting(14, 0);
  enginetest::LogCapture log;
  for (int i : {0, 1, 2}) {
    Click(SlotX(i), SlotY(i));
    Frames(1);
  }
  EXPECT_EQ(ReadFileBytes(slot0 + ".damaged"), "kept from before");
  EXPECT_EQ(ReadFileBytes(slot0 + ".damaged2"), foreign);
  const std::string slot1 = Native(sf::CExecuteDataScene::SlotFile(1, "sav"));
  EXPECT_EQ(ReadFileBytes(slot1 + ".damaged"), cut);
  EXPECT_FALSE(std::filesystem::exists(Native(sf::CExecuteDataScene::SlotFile(2, "sav")) + ".damaged"))
      << "a sound save is written over as ever";
  for (int i : {0, 1, 2}) {
    gl::CGameData saved;
    EXPECT_TRUE(saved.LoadFile(sf::CExecuteDataScene::SlotFile(i, "sav").c_str())) << "slot " << i;
  }
  size_t lines = 0;
  for (const std::string& line : log.Lines())
    if (line.find(".damaged") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 2u);
}

// A save the disk cannot take (a folder standing under the slot file's name, or where the new copy of an old
// save must be written) is told at once: the cancel sound and a warning box that names the slot, as the
// settings that cannot be written at exit are told. The slot stays as it was on the disk and on the page, and
// no thumbnail is written beside a save that was not.
TEST_F(DataSceneTest, ASaveThatCannotBeWrittenIsToldAndTheSlotStaysAsItWas) {
  struct Case {
    const char* what;
    int slot;
    bool used;            // an old save in the slot: the click asks first and Yes saves
    bool picture;         // a thumbnail in the slot
    const char* blocked;  // the name a folder stands under; none: the save goes in
  };
  const Case cases[] = {
      {"a folder under the save's name", 0, false, false, "save001.sav"},
      {"a folder under the save's name beside a thumbnail left over", 3, false, true, "save004.sav"},
      {"a disk that cannot take the new copy of an old save", 1, true, true, "save002.sav.tmp"},
      {"a save the disk takes", 2, false, false, nullptr},
  };
  const std::filesystem::path folder =
      std::filesystem::path(Native(sf::CExecuteDataScene::SlotFile(0, "sav"))).parent_path();
  std::filesystem::create_directories(folder);
  const enginetest::BmpPicture old = GreyThumbnail();
  for (const Case& c : cases) {
    if (c.used) WriteSave(c.slot, {2001, 2, 3, 4, 5, 6, 1});
    if (c.picture) {
      std::ofstream(Native(sf::CExecuteDataScene::SlotFile(c.slot, "bmp")), std::ios::binary)
          << enginetest::BuildBmp(old);
    }
    if (c.blocked != nullptr) std::filesystem::create_directories(folder / c.blocked);
  }
  dir.Write("cancel.wav", SquareWave(4410));
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(caption) + "|" + text);
    EXPECT_EQ(type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    return IDOK;
  });
  struct Unhook {
    ~Unhook() { platform::SetMessageBoxHandlerForTesting(nullptr); }
  } unhook;
  MakeFrame();
  // Only the cancel sound is heard: the page's click and hover sounds stay silent.
  ASSERT_TRUE(frame->LoadCancelSound("cancel.wav"));
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  frame->GetConfigData()->SetSetting(14, 1);
  frame->GetGameData().SetLocalSenarioData(7, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string save = Native(sf::CExecuteDataScene::SlotFile(c.slot, "sav"));
    const std::string picture = Native(sf::CExecuteDataScene::SlotFile(c.slot, "bmp"));
    const std::string oldSave = std::filesystem::is_regular_file(save) ? ReadFileBytes(save) : std::string();
    // The case before has let its sound end.
    for (int i = 0; i < 40 && MixLoudness(50) >= 50.0; ++i) {
    }
    boxes.clear();
    enginetest::LogCapture log;
    StartListening(30 * 1000);
    Click(SlotX(c.slot), SlotY(c.slot));
    if (c.used) {
      ASSERT_TRUE(scene->GetMessageBox()->IsShown());
      Frames(16);
      Click(250 + 5, 330 + 5);  // Yes
    }
    Frames(1);
    const double loudness = LoudestHeard(300);
    if (c.blocked == nullptr) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_LT(loudness, 50.0) << "no sound for a save that went in";
      gl::CGameData saved;
      EXPECT_TRUE(saved.LoadFile(sf::CExecuteDataScene::SlotFile(c.slot, "sav").c_str()));
      EXPECT_EQ(saved.GetLocalSenarioData(7), 2);
      EXPECT_TRUE(std::filesystem::exists(picture));
      EXPECT_TRUE(scene->GetThumbnail(c.slot)->IsLoaded());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << "the player is told";
    const std::string expected = "警告|スロット " + std::to_string(c.slot + 1) + " にセーブできませんでした";
    EXPECT_EQ(boxes[0].rfind(expected, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(save), std::string::npos) << "the box names the file as the system writes it";
    EXPECT_GT(loudness, 300.0) << "the cancel sound";
    bool logged = false;
    for (const std::string& line : log.Lines()) logged |= line.find("にセーブできませんでした") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE((std::filesystem::is_regular_file(save) ? ReadFileBytes(save) : std::string()) == oldSave)
        << "the old save stays";
    EXPECT_EQ(std::filesystem::exists(picture), c.picture) << "no new thumbnail";
    if (c.picture) {
      EXPECT_TRUE(ReadFileBytes(picture) == enginetest::BuildBmp(old)) << "the slot's own thumbnail, back in place";
    }
    EXPECT_FALSE(std::filesystem::exists(gl::SetAsidePictureName(picture)));
    // The page shows the slot as it was: the old save's panel and thumbnail, or nothing.
    EXPECT_EQ(scene->GetThumbnail(c.slot)->IsLoaded(), c.used);
    mouse.x = SlotX(c.slot), mouse.y = SlotY(c.slot);
    Frames(1);
    const std::vector<Glyph> panel = scene->PanelGlyphs();
    EXPECT_EQ(panel.empty(), !c.used);
    if (!panel.empty()) {
      EXPECT_EQ(panel[6].glyph, 1) << "the year of the old save";
    }
    EXPECT_FALSE(scene->GetFrontFrame(c.slot)->IsPush()) << "the slot can be clicked again";
    // The question, when there was one, has closed.
    mouse.x = 5, mouse.y = 5;
    Frames(20);
  }
}

// A save that goes in while its thumbnail cannot be written leaves the slot with the new save and no
// thumbnail: never beside the picture of the save it replaced.
TEST_F(DataSceneTest, ANewSaveNeverStandsBesideTheOldSavesThumbnail) {
  WriteSave(0, {2001, 2, 3, 4, 5, 6, 1});
  const enginetest::BmpPicture old = GreyThumbnail();
  const std::string picture = Native(sf::CExecuteDataScene::SlotFile(0, "bmp"));
  std::ofstream(picture, std::ios::binary) << enginetest::BuildBmp(old);
  std::filesystem::create_directories(picture + ".tmp");
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->GetThumbnail(0)->IsLoaded());
  frame->GetConfigData()->SetSetting(14, 0);
  frame->GetGameData().SetLocalSenarioData(7, 2);
  Click(SlotX(0), SlotY(0));
  Frames(1);
  gl::CGameData saved;
  ASSERT_TRUE(saved.LoadFile(sf::CExecuteDataScene::SlotFile(0, "sav").c_str()));
  EXPECT_EQ(saved.GetLocalSenarioData(7), 2) << "the new save went in";
  EXPECT_FALSE(std::filesystem::exists(picture));
  EXPECT_FALSE(scene->GetThumbnail(0)->IsLoaded());
}

// A disk that fills during the run: the settings and read records the frame writes when it goes cannot be
// written. The player is told, and the files of the run before stay as they were.
TEST_F(DataSceneTest, SettingsThatCannotBeWrittenWhenTheFrameGoesAreToldToThePlayer) {
  MakeFrame();
  frame.reset();
  const std::string cfg = Native(gl::CConfigData::GetCfgSavePath()), read = Native(gl::CConfigData::GetReadSavePath());
  const std::string cfgBytes = ReadFileBytes(cfg), readBytes = ReadFileBytes(read);
  ASSERT_FALSE(cfgBytes.empty());
  ASSERT_FALSE(readBytes.empty());
  MakeFrame();
  frame->GetConfigData()->SetGlobalData(3, 99);
  std::filesystem::create_directories(cfg + ".tmp");
  std::filesystem::create_directories(read + ".tmp");
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(caption) + "|" + text);
    EXPECT_EQ(type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    return IDOK;
  });
  enginetest::LogCapture log;
  frame.reset();
  platform::SetMessageBoxHandlerForTesting(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("警告|設定と既読の記録を保存できませんでした", 0), 0u);
  // Both files, named as the system writes their paths.
  EXPECT_NE(boxes[0].find(cfg), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(read), std::string::npos) << boxes[0];
  EXPECT_EQ(ReadFileBytes(cfg), cfgBytes);
  EXPECT_EQ(ReadFileBytes(read), readBytes);
  size_t lines = 0;
  for (const std::string& line : log.Lines())
    if (line.find("保存できませんでした") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 2u) << "one line a file";
}

TEST_F(DataSceneTest, TheCategoryButtonChangesNothingAndTheRightClickLeaves) {
  Enter(sf::kInnerSave);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  Click(650 + 5, 480 + 5);
  EXPECT_TRUE(scene->GetButton(10)->IsPush());
  EXPECT_EQ(scene->GetPage(), 0);
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerSave}));
  Click(5, 5, kRight);
  Settle();
  EXPECT_TRUE(RecordKinds().empty());
  EXPECT_EQ(Data(), nullptr);
}

TEST_F(DataSceneTest, ASavedTalkComesBackThroughTheSlotsWithItsPicturesTextAndMusic) {
  Picture("bg1.bmp", 800, 600, 0x3366AA);
  Picture("bg2.bmp", 800, 600, 0xAA6633);
  const std::string wave = SquareWave();
  dir.Write("one.wav", wave);
  dir.Write("two.wav", wave);
  AdvScript("story.txt",
            "loadbg s0=\"bg1.bmp\"\n"
            "updatecg\n"
            "playbgm i0=0 i1=80 s0=\"one.wav\"\n"
            "showmsgwindow\n"
            "showmsg name=\"Aya\" text=\"The first line.\"\n"
            "wait click=1\n"
            "loadbg s0=\"bg2.bmp\"\n"
            "updatecg\n"
            "playbgm i0=0 i1=60 s0=\"two.wav\"\n"
            "showmsg name=\"Ken\" text=\"The second line.\"\n"
            "wait click=1\n");
  dir.Write("cfg/DataScene.ini", Layout(3, 2));
  MakeFrame();
  frame->CallTalkScript("story.txt", false, 0, 0);
  Settle();
  Frames(30);
  gl::CTalkManager* talk = frame->GetTalkManager();
  ASSERT_NE(talk, nullptr);
  const gl::TalkManagerData saved = talk->GetState();
  ASSERT_EQ(saved.m_Message.m_Message.m_Text, "The first line.");
  // The talk scene calls the save scene, as its save button does; the thumbnail is taken on the way.
  frame->CallInnerScene(sf::kInnerSave, 1, 20);
  Settle();
  Click(SlotX(2), SlotY(2));
  Frames(1);
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(std::filesystem::exists(Native(sf::CExecuteDataScene::SlotFile(2, "bmp"))));
  ASSERT_TRUE(scene->GetThumbnail(2)->IsLoaded());
  int w = 0, h = 0;
  scene->GetThumbnail(2)->GetCellSize(w, h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  int tx = 0, ty = 0;
  tx = scene->GetThumbnail(2)->GetPosX(), ty = scene->GetThumbnail(2)->GetPosY();
  EXPECT_EQ(tx, 430);
  EXPECT_EQ(ty, 110);
  // Back in the talk, the story goes on to its second line and music.
  Click(5, 5, kRight);
  Settle();
  ASSERT_EQ(frame->GetSceneControl().GetSceneId(), sf::kInnerTalk);
  Click(400, 300);
  Frames(30);
  ASSERT_EQ(talk->GetState().m_Message.m_Message.m_Text, "The second line.");
  // The load scene shows the slot with its thumbnail and loads it.
  frame->CallInnerScene(sf::kInnerLoad, 1, 20);
  Settle();
  scene = Data();
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->GetThumbnail(2)->IsLoaded());
  EXPECT_FALSE(scene->GetFrontFrame(2)->IsDisable());
  Click(SlotX(2), SlotY(2));
  EXPECT_TRUE(scene->IsLoading());
  Frames(70);
  Settle();
  EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerTalk}));
  EXPECT_EQ(frame->GetSceneControl().GetSceneId(), sf::kInnerTalk);
  EXPECT_TRUE(frame->GetSceneControl().GetStack().empty());
  const gl::TalkManagerData loaded = talk->GetState();
  EXPECT_EQ(loaded.m_Message.m_Message.m_Text, "The first line.");
  EXPECT_EQ(loaded.m_Message.m_Message.m_Name, "Aya");
  std::vector<std::string> layers, savedLayers;
  for (const auto& l : loaded.m_CgImage.m_Layers)
    if (l.m_bUse) layers.push_back(std::to_string(l.m_Id) + " " + l.m_FileName);
  for (const auto& l : saved.m_CgImage.m_Layers)
    if (l.m_bUse) savedLayers.push_back(std::to_string(l.m_Id) + " " + l.m_FileName);
  EXPECT_EQ(layers, savedLayers);
  EXPECT_NE(std::find(layers.begin(), layers.end(), "100 bg1.bmp"), layers.end());
  EXPECT_EQ(loaded.m_Sound.m_Sound[0][0].m_FileName, "one.wav");
  EXPECT_EQ(loaded.m_Sound.m_Sound[0][0].m_Volume, 80);
  EXPECT_EQ(loaded.m_ScriptName, "story.txt");
  // The load faded the story's sounds out; the loaded music is heard.
  EXPECT_GT(MixLoudness(300), 300.0);
}

// A save with no scene to go back to (one of the chapter game's own data page, which keeps its chapter in the
// data stores and no scene records, or one whose only record was the load scene itself) is refused at the
// click with a line that says why: the running story stays on screen and heard, not faded out to black.
TEST_F(DataSceneTest, ASaveWithNoSceneToGoBackToIsRefusedAndTheStoryGoesOn) {
  dir.Write("one.wav", SquareWave());
  AdvScript("story.txt",
            "playbgm i0=0 i1=80 s0=\"one.wav\"\n"
            "showmsgwindow\n"
            "showmsg name=\"Aya\" text=\"The first line.\"\n"
            "wait click=1\n");
  {
    gl::CGameData chapterGame;
    chapterGame.m_bExists = true;
    chapterGame.SetLocalSystemData(100, 1);
    chapterGame.SetLocalSystemString(100, "story.txt");
    chapterGame.GetTalkManagerData().m_ScriptName = "story.txt";
    gl::CGameData onlyTheLoadScene;
    onlyTheLoadScene.m_bExists = true;
    onlyTheLoadScene.PushSceneRecord({sf::kInnerLoad, "", ""});
    int slot = 0;
    for (gl::CGameData* data : {&chapterGame, &onlyTheLoadScene}) {
      const std::string path = sf::CExecuteDataScene::SlotFile(slot++, "sav");
      std::filesystem::create_directories(std::filesystem::path(Native(path)).parent_path());
      ASSERT_TRUE(data->SaveFile(path.c_str()));
    }
  }
  dir.Write("cfg/DataScene.ini", Layout(3, 2));
  MakeFrame();
  frame->CallTalkScript("story.txt", false, 0, 0);
  Settle();
  Frames(30);
  gl::CTalkManager* talk = frame->GetTalkManager();
  ASSERT_EQ(talk->GetState().m_Message.m_Message.m_Text, "The first line.");
  frame->CallInnerScene(sf::kInnerLoad, 1, 20);
  Settle();
  sf::CExecuteDataScene* scene = Data();
  ASSERT_NE(scene, nullptr);
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(scene->GetFrontFrame(slot)->IsDisable()) << "the save is shown";
    enginetest::LogCapture log;
    Click(SlotX(slot), SlotY(slot));
    // A load that starts anyway replaces this page with the saved scenes: the test stops before it uses
    // the page again.
    ASSERT_FALSE(scene->IsLoading()) << "the slot is loaded";
    bool said = false;
    for (const std::string& line : log.Lines())
      said |= line.find("Slot " + std::to_string(slot + 1) + " cannot be loaded here") != std::string::npos &&
              line.find("no scene to go back to") != std::string::npos;
    EXPECT_TRUE(said);
    Frames(80);
    ASSERT_EQ(frame->GetSceneControl().GetSceneId(), sf::kInnerLoad) << "the page stays";
    ASSERT_EQ(Data(), scene) << "the page stays the one the click was on";
    EXPECT_FALSE(scene->GetFrontFrame(slot)->IsPush()) << "and can be clicked again";
    // The player reads why on the page; the next click only takes the notice away.
    ASSERT_TRUE(scene->GetNotice().IsShown());
    EXPECT_NE(scene->GetNotice().GetText().find("スロット " + std::to_string(slot + 1) + " "), std::string::npos);
    Click(SlotX(slot), SlotY(slot));
    EXPECT_FALSE(scene->GetNotice().IsShown());
    ASSERT_FALSE(scene->IsLoading());
    // Asked directly, the frame refuses it too and keeps the running game.
    ASSERT_FALSE(frame->LoadGame(sf::CExecuteDataScene::SlotFile(slot, "sav").c_str()));
    EXPECT_EQ(RecordKinds(), std::vector<int>({sf::kInnerTalk, sf::kInnerLoad}));
  }
  EXPECT_FALSE(talk->GetSounds().IsMute());
  Click(5, 5, kRight);
  Settle();
  ASSERT_EQ(frame->GetSceneControl().GetSceneId(), sf::kInnerTalk);
  EXPECT_EQ(talk->GetState().m_Message.m_Message.m_Text, "The first line.");
  EXPECT_GT(MixLoudness(300), 300.0) << "the story's music";
}

}  // namespace
}  // namespace scriptframetest

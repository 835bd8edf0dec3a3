// The save page of the chapter game driven headless, outside the game loop: the application object of the
// sample game folder with its slot layout and pictures, a scene control of our own, the software device,
// and the silent sound output whose mix the tests hear. A save into a slot writes its files in the per-user
// folder; a folder standing where a file must go stands for a disk that cannot take it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "adventure/game_data.h"
#include "adventure/save_slot.h"
#include "base/appframe/app_initializer.h"
#include "base/testing/log_capture.h"
#include "game/adv_check_window.h"
#include "game/adv_main_scene.h"
#include "game/app.h"
#include "game/begin_script.h"
#include "game/data_scene.h"
#include "game/scene_ids.h"
#include "game/testing/scene_fixture.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/texture_multi.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/hooks.h"
#include "platform/text_encoding.h"
#include "platform/win_user.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/game_frame.h"

namespace {

namespace fs = std::filesystem;
namespace sf = VuskGameSDK4th::GameFrameWithScript;
using VuskGameSDK4th::GameLibrary::CGameData;

constexpr int kLeft = 1;
constexpr int kYesX = 400, kYesY = 326;
// The sample's layout: slot i of the 3 x 2 page has its thumbnail at (50, 90) + (i % 3, i / 3) x (200, 160).
constexpr int kThumbnailX = 50, kThumbnailY = 90, kSlotStepX = 200, kSlotStepY = 160;
// A story value the tests tell the saves apart by.
constexpr int kMark = 7;

// An engine path as the file system here names it.
fs::path Native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

using enginetest::ReadFileBytes;

class DataPages : public gametest::SceneFixture {
 protected:
  // The save page takes its thumbnail through the application's draw frame.
  bool AppOwnsTheDevice() const override { return true; }
  // The thumbnail's size is a key of the program's start-up table.
  bool StartsUpAsTheProgram() const override { return true; }
  void AppMade() override {
    app->GetConfigData().SetDefaults();
    // The menu's music is not heard.
    app->GetConfigData().SetSetting(8, 0);
    // Only the cancel sound is heard: the page's click and hover sounds stay silent.
    ASSERT_TRUE(app->GetSystemSound(CApp::kSoundCancel).Open("sys\\002.ogg"));
  }
  void AppGone() override {
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    platform::testing::SetAudioCaptureForTesting(0);
    platform::SetMessageBoxHandlerForTesting(nullptr);
  }

  void Click(int x, int y) {
    app->GetMouse().SetPos(x, y);
    Frames(1);
    Frames(1, kLeft);
  }
  /// The save page called over the main menu, settled, with the cursor over nothing.
  CDataScene* OpenSavePage() { return OpenPage(SceneId::kDataSave); }
  /// The page `id` (the save or the load page) likewise.
  CDataScene* OpenPage(int id) {
    control->ChangeScene(SceneId::kMainMenu);
    control->StartTransition(SceneTrans::kCut, 0);
    Settle();
    control->CallScene(id);
    control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
    Settle();
    app->GetMouse().SetPos(790, 590);
    Frames(1);
    return dynamic_cast<CDataScene*>(control->GetInner()->GetTask(id));
  }
  /// Pixels of the screen whose three channels add up to more than 700: white text.
  static bool White(uint32_t p) { return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) > 700; }
  static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) {
    return screen[static_cast<size_t>(y) * transitiontest::kScreenWidth + x];
  }
  void ClickSlot(CDataScene* page, int slot) {
    int l = 0, t = 0, r = 0, b = 0;
    page->GetSlotButton(slot).GetRect(l, t, r, b);
    Click((l + r) / 2, (t + b) / 2);
  }
  /// A used slot from an earlier run: a save marked `mark` and a thumbnail of one colour.
  void OldSlot(int slot, int mark, uint32_t colour) {
    CGameData old;
    old.SetLocalSenarioData(kMark, mark);
    ASSERT_TRUE(old.SaveFile(CDataScene::SlotFile(slot, "sav").c_str()));
    enginetest::BmpPicture picture;
    picture.width = 160;
    picture.height = 120;
    picture.pixels.assign(160 * 120, colour);
    std::ofstream(Native(CDataScene::SlotFile(slot, "bmp")), std::ios::binary) << enginetest::BuildBmp(picture);
  }
  /// The mark of the slot's save; -1 when it does not load.
  static int MarkOf(int slot) {
    CGameData saved;
    return saved.LoadFile(CDataScene::SlotFile(slot, "sav").c_str()) ? saved.GetLocalSenarioData(kMark) : -1;
  }
  /// The screen's pixel at the middle of slot `slot`'s thumbnail place.
  uint32_t ThumbnailMiddle(int slot) {
    const std::vector<uint32_t> screen = Screen(device);
    const int x = kThumbnailX + slot % 3 * kSlotStepX + 80, y = kThumbnailY + slot / 3 * kSlotStepY + 60;
    return screen[static_cast<size_t>(y) * transitiontest::kScreenWidth + x];
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
    return true;
  }

  /// The script-driven start's load page, called over its title, settled.
  sf::CExecuteDataScene* ScriptLoadPage() {
    control->ClearStack();
    control->ChangeScene(SceneId::kBeginScript);
    control->StartTransition(SceneTrans::kCut, 0);
    Settle();
    auto* begin = dynamic_cast<CBeginScript*>(control->GetInner()->GetTask(SceneId::kBeginScript));
    if (begin == nullptr) return nullptr;
    sf::CGameFrameWithScript& frame = begin->GetFrame();
    frame.CallInnerScene(sf::kInnerLoad, 0, 0);
    for (int i = 0; i < 200 && frame.IsTransition(); ++i) Frames(1);
    Frames(1);
    return dynamic_cast<sf::CExecuteDataScene*>(frame.GetSceneControl().GetInner()->GetTask(sf::kInnerLoad));
  }

};

// A save the disk cannot take (a folder standing under the slot file's name, or where the new copy of an old
// save must be written) is told at once: the cancel sound and a warning box that names the slot. The slot
// stays as it was on the disk and on the page, and no thumbnail is written beside a save that was not.
TEST_F(DataPages, ASaveThatCannotBeWrittenIsToldAndTheSlotStaysAsItWas) {
  struct Case {
    const char* what;
    int slot;
    bool used;            // an old save and thumbnail in the slot; the click asks first and はい saves
    const char* blocked;  // the name a folder stands under; none: the save goes in
  };
  const Case cases[] = {
      {"a folder under the save's name", 0, false, "save001.sav"},
      {"a disk that cannot take the new copy of an old save", 1, true, "save002.sav.tmp"},
      {"a save the disk takes", 2, false, nullptr},
  };
  constexpr uint32_t kOldColour = 0xC03020;
  const fs::path folder = Native(CDataScene::SlotFile(0, "sav")).parent_path();
  fs::create_directories(folder);
  for (const Case& c : cases) {
    if (c.used) OldSlot(c.slot, 1, kOldColour);
    if (c.blocked != nullptr) fs::create_directories(folder / c.blocked);
  }
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back(std::string(caption) + "|" + text);
    EXPECT_EQ(type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    return IDOK;
  });
  CDataScene* page = OpenSavePage();
  ASSERT_NE(page, nullptr);
  app->GetGameData().SetLocalSenarioData(kMark, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string oldSave = ReadFileBytes(Native(CDataScene::SlotFile(c.slot, "sav")));
    // The case before has closed its question and its sound has ended.
    Frames(20);
    for (int i = 0; i < 20 && Loudness(100) >= 100; ++i) {
    }
    boxes.clear();
    enginetest::LogCapture log;
    StartListening();
    ClickSlot(page, c.slot);
    if (c.used) {
      Frames(20);
      ASSERT_EQ(page->GetCheckWindow().GetState(), CAdvCheckWindow::kShown);
      Click(kYesX, kYesY);
    }
    const int peak = LoudestSince(300);
    Frames(20);
    const fs::path picture = Native(CDataScene::SlotFile(c.slot, "bmp"));
    if (c.blocked == nullptr) {
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_LT(peak, 100) << "no sound for a save that went in";
      EXPECT_EQ(MarkOf(c.slot), 2);
      EXPECT_TRUE(fs::exists(picture));
      EXPECT_TRUE(page->IsSlotUsed(c.slot));
      EXPECT_TRUE(page->HasSlotThumbnail(c.slot));
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << "the player is told";
    const std::string expected = "警告|スロット " + std::to_string(c.slot + 1) + " にセーブできませんでした";
    EXPECT_EQ(boxes[0].rfind(expected, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(Native(CDataScene::SlotFile(c.slot, "sav")).string()), std::string::npos)
        << "the box names the file as the system writes it";
    EXPECT_GT(peak, 1000) << "the cancel sound";
    bool logged = false;
    for (const std::string& line : log.Lines()) logged |= line.find("にセーブできませんでした") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(ReadFileBytes(Native(CDataScene::SlotFile(c.slot, "sav"))) == oldSave) << "the old save stays";
    EXPECT_EQ(page->IsSlotUsed(c.slot), c.used);
    EXPECT_EQ(fs::exists(picture), c.used) << "a thumbnail only beside a save";
    EXPECT_FALSE(fs::exists(VuskGameSDK4th::GameLibrary::SetAsidePictureName(picture.string())));
    // The page shows the slot as it was: the old thumbnail, or none.
    EXPECT_EQ(page->HasSlotThumbnail(c.slot), c.used);
    EXPECT_EQ(Near(ThumbnailMiddle(c.slot), kOldColour), c.used);
    EXPECT_FALSE(page->GetSlotButton(c.slot).IsPush()) << "the slot can be clicked again";
  }
}

// A save that goes in while its thumbnail cannot be written leaves the slot with the new save and no
// thumbnail: never beside the picture of the save it replaced.
TEST_F(DataPages, ANewSaveNeverStandsBesideTheOldSavesThumbnail) {
  constexpr uint32_t kOldColour = 0x20C040;
  const fs::path folder = Native(CDataScene::SlotFile(0, "sav")).parent_path();
  fs::create_directories(folder);
  OldSlot(0, 1, kOldColour);
  fs::create_directories(folder / "save001.bmp.tmp");
  CDataScene* page = OpenSavePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->HasSlotThumbnail(0));
  ASSERT_TRUE(Near(ThumbnailMiddle(0), kOldColour)) << "the old thumbnail on the page";
  app->GetGameData().SetLocalSenarioData(kMark, 2);
  bool asked = false;
  platform::SetMessageBoxHandlerForTesting([&](HWND, const char*, const char*, UINT) {
    asked = true;
    return IDOK;
  });
  ClickSlot(page, 0);
  Frames(20);
  Click(kYesX, kYesY);
  Frames(20);
  EXPECT_FALSE(asked) << "the save went in";
  EXPECT_EQ(MarkOf(0), 2);
  EXPECT_FALSE(fs::exists(folder / "save001.bmp"));
  EXPECT_FALSE(page->HasSlotThumbnail(0));
  EXPECT_FALSE(Near(ThumbnailMiddle(0), kOldColour)) << "the old thumbnail is gone from the page";
}

// The chapter game's saves share the slots with the script-driven start, whose load page names the place of
// the slot under the cursor with a glyph of its chapter picture (序章, 第一章, ... 第七章 side by side): a save
// the chapter game made in its first chapter names 第一章 there, one it made outside the story names no
// chapter, and a save of the script-driven start names the phase it was saved at, on every raster path.
TEST_F(DataPages, TheScriptLoadPageNamesTheChapterEachSaveWasMadeIn) {
  // Slot 2: the chapter game outside the story, from the save page over the main menu.
  CDataScene* page = OpenSavePage();
  ASSERT_NE(page, nullptr);
  ClickSlot(page, 1);
  Frames(20);
  ASSERT_TRUE(page->IsSlotUsed(1));
  // Slot 1: a new game's first chapter, saved from the save page called over its talk screen.
  control->ClearStack();
  control->ChangeScene(SceneId::kAdvNewGame);
  control->StartTransition(SceneTrans::kCut, 0);
  Settle();
  Frames(30);
  control->CallScene(SceneId::kDataSave);
  control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  Settle();
  page = dynamic_cast<CDataScene*>(control->GetInner()->GetTask(SceneId::kDataSave));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(app->GetGameData().GetLocalSystemString(CAdvMainScene::kChapterCounter), CAdvMainScene::ChapterScript(0));
  ClickSlot(page, 0);
  Frames(20);
  ASSERT_TRUE(page->IsSlotUsed(0));
  // Slot 3: the script-driven start's own game, saved at phase 3.
  control->ClearStack();
  control->ChangeScene(SceneId::kBeginScript);
  control->StartTransition(SceneTrans::kCut, 0);
  Settle();
  auto* begin = dynamic_cast<CBeginScript*>(control->GetInner()->GetTask(SceneId::kBeginScript));
  ASSERT_NE(begin, nullptr);
  sf::CGameFrameWithScript& frame = begin->GetFrame();
  frame.GetGameData().SetLocalSystemData(sf::CGameFrameWithScript::kPhaseIndex, 3);
  ASSERT_TRUE(sf::CExecuteDataScene::WriteSlot(frame, 2));
  frame.CallInnerScene(sf::kInnerLoad, 0, 0);
  for (int i = 0; i < 200 && frame.IsTransition(); ++i) Frames(1);
  Frames(1);
  auto* load = dynamic_cast<sf::CExecuteDataScene*>(frame.GetSceneControl().GetInner()->GetTask(sf::kInnerLoad));
  ASSERT_NE(load, nullptr);

  // The chapter picture and where the sample's layout puts its glyph.
  constexpr int kGlyphs = 8, kGlyphW = 96, kGlyphH = 24, kPhaseX = 490, kPhaseY = 448;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti glyphs;
  ASSERT_TRUE(glyphs.Load("obj\\m_000_004.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // The glyph the screen shows in the chapter's cell: the one whose opaque pixels it matches; -1 for none.
  const auto shownGlyph = [&](const std::vector<uint32_t>& screen) {
    for (int g = 0; g < kGlyphs; ++g) {
      int opaque = 0, off = 0;
      for (int j = 0; j < kGlyphH; ++j)
        for (int i = 0; i < kGlyphW; ++i) {
          const uint32_t p = glyphs.GetPixel(g * kGlyphW + i, j);
          if (p >> 24 != 0xFF) continue;
          ++opaque;
          off += !Near(p, screen[static_cast<size_t>(kPhaseY + j) * transitiontest::kScreenWidth + kPhaseX + i]);
        }
      if (opaque > 20 && off == 0) return g;
    }
    return -1;
  };
  struct Case {
    const char* what;
    int slot;
    int glyph;
  };
  const Case cases[] = {
      {"the chapter game's save in its first chapter: 第一章", 0, 1},
      {"the chapter game's save outside the story: no chapter", 1, -1},
      {"the script-driven start's save at phase 3: 第三章", 2, 3},
  };
  for (const auto& [path, name] : platform::kEveryRasterPath) {
    SCOPED_TRACE(std::string("the ") + name + " raster path");
    platform::UseRasterPathsForTesting(path);
    for (const Case& c : cases) {
      SCOPED_TRACE(platform::SjisToUtf8(c.what));
      int x = 0, y = 0, w = 0, h = 0;
      load->GetFrontFrame(c.slot)->GetPos(x, y);
      load->GetFrontFrame(c.slot)->GetSize(w, h);
      app->GetMouse().SetPos(x + w / 2, y + h / 2);
      Frames(1);
      ASSERT_EQ(load->GetHoverSlot(), c.slot);
      ASSERT_FALSE(load->PanelGlyphs().empty()) << "the slot's panel";
      EXPECT_EQ(shownGlyph(Screen(device)), c.glyph);
    }
  }
}

// A slot whose save has no thumbnail (a kill just after the save, a thumbnail that could not be written) shows
// the save on both pages: a plate in the thumbnail's place with the date and time in white, not the look of the
// empty slot beside it.
TEST_F(DataPages, ASlotWhoseSaveHasNoThumbnailDoesNotReadAsAnEmptySlot) {
  fs::create_directories(Native(CDataScene::SlotFile(0, "sav")).parent_path());
  CGameData saved;
  ASSERT_TRUE(saved.SaveFile(CDataScene::SlotFile(0, "sav").c_str()));
  for (const int id : {SceneId::kDataSave, SceneId::kDataLoad}) {
    SCOPED_TRACE(id == SceneId::kDataSave ? "the save page" : "the load page");
    CDataScene* page = OpenPage(id);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsSlotUsed(0));
    ASSERT_FALSE(page->HasSlotThumbnail(0));
    const std::vector<uint32_t> screen = Screen(device);
    int asEmpty = 0, white = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        const uint32_t p = At(screen, kThumbnailX + x, kThumbnailY + y);
        asEmpty += Near(p, At(screen, kThumbnailX + kSlotStepX + x, kThumbnailY + y));
        white += White(p);
      }
    if (id == SceneId::kDataSave) {
      EXPECT_LT(asEmpty, 160 * 120 / 10) << "pixels as the empty slot beside";
    }
    EXPECT_GT(white, 60) << "the save's date and time";
    control->ClearStack();
  }
}

// What a load page shows of a refused load, and where: the page with its slots and side column, as the test
// finds it on the screen.
struct RefusalPage {
  std::function<RECT(int)> slotRect;  // slot i's frame
  std::vector<RECT> sideButtons;      // every button of the side column
  std::function<bool()> asks;         // a question box is up (or on its way)
  std::function<bool()> loads;        // the page has begun to load
  std::function<const sf::CPageNotice&()> notice;
};

// A load a page cannot take is refused at the click, as both pages do it: the cancel sound, no question, no
// load, and a notice whose plate sits in the middle of the slots, over the dimmed page and clear of its side
// column, which stays as it was drawn under the shade. The notice says in the player's words (no command-line
// word) what the player can do. The next click takes it away. On every raster path.
TEST_F(DataPages, ALoadEitherPageCannotTakeIsRefusedAtTheClickOnAPlateOverTheSlots) {
  fs::create_directories(Native(CDataScene::SlotFile(0, "sav")).parent_path());
  // The script-driven start keeps its scenes; the chapter game its chapter and no scene.
  CGameData script;
  script.m_bExists = true;
  script.PushSceneRecord({sf::kInnerTalk, "pg\\story.txt", "scene"});
  CGameData chapter;
  chapter.m_bExists = true;
  chapter.SetLocalSystemData(CAdvMainScene::kChapterCounter, 1);
  chapter.SetLocalSystemString(CAdvMainScene::kChapterCounter, CAdvMainScene::ChapterScript(0));
  chapter.GetTalkManagerData().m_ScriptName = CAdvMainScene::ChapterScript(0);
  ASSERT_NE(CAdvMainScene::SavedChapter(chapter), 0) << "a save the chapter game loads";

  for (const bool chapterPage : {true, false}) {
    SCOPED_TRACE(chapterPage ? "the chapter game's load page" : "the script start's load page");
    control->ClearStack();
    ASSERT_TRUE((chapterPage ? script : chapter).SaveFile(CDataScene::SlotFile(0, "sav").c_str()));
    RefusalPage page{};
    if (chapterPage) {
      CDataScene* data = OpenPage(SceneId::kDataLoad);
      ASSERT_NE(data, nullptr);
      page.slotRect = [data](int i) {
        int l = 0, t = 0, r = 0, b = 0;
        data->GetSlotButton(i).GetRect(l, t, r, b);
        return RECT{l, t, r, b};
      };
      for (int k = 0; k < CDataScene::kSideButtons; ++k) {
        int l = 0, t = 0, r = 0, b = 0;
        data->GetButton(k).GetRect(l, t, r, b);
        page.sideButtons.push_back({l, t, r, b});
      }
      page.asks = [data] { return data->GetCheckWindow().GetState() != CAdvCheckWindow::kClosed; };
      page.loads = [this, data] { return control->GetInner()->GetTask(SceneId::kDataLoad) != data; };
      page.notice = [data]() -> const sf::CPageNotice& { return data->GetNotice(); };
    } else {
      sf::CExecuteDataScene* load = ScriptLoadPage();
      ASSERT_NE(load, nullptr);
      page.slotRect = [load](int i) {
        int x = 0, y = 0, w = 0, h = 0;
        load->GetFrontFrame(i)->GetPos(x, y);
        load->GetFrontFrame(i)->GetSize(w, h);
        return RECT{x, y, x + w, y + h};
      };
      for (int k = 0; k <= 8; ++k) {
        sf::CGameScript_ButtonSpriteTask* button = load->GetButton(k);
        if (button == nullptr || button->GetButton() == nullptr) continue;
        int x = 0, y = 0, w = 0, h = 0;
        button->GetPos(x, y);
        button->GetSize(w, h);
        page.sideButtons.push_back({x, y, x + w, y + h});
      }
      page.asks = [load] { return load->GetMessageBox()->IsShown() || load->GetMessageBox()->IsMoving(); };
      page.loads = [load] { return load->IsLoading(); };
      page.notice = [load]() -> const sf::CPageNotice& { return load->GetNotice(); };
    }
    ASSERT_GE(page.sideButtons.size(), 8u);
    // The slots' middle: the first slot's frame to the last one's (3 x 2 in the sample).
    const RECT first = page.slotRect(0), last = page.slotRect(5);
    const int middleX = (first.left + last.right) / 2, middleY = (first.top + last.bottom) / 2;
    const RECT clicked = page.slotRect(0);
    // The page as the cursor over the slot shows it (the script start's panel shows the slot's save).
    const int clickX = (clicked.left + clicked.right) / 2, clickY = (clicked.top + clicked.bottom) / 2;
    app->GetMouse().SetPos(clickX, clickY);
    Frames(2);
    const std::vector<uint32_t> before = Screen(device);

    bool shot = false;
    for (const auto& [path, name] : platform::kEveryRasterPath) {
      SCOPED_TRACE(std::string("the ") + name + " raster path");
      platform::UseRasterPathsForTesting(path);
      Frames(20);
      for (int i = 0; i < 20 && Loudness(100) >= 100; ++i) {
      }
      StartListening();
      enginetest::LogCapture log;
      Click(clickX, clickY);
      const int peak = LoudestSince(300);
      // The log says why, on either page: the save is the other start's.
      const std::string why = chapterPage ? "CDataScene スロット 1 のセーブ" : "Slot 1 cannot be loaded here: ";
      const std::string other =
          chapterPage ? "スクリプト起動のセーブで、章を持っていません" : "a save of the chapter game's";
      int said = 0;
      for (const std::string& line : log.Lines())
        said += line.find(why) != std::string::npos && line.find(other) != std::string::npos;
      EXPECT_EQ(said, 1) << "the log's line of the refusal";
      bool asked = false;
      for (int i = 0; i < 20; ++i) {
        asked |= page.asks();
        Frames(1);
      }
      EXPECT_FALSE(asked) << "no question before the refusal";
      EXPECT_FALSE(page.loads());
      EXPECT_GT(peak, 1000) << "the cancel sound";
      EXPECT_TRUE(page.notice().IsShown()) << "refused at the click";
      // A question asked all the same is answered, for the rest of the look.
      if (page.asks()) {
        Click(kYesX, kYesY);
        app->GetMouse().SetPos(clickX, clickY);
        Frames(20);
      }
      ASSERT_TRUE(page.notice().IsShown());
      const std::string text = page.notice().GetText();
      EXPECT_EQ(text.rfind("スロット 1 のセーブはここでは読み込めません。\n", 0), 0u) << platform::SjisToUtf8(text);
      // What the player can do: the script start's menu button, or the right click that opens the chapter
      // game's load page.
      EXPECT_NE(text.find(chapterPage ? "メニューの「つづきから」" : "右クリックを\n「ロード」"), std::string::npos)
          << platform::SjisToUtf8(text);
      // Beyond the slot's number, no half-width letter or sign of a command line.
      const std::string utf8 = platform::SjisToUtf8(text);
      EXPECT_EQ(std::count_if(utf8.begin(), utf8.end(),
                              [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '('; }),
                0)
          << utf8;
      if (!shot) {
        Shot(chapterPage ? "chapter_load_refused" : "script_load_refused_over_slots");
        shot = true;
      }
      const std::vector<uint32_t> told = Screen(device);
      // The plate: where its frame's pale blue shows (nothing under the shade is that bright).
      RECT plate{800, 600, 0, 0};
      for (int y = 0; y < transitiontest::kScreenHeight; ++y)
        for (int x = 0; x < transitiontest::kScreenWidth; ++x)
          if (Near(At(told, x, y), 0x8C96C8)) {
            plate = {std::min<LONG>(plate.left, x), std::min<LONG>(plate.top, y), std::max<LONG>(plate.right, x + 1),
                     std::max<LONG>(plate.bottom, y + 1)};
          }
      ASSERT_LT(plate.left, plate.right) << "a plate on the screen";
      EXPECT_NEAR((plate.left + plate.right) / 2, middleX, 2) << "the plate across the slots";
      EXPECT_NEAR((plate.top + plate.bottom) / 2, middleY, 2) << "the plate down the slots";
      for (const RECT& b : page.sideButtons)
        EXPECT_TRUE(plate.right <= b.left || plate.left >= b.right || plate.bottom <= b.top || plate.top >= b.bottom)
            << "the plate " << plate.left << "-" << plate.right << " x " << plate.top << "-" << plate.bottom
            << " over a side button at " << b.left << "-" << b.right << " x " << b.top << "-" << b.bottom;
      // Outside the plate, and outside the slot clicked (its frame looks pushed), the page as it was, shaded:
      // the side column as drawn, and no question box.
      int off = 0, sideOff = 0, white = 0;
      RECT offBox{800, 600, 0, 0};
      for (int y = 0; y < transitiontest::kScreenHeight; ++y)
        for (int x = 0; x < transitiontest::kScreenWidth; ++x) {
          const bool onPlate = x >= plate.left && x < plate.right && y >= plate.top && y < plate.bottom;
          white += onPlate && White(At(told, x, y));
          if (onPlate || (x >= clicked.left && x < clicked.right && y >= clicked.top && y < clicked.bottom)) continue;
          const uint32_t was = At(before, x, y);
          uint32_t shaded = 0;
          for (int shift = 0; shift < 24; shift += 8) shaded |= ((was >> shift & 0xFF) * 111 / 255) << shift;
          const bool same = Near(At(told, x, y), shaded);
          off += !same;
          if (!same) offBox = {std::min<LONG>(offBox.left, x), std::min<LONG>(offBox.top, y),
                               std::max<LONG>(offBox.right, x + 1), std::max<LONG>(offBox.bottom, y + 1)};
          for (const RECT& b : page.sideButtons) sideOff += !same && x >= b.left && x < b.right && y >= b.top && y < b.bottom;
        }
      EXPECT_EQ(sideOff, 0) << "pixels of the side column not as drawn";
      EXPECT_EQ(off, 0) << "pixels off the plate not those of the shaded page, in " << offBox.left << "-"
                        << offBox.right << " x " << offBox.top << "-" << offBox.bottom;
      EXPECT_GT(white, 100) << "white pixels of the reason";
      Click(5, 5);
      app->GetMouse().SetPos(clickX, clickY);
      Frames(2);
      EXPECT_FALSE(page.notice().IsShown());
      EXPECT_FALSE(page.loads());
    }
  }
}

// A save damaged after its page opened (another run wrote over it) is refused on either page, and the slot then
// reads as the file is, the same on both: as an empty slot, not with the damaged save's thumbnail.
TEST_F(DataPages, ASaveDamagedUnderAnOpenPageReadsAsAnEmptySlotOnBothPagesOnceRefused) {
  constexpr uint32_t kColour = 0xD08020;
  const fs::path folder = Native(CDataScene::SlotFile(0, "sav")).parent_path();
  fs::create_directories(folder);
  CGameData script;
  script.m_bExists = true;
  script.PushSceneRecord({sf::kInnerTalk, "pg\\story.txt", "scene"});
  std::vector<uint32_t> slots[2];
  for (const bool chapterPage : {true, false}) {
    SCOPED_TRACE(chapterPage ? "the chapter game's load page" : "the script start's load page");
    control->ClearStack();
    // A save either page shows as used, with its thumbnail.
    OldSlot(0, 1, kColour);
    ASSERT_TRUE(script.SaveFile(CDataScene::SlotFile(0, "sav").c_str()));
    std::function<const sf::CPageNotice&()> notice;
    CDataScene* data = nullptr;
    sf::CExecuteDataScene* load = nullptr;
    if (chapterPage) {
      data = OpenPage(SceneId::kDataLoad);
      ASSERT_NE(data, nullptr);
      notice = [data]() -> const sf::CPageNotice& { return data->GetNotice(); };
    } else {
      load = ScriptLoadPage();
      ASSERT_NE(load, nullptr);
      notice = [load]() -> const sf::CPageNotice& { return load->GetNotice(); };
    }
    app->GetMouse().SetPos(790, 590);
    Frames(2);
    ASSERT_TRUE(Near(ThumbnailMiddle(0), kColour)) << "the save's thumbnail on the page";
    std::ofstream(Native(CDataScene::SlotFile(0, "sav")), std::ios::binary | std::ios::trunc) << "not a save";
    enginetest::LogCapture log;
    Click(130, 150);
    for (int i = 0; i < 200 && !notice().IsShown(); ++i) Frames(1);
    // The log says why: the file does not read as a save.
    const std::string why = chapterPage ? "CDataScene スロット 1 のセーブ" : "The saved game ";
    const std::string unreadable = chapterPage ? "ファイルを読めないか、セーブではありません" : " cannot be loaded";
    int said = 0;
    for (const std::string& line : log.Lines())
      said += line.find(why) != std::string::npos && line.find(unreadable) != std::string::npos;
    EXPECT_EQ(said, 1) << "the log's line of the refusal";
    if (chapterPage) {
      EXPECT_EQ(data->GetCheckWindow().GetState(), CAdvCheckWindow::kClosed) << "no question before the refusal";
      // A question asked all the same is answered, for the rest of the look.
      if (data->GetCheckWindow().GetState() != CAdvCheckWindow::kClosed) {
        Click(kYesX, kYesY);
        Frames(20);
      }
    }
    ASSERT_TRUE(notice().IsShown());
    EXPECT_NE(notice().GetText().find("読み込めませんでした"), std::string::npos)
        << platform::SjisToUtf8(notice().GetText());
    Click(5, 5);
    app->GetMouse().SetPos(790, 590);
    Frames(2);
    ASSERT_FALSE(notice().IsShown());
    if (chapterPage) {
      EXPECT_FALSE(data->IsSlotUsed(0));
      EXPECT_FALSE(data->HasSlotThumbnail(0));
    } else {
      EXPECT_FALSE(load->GetSlotData(0)->exists);
    }
    // Slot 1's frame, against the empty slot 2 beside it.
    const std::vector<uint32_t> screen = Screen(device);
    int asEmpty = 0;
    for (int y = 80; y < 220; ++y)
      for (int x = 40; x < 220; ++x) {
        slots[chapterPage ? 0 : 1].push_back(At(screen, x, y));
        asEmpty += Near(At(screen, x, y), At(screen, x + kSlotStepX, y));
      }
    EXPECT_EQ(asEmpty, 180 * 140) << "pixels of the slot not as the empty slot's";
    EXPECT_FALSE(Near(ThumbnailMiddle(0), kColour)) << "the damaged save's thumbnail";
  }
  int same = 0;
  for (size_t i = 0; i < slots[0].size(); ++i) same += Near(slots[0][i], slots[1][i]);
  EXPECT_EQ(same, 180 * 140) << "pixels of the slot alike on both pages";
}

}  // namespace

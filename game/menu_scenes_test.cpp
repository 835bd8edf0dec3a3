// The gallery pages, the music room and the main menu's question driven headless, outside the game loop: the
// application object of the sample game folder with its tables, a scene control of our own, the software
// device, the silent sound output whose mix the tests hear, and input put in through the application's own
// mouse position and virtual keys.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "adventure/talk_manager.h"
#include "adventure/testing/fake_input.h"
#include "adventure/testing/fake_sound.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "game/app.h"
#include "game/cg_view_scene.h"
#include "game/cg_viewer_scene.h"
#include "game/main_menu_scene.h"
#include "game/menu_side_column.h"
#include "game/play_view_scene.h"
#include "game/sound_view_scene.h"
#include "game/scene_factory.h"
#include "game/scene_ids.h"
#include "game/testing/game_folder.h"
#include "game/testing/scene_fixture.h"
#include "gamebase/scene_task_control.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/transition/trans3d_factory.h"
#include "platform/dsound.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/hooks.h"
#include "platform/text_encoding.h"
#include "platform/win_input.h"
#include "sound/direct_sound_manager.h"

namespace {

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace gb = VuskGameSDK4th::GameBase;
namespace af = VuskGameSDK4th::Base::AppFrame;

constexpr int kLeft = 1, kRight = 2;
constexpr int kNowhere = -9999;
constexpr int kYesX = 400, kYesY = 326, kNoX = 400, kNoY = 384;

// The tests run in build/game; the game folder is its sibling.
class MenuScenes : public gametest::SceneFixture {
 protected:
  void InGameFolder() override {
    if (const std::string table = GalleryTable(); !table.empty()) UseGalleryTable(table);
    GetCgGallerySelection() = CgGallerySelection{};
  }
  void AppGone() override {
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    platform::testing::SetAudioCaptureForTesting(0);
  }

  /// A gallery table of the test's own in place of the sample's ("cfg\\cg_view.ini"); empty for the sample's.
  virtual std::string GalleryTable() const { return ""; }
  /// Plays from a copy of the game folder (hard links to everything in it) whose gallery table is `table`.
  void UseGalleryTable(const std::string& table) {
    const fs::path game = fs::current_path(), copy = variant.Path();
    for (const auto& entry : fs::directory_iterator(game))
      if (entry.path().filename() != "cfg") gamefolder::Mirror(entry.path(), copy / entry.path().filename());
    fs::create_directories(copy / "cfg");
    for (const auto& entry : fs::directory_iterator(game / "cfg"))
      if (entry.path().filename() != "cg_view.ini") gamefolder::Mirror(entry.path(), copy / "cfg" / entry.path().filename());
    std::ofstream(copy / "cfg" / "cg_view.ini", std::ios::binary) << table;
    fs::current_path(copy);
  }

  /// The main menu, then `id` called over it, both settled.
  void CallOverMenu(int id) {
    control->ChangeScene(SceneId::kMainMenu);
    control->StartTransition(SceneTrans::kCut, 0);
    Settle();
    control->CallScene(id);
    control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
    Settle();
  }
  void MoveTo(int x, int y) { app->GetMouse().SetPos(x, y); }
  void Click(int x, int y) {
    MoveTo(x, y);
    Frames(1);
    Frames(1, kLeft);
  }
  void ClickAt(POINT p) { Click(p.x + 10, p.y + 10); }
  void RightClick() { Frames(1, kRight); }
  template <class T>
  T* Scene() {
    return dynamic_cast<T*>(control->GetInner()->GetTask(control->GetSceneId()));
  }
  int Current() const { return control->GetSceneId(); }
  void Unlock(const char* picture) { app->GetConfigData().SetCgSeen(picture); }

  /// Whether the mix becomes loud (or silent) within a few seconds; fades take half a second.
  static bool MixBecomes(bool audible) {
    for (int i = 0; i < 40; ++i)
      if ((Loudness(100) > 200) == audible) return true;
    return false;
  }

  // The copy of the game folder a test's own gallery table plays from.
  enginetest::TempFolder variant;
};

POINT CategoryButton(int i) { return {664, 276 + 30 * i}; }
POINT PageButton(int j) { return {31 + 78 * j, 550}; }
POINT Slot(int k) { return CCgViewScene::SlotPosition(k); }
bool Hidden(gb::CButton& button) {
  int x = 0, y = 0;
  button.GetPos(x, y);
  return x == kNowhere && y == kNowhere && button.IsDisable();
}

// ---- the CG gallery --------------------------------------------------------------------------------------

// The story's event pictures are the first category, its places the second; a run that saw two of the
// events shows those two, the other three locked in their frames, and nothing after them.
TEST_F(MenuScenes, TheGalleryShowsTheEventPicturesARunUnlockedAndTheRestLocked) {
  Unlock("ev\\ev_101.bmp");
  Unlock("ev\\ev_103.bmp");
  CallOverMenu(SceneId::kCgView);
  ASSERT_EQ(Current(), SceneId::kCgView);
  auto* gallery = Scene<CCgViewScene>();
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->GetCategory(), 0);
  EXPECT_TRUE(gallery->GetSide().GetButton(CMenuSideColumn::kCgView).IsPush()) << "its own button is down";

  ClickAt(CategoryButton(1));
  EXPECT_EQ(gallery->GetCategory(), 1);
  EXPECT_TRUE(gallery->GetCategoryButton(1).IsPush());
  EXPECT_FALSE(gallery->GetCategoryButton(0).IsPush());
  for (int k = 0; k < 7; ++k) EXPECT_FALSE(gallery->IsSlotUnlocked(k)) << "place " << k;
  EXPECT_TRUE(Hidden(gallery->GetFrontFrame(7)));
  ClickAt(CategoryButton(0));
  EXPECT_EQ(gallery->GetCategory(), 0);
  const bool expected[5] = {true, false, true, false, false};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(gallery->IsSlotUnlocked(k), expected[k]);
    EXPECT_EQ(gallery->GetFrontFrame(k).IsDisable(), !expected[k]);
    EXPECT_EQ(gallery->GetSlotUnlockedCount(k), expected[k] ? 1 : 0);
    EXPECT_EQ(gallery->GetSlotPictureCount(k), 1);
  }
  for (int k = 5; k < CCgViewScene::kSlots; ++k) EXPECT_TRUE(Hidden(gallery->GetFrontFrame(k))) << k;
  // Five entries fill one page: only its button is there.
  EXPECT_TRUE(gallery->GetPageButton(0).IsPush());
  for (int j = 1; j < CCgViewScene::kPages; ++j) EXPECT_TRUE(Hidden(gallery->GetPageButton(j))) << j;

  // On the screen: the unlocked slot shows its thumbnail (the story picture made small), the locked one
  // the empty card.
  g3d::CTextureMulti thumbnail, card;
  ASSERT_TRUE(thumbnail.Load("obj\\t_000_000.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(card.Load("obj\\c_000_002.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  const std::vector<uint32_t> screen = Screen(device);
  ASSERT_EQ(screen.size(), 800u * 600u);
  Shot("cg_gallery");
  auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 800 + x]; };
  for (const POINT p : {POINT{10, 10}, POINT{50, 60}, POINT{90, 30}}) {
    EXPECT_EQ(at(95 + p.x, 114 + p.y), thumbnail.GetPixel(p.x, p.y) & 0xFFFFFF) << p.x << "," << p.y;
    EXPECT_EQ(at(95 + 106 + p.x, 114 + p.y), card.GetPixel(2 + p.x, 2 + p.y) & 0xFFFFFF) << p.x << "," << p.y;
  }
}

// Every one of the gallery's eight tabs reads its name and opens a page of the story's pictures: no tab is a
// blank plate, and none leads to an empty page.
TEST_F(MenuScenes, EveryGalleryTabReadsItsNameAndOpensPictures) {
  CallOverMenu(SceneId::kCgView);
  auto* gallery = Scene<CCgViewScene>();
  ASSERT_NE(gallery, nullptr);
  for (int i = 0; i < CCgViewScene::kCategories; ++i) {
    SCOPED_TRACE("tab " + std::to_string(i));
    MoveTo(4, 590);  // over nothing, so the tab shows its plain look
    Frames(1);
    const std::vector<uint32_t> screen = Screen(device);
    if (i == 0) Shot("cg_gallery_tabs");
    const POINT tab = CategoryButton(i);
    // The label is written in white on the tab's plate; a blank tab has no white at all.
    int ink = 0;
    for (int y = tab.y; y < tab.y + 28; ++y)
      for (int x = tab.x; x < tab.x + 80; ++x) ink += screen[static_cast<size_t>(y) * 800 + x] == 0xFFFFFF;
    EXPECT_GT(ink, 20) << "the tab has no label";
    ClickAt(tab);
    EXPECT_EQ(gallery->GetCategory(), i);
    EXPECT_FALSE(Hidden(gallery->GetFrontFrame(0))) << "the tab's page is empty";
  }
}

// A gallery longer than the sample's: a first category of 26 entries (the first of 13 pictures, the last of
// two) and a second of exactly 25, the last of them empty.
class LongGallery : public MenuScenes {
 protected:
  std::string GalleryTable() const override {
    std::string table;
    auto picture = [](int n) { return "ev\\ev_00" + std::to_string(n % 8) + ".bmp"; };
    for (int category = 0; category < 2; ++category)
      for (int e = 0; e < (category == 0 ? 26 : 25); ++e) {
        const std::string name = "cg" + std::to_string(category) + "_" + (e < 10 ? "0" : "") + std::to_string(e) + "_";
        table += "#p " + std::to_string(category) + " obj\\t_000_000.bmp obj\\t_100_000.bmp\n";
        const int items = category == 1 && e == 24 ? 0 : category == 0 && e == 0 ? 13 : category == 0 && e == 25 ? 2 : 1;
        for (int i = 0; i < items; ++i) {
          const int flag = category * 1000 + e * 20 + i;
          table += std::to_string(flag) + " " + picture(e + i) + " " + name + (i < 10 ? "0" : "") + std::to_string(i) + "\n";
        }
        table += "##\n";
      }
    return table;
  }
};

TEST_F(LongGallery, GalleryPagesFollowTheEntryCountAndCountsKeepTheirLastDigit) {
  // The first entry of the first category has 13 pictures; 12 of them seen.
  for (int i = 0; i < 12; ++i) app->GetConfigData().m_CgFlag[static_cast<size_t>(i)] = 1;
  CallOverMenu(SceneId::kCgView);
  auto* gallery = Scene<CCgViewScene>();
  ASSERT_NE(gallery, nullptr);
  EXPECT_TRUE(gallery->IsSlotUnlocked(0));
  EXPECT_EQ(gallery->GetSlotUnlockedCount(0), 12);
  EXPECT_EQ(gallery->GetSlotPictureCount(0), 13);
  EXPECT_FALSE(gallery->IsSlotUnlocked(1));

  // 26 entries: two pages; the second holds the 26th entry alone.
  EXPECT_FALSE(gallery->GetPageButton(1).IsDisable());
  EXPECT_TRUE(Hidden(gallery->GetPageButton(2)));
  ClickAt(PageButton(1));
  EXPECT_EQ(gallery->GetPage(), 1);
  EXPECT_TRUE(gallery->GetPageButton(1).IsPush());
  EXPECT_FALSE(gallery->GetPageButton(0).IsPush());
  EXPECT_FALSE(Hidden(gallery->GetFrontFrame(0)));
  for (int k = 1; k < CCgViewScene::kSlots; ++k) EXPECT_TRUE(Hidden(gallery->GetFrontFrame(k))) << k;

  // Exactly 25 entries: a full page and an empty second one, every frame of it hidden.
  ClickAt(CategoryButton(1));
  EXPECT_FALSE(gallery->GetPageButton(1).IsDisable());
  ClickAt(PageButton(1));
  EXPECT_EQ(gallery->GetPage(), 1);
  for (int k = 0; k < CCgViewScene::kSlots; ++k) EXPECT_TRUE(Hidden(gallery->GetFrontFrame(k))) << k;
}

// An unlocked entry opens the viewer over the gallery with the entry's seen pictures; clicking through them
// comes back to the gallery on the same category and page. A locked entry takes no push.
TEST_F(LongGallery, AnUnlockedEntryOpensTheViewerAndTheGalleryComesBackWhereItWas) {
  Unlock("cg0_25_00");  // both pictures of the 26th entry of the first category
  Unlock("cg0_25_01");
  CallOverMenu(SceneId::kCgView);
  auto* gallery = Scene<CCgViewScene>();
  ASSERT_NE(gallery, nullptr);
  ClickAt(Slot(3));  // locked
  Settle();
  EXPECT_EQ(Current(), SceneId::kCgView);

  ClickAt(PageButton(1));
  ASSERT_TRUE(gallery->IsSlotUnlocked(0));
  ClickAt(Slot(0));
  EXPECT_TRUE(control->IsBusy());
  Frames(1);
  Settle();
  ASSERT_EQ(Current(), SceneId::kCgViewer);
  auto* viewer = Scene<CCgViewerScene>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->GetPictures(), (std::vector<std::string>{"ev\\ev_001.bmp", "ev\\ev_002.bmp"}));
  Click(400, 300);
  EXPECT_EQ(viewer->GetShown(), 1);
  Click(400, 300);  // past the last
  Settle();
  ASSERT_EQ(Current(), SceneId::kCgView);
  EXPECT_EQ(Scene<CCgViewScene>(), gallery) << "the same page, kept while the viewer was over it";
  EXPECT_EQ(gallery->GetCategory(), 0);
  EXPECT_EQ(gallery->GetPage(), 1);

  // The right click leaves the viewer at once too, and the gallery itself. (The pushed frame pops up by
  // itself a few frames after the gallery is back.)
  Frames(8);
  ClickAt(Slot(0));
  Settle();
  ASSERT_EQ(Current(), SceneId::kCgViewer);
  RightClick();
  Settle();
  EXPECT_EQ(Current(), SceneId::kCgView);
  RightClick();
  Settle();
  EXPECT_EQ(Current(), SceneId::kMainMenu);
}

// The title button asks; No closes the window and the button can be pushed again at once; while the window
// is open nothing else reacts and the right click only closes it; Yes goes to the title.
TEST_F(MenuScenes, GalleryTitleButtonAsksAndOnlyYesLeaves) {
  app->GetConfigData().SetSetting(CApp::kSettingConfirm, 1);
  CallOverMenu(SceneId::kCgView);
  auto* gallery = Scene<CCgViewScene>();
  ASSERT_NE(gallery, nullptr);
  const POINT title = CMenuSideColumn::Position(CMenuSideColumn::kTitle);
  ClickAt(title);
  EXPECT_EQ(gallery->GetCheckWindow().GetState(), CAdvCheckWindow::kOpening);
  Frames(15);
  ClickAt(CategoryButton(1));  // under the window: nothing
  EXPECT_EQ(gallery->GetCategory(), 0);
  Click(kNoX, kNoY);
  Frames(15);
  EXPECT_EQ(gallery->GetCheckWindow().GetState(), CAdvCheckWindow::kClosed);
  for (int i : {CMenuSideColumn::kQuit, CMenuSideColumn::kBack, CMenuSideColumn::kTitle})
    EXPECT_FALSE(gallery->GetSide().GetButton(i).IsPush()) << i;

  ClickAt(title);
  Frames(15);
  RightClick();
  Frames(15);
  EXPECT_EQ(gallery->GetCheckWindow().GetState(), CAdvCheckWindow::kClosed);
  EXPECT_EQ(Current(), SceneId::kCgView) << "the right click only closed the window";

  ClickAt(title);
  Frames(15);
  Click(kYesX, kYesY);
  Settle();
  Settle();
  EXPECT_EQ(Current(), SceneId::kTitle);
}

// The main menu's question before quitting dims the screen around its box, and the box itself hides what lies
// beneath it: 設定 and 終了, whose cells lie under the box beside いいえ (終了's foot below it), change nothing
// inside the box when they are taken away, only in the dimmed screen below it.
TEST_F(MenuScenes, TheMenusQuitQuestionHidesTheButtonsUnderItsBox) {
  app->GetConfigData().SetSetting(CApp::kSettingConfirm, 1);
  control->ChangeScene(SceneId::kMainMenu);
  control->StartTransition(SceneTrans::kCut, 0);
  Settle();
  auto* menu = Scene<CMainMenuScene>();
  ASSERT_NE(menu, nullptr);
  Click(456, 438);  // 終了
  Frames(16);
  ASSERT_EQ(menu->GetCheckWindow().GetState(), CAdvCheckWindow::kShown);
  const std::vector<uint32_t> with = Screen(device);
  menu->GetButton(CMainMenuScene::kConfig).SetPos(kNowhere, kNowhere);
  menu->GetButton(CMainMenuScene::kQuit).SetPos(kNowhere, kNowhere);
  Frames(1);
  const std::vector<uint32_t> without = Screen(device);
  ASSERT_EQ(with.size(), without.size());
  // The box is the question's picture at (112, 72), 576 x 360, its corners rounded.
  constexpr int kBoxLeft = 112, kBoxTop = 72, kBoxRight = 688, kBoxBottom = 432, kCorner = 8;
  int inside = 0, below = 0;
  for (size_t i = 0; i < with.size(); ++i) {
    if (with[i] == without[i]) continue;
    const int x = static_cast<int>(i % transitiontest::kScreenWidth), y = static_cast<int>(i / transitiontest::kScreenWidth);
    if (x >= kBoxLeft + kCorner && x < kBoxRight - kCorner && y >= kBoxTop + kCorner && y < kBoxBottom - kCorner)
      ++inside;
    else if (y >= kBoxBottom)
      ++below;
  }
  EXPECT_GT(below, 100) << "pixels of 終了's foot in the dimmed screen below the box";
  EXPECT_EQ(inside, 0) << "pixels inside the box that show the buttons beneath it";
}

// はじめから has a picture of its own beside the sheet 設定 and 終了 are cut from. While the cursor is elsewhere
// (over the background, over 設定, outside the window) it shows its normal look, which must read as not chosen,
// as theirs does: of the looks they take (normal, cursor over, chosen, chosen with the cursor over) its colour
// on the screen is nearest their normal one, on every raster path.
TEST_F(MenuScenes, TheStartButtonsNormalLookReadsAsNotChosenLikeItsNeighbours) {
  control->ChangeScene(SceneId::kMainMenu);
  control->StartTransition(SceneTrans::kCut, 0);
  Settle();
  constexpr int kCellW = 160, kCellH = 28, kButtonX = 376, kStartY = 360;
  using Colour = std::array<long, 3>;
  const auto mean = [](auto&& pixel) {
    Colour sum{};
    for (int j = 0; j < kCellH; ++j)
      for (int i = 0; i < kCellW; ++i) {
        const uint32_t p = pixel(i, j);
        for (int c = 0; c < 3; ++c) sum[c] += (p >> (16 - 8 * c)) & 0xFF;
      }
    for (long& c : sum) c /= kCellW * kCellH;
    return sum;
  };
  const auto distance = [](const Colour& a, const Colour& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  // The looks of 設定 (column 8) and 終了 (column 9), down the sheet's rows.
  g3d::CTextureMulti sheet;
  ASSERT_TRUE(sheet.Load("obj\\b_000_004.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  std::vector<std::array<Colour, 4>> looks;
  for (int column : {8, 9}) {
    std::array<Colour, 4> look;
    for (int row = 0; row < 4; ++row)
      look[row] = mean([&](int i, int j) { return sheet.GetPixel(column * kCellW + i, row * kCellH + j); });
    looks.push_back(look);
  }
  const std::pair<POINT, const char*> cursors[] = {
      {{100, 300}, "over the background"}, {{456, 406}, "over 設定"}, {{900, 700}, "outside the window"}};
  for (const auto& [path, name] : platform::kEveryRasterPath) {
    SCOPED_TRACE(std::string("the ") + name + " raster path");
    platform::UseRasterPathsForTesting(path);
    for (const auto& [at, where] : cursors) {
      SCOPED_TRACE("the cursor " + platform::SjisToUtf8(where));
      MoveTo(at.x, at.y);
      Frames(2);
      if (path == platform::RasterPaths::kAll && at.x == 100) Shot("main_menu");
      const std::vector<uint32_t> screen = Screen(device);
      const Colour start = mean([&](int i, int j) {
        return screen[static_cast<size_t>(kStartY + j) * transitiontest::kScreenWidth + kButtonX + i];
      });
      for (const auto& look : looks)
        for (int row = 1; row < 4; ++row)
          EXPECT_LT(distance(start, look[0]), distance(start, look[row]))
              << "the start button's colour (" << start[0] << ", " << start[1] << ", " << start[2]
              << ") is nearer a neighbour's look of row " << row << " (" << look[row][0] << ", " << look[row][1]
              << ", " << look[row][2] << ") than its normal one (" << look[0][0] << ", " << look[0][1] << ", "
              << look[0][2] << ")";
    }
  }
}

// ---- the music room -------------------------------------------------------------------------------------

class MusicRoom : public MenuScenes {
 protected:
  /// The room over the main menu with tracks `heard` unlocked and a player that a test controls.
  CSoundViewScene* Enter(std::initializer_list<int> heard) {
    for (int t : heard) app->GetConfigData().m_SoundFlag[static_cast<size_t>(t)] = 1;
    CallOverMenu(SceneId::kSoundView);
    auto* room = Scene<CSoundViewScene>();
    if (room != nullptr) {
      auto fake = std::make_unique<adventuretest::FakeSound>(&trace, 0);
      player = fake.get();
      room->SetPlayerForTesting(std::move(fake));
    }
    return room;
  }
  void Push(int button) { ClickAt(CSoundViewScene::PlayerButtonPosition(button)); }
  std::string Playing() const { return player->File(); }

  std::vector<std::string> trace;
  adventuretest::FakeSound* player = nullptr;
};

TEST_F(MusicRoom, TracksStandInTwoColumnsOfEighteenAndOnlyHeardOnesShow) {
  EXPECT_EQ(CSoundViewScene::TrackPosition(20).x, 352);
  EXPECT_EQ(CSoundViewScene::TrackPosition(20).y, 152);
  EXPECT_EQ(CSoundViewScene::TrackPosition(17).y, 112 + 20 * 17);
  // A flag past the end of the table (eight tracks in the sample) has no track behind it.
  auto* room = Enter({1, 5, 7, 12});
  ASSERT_NE(room, nullptr);
  Shot("music_room");
  for (int t = 0; t < CSoundViewScene::kTracks; ++t) {
    SCOPED_TRACE(t);
    const bool shown = t == 1 || t == 5 || t == 7;
    int x = 0, y = 0;
    room->GetTrackButton(t).GetPos(x, y);
    EXPECT_EQ(room->IsUnlocked(t), shown);
    if (shown) {
      EXPECT_EQ(x, CSoundViewScene::TrackPosition(t).x);
      EXPECT_EQ(y, CSoundViewScene::TrackPosition(t).y);
    } else {
      EXPECT_TRUE(Hidden(room->GetTrackButton(t)));
    }
  }
  EXPECT_TRUE(room->GetSide().GetButton(CMenuSideColumn::kSoundView).IsPush());
  EXPECT_EQ(room->GetStateGlyph(), CSoundViewScene::kGlyphStopped);
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kStop).IsPush());
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kPause).IsDisable());
}

// The page label beside the list is the page sheet's cell of the shown page, in its chosen look, and nothing
// else of the sheet: around it and the first track the room's background shows. The second page would hold
// none of the sample's eight tracks, so it has no button.
TEST_F(MusicRoom, ThePageLabelIsTheShownPagesCellAndAnEmptyPageHasNoButton) {
  auto* room = Enter({0});
  ASSERT_NE(room, nullptr);
  MoveTo(4, 590);
  Frames(1);
  g3d::CTextureMulti background, pages;
  ASSERT_TRUE(background.Load("obj\\c_000_024.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(pages.Load("obj\\c_000_003.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  const int cellW = pages.GetSize().cx / 7, cellH = pages.GetSize().cy / 3;
  const std::vector<uint32_t> screen = Screen(device);
  Shot("music_room_label");
  const RECT cell{40, 104, 40 + cellW, 104 + cellH};
  const POINT track = CSoundViewScene::TrackPosition(0);
  const RECT first{track.x, track.y, track.x + 240, track.y + 20};
  const auto inside = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  int wrong = 0;
  for (int y = 96; y < 200; ++y)
    for (int x = 32; x < 400; ++x) {
      const uint32_t shown = screen[static_cast<size_t>(y) * 800 + x];
      if (inside(cell, x, y))
        wrong += shown != (pages.GetPixel(x - 40, 2 * cellH + y - 104) & 0xFFFFFF);
      else if (!inside(first, x, y))
        wrong += shown != (background.GetPixel(x, y) & 0xFFFFFF);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(room->GetPageButton(0).IsPush());
  for (int j = 1; j < CSoundViewScene::kPageButtons; ++j) EXPECT_TRUE(Hidden(room->GetPageButton(j))) << j;
}

TEST_F(MusicRoom, WithNothingHeardThePlayerTakesNoPush) {
  auto* room = Enter({});
  ASSERT_NE(room, nullptr);
  for (int i = 0; i < CSoundViewScene::kPlayerButtons; ++i) EXPECT_TRUE(room->GetPlayerButton(i).IsDisable()) << i;
  Push(CSoundViewScene::kPlay);
  EXPECT_FALSE(room->IsPlaying());
  EXPECT_EQ(room->GetCurrentTrack(), -1);
}

// Stopped, playing and paused, through the player's buttons; next and previous walk the heard tracks and
// wrap at both ends; a track chosen while paused plays.
TEST_F(MusicRoom, ThePlayerMovesBetweenStoppedPlayingAndPausedAndNextAndPreviousWrap) {
  auto* room = Enter({1, 5, 7});
  ASSERT_NE(room, nullptr);
  Push(CSoundViewScene::kPlay);  // nothing chosen: the first heard track
  EXPECT_EQ(room->GetCurrentTrack(), 1);
  EXPECT_TRUE(room->IsPlaying());
  EXPECT_EQ(room->GetStateGlyph(), CSoundViewScene::kGlyphPlaying);
  EXPECT_EQ(Playing(), "bgm\\bgm_011.ogg");
  EXPECT_TRUE(room->GetTrackButton(1).IsPush());
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kPlay).IsPush());
  EXPECT_FALSE(room->GetPlayerButton(CSoundViewScene::kStop).IsPush());
  // The room plays at the music volume: setting 8 in tenths.
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "#0 SetVolumeLevel " + std::to_string(app->GetConfigData().GetSetting(CApp::kSettingBgm) * 10)),
            trace.end());

  Push(CSoundViewScene::kPause);
  EXPECT_TRUE(room->IsPaused());
  EXPECT_EQ(room->GetStateGlyph(), CSoundViewScene::kGlyphPaused);
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kPause).IsPush());
  EXPECT_FALSE(room->GetPlayerButton(CSoundViewScene::kPlay).IsPush());
  Push(CSoundViewScene::kPlay);  // goes on from the pause, the same track
  EXPECT_FALSE(room->IsPaused());
  EXPECT_EQ(Playing(), "bgm\\bgm_011.ogg");

  const struct {
    int button;
    int track;
  } walk[] = {{CSoundViewScene::kNext, 5},     {CSoundViewScene::kNext, 7},     {CSoundViewScene::kNext, 1},
              {CSoundViewScene::kPrevious, 7}, {CSoundViewScene::kPrevious, 5}, {CSoundViewScene::kPrevious, 1},
              {CSoundViewScene::kPrevious, 7}};
  for (const auto& step : walk) {
    Frames(8);  // previous and next pop up by themselves
    Push(step.button);
    EXPECT_EQ(room->GetCurrentTrack(), step.track);
    EXPECT_TRUE(room->IsPlaying());
    EXPECT_TRUE(room->GetTrackButton(step.track).IsPush());
  }
  EXPECT_EQ(Playing(), "bgm\\bgm_001.ogg");

  Push(CSoundViewScene::kStop);
  EXPECT_FALSE(room->IsPlaying());
  EXPECT_EQ(room->GetStateGlyph(), CSoundViewScene::kGlyphStopped);
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kPause).IsDisable());
  Frames(8);
  Push(CSoundViewScene::kNext);  // stopped: it only chooses
  EXPECT_EQ(room->GetCurrentTrack(), 1);
  EXPECT_FALSE(room->IsPlaying());

  Push(CSoundViewScene::kPlay);
  Push(CSoundViewScene::kPause);
  ClickAt(CSoundViewScene::TrackPosition(5));
  EXPECT_EQ(room->GetCurrentTrack(), 5);
  EXPECT_TRUE(room->IsPlaying());
  EXPECT_FALSE(room->IsPaused());
  EXPECT_EQ(Playing(), "bgm\\bgm_003.ogg");
}

// At the end of a track: with no mode the same track again; in play-through the next heard one; in shuffle
// the next heard one of a shuffled order. Pushing a mode button again lets go of the mode.
TEST_F(MusicRoom, ATrackThatEndsRepeatsOrGoesOnByTheMode) {
  auto* room = Enter({1, 5, 7});
  ASSERT_NE(room, nullptr);
  ClickAt(CSoundViewScene::TrackPosition(5));
  Push(CSoundViewScene::kPlay);
  ASSERT_EQ(Playing(), "bgm\\bgm_003.ogg");
  trace.clear();
  player->End();
  Frames(1);
  EXPECT_EQ(room->GetCurrentTrack(), 5);
  EXPECT_TRUE(player->IsPlay());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "#0 Open bgm\\bgm_003.ogg"), trace.end()) << "played again";

  Push(CSoundViewScene::kThrough);
  EXPECT_FALSE(room->IsRepeatOne());
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kThrough).IsPush());
  player->End();
  Frames(1);
  EXPECT_EQ(room->GetCurrentTrack(), 7);
  EXPECT_EQ(Playing(), "bgm\\bgm_001.ogg");
  player->End();
  Frames(1);
  EXPECT_EQ(room->GetCurrentTrack(), 1) << "on past the last, from the first";

  Push(CSoundViewScene::kShuffle);
  EXPECT_TRUE(room->IsShuffle());
  EXPECT_TRUE(room->IsRepeatOne());
  EXPECT_FALSE(room->GetPlayerButton(CSoundViewScene::kThrough).IsPush()) << "one mode at a time";
  const std::set<int> order(room->GetRandomOrder(), room->GetRandomOrder() + CSoundViewScene::kTracks);
  EXPECT_EQ(order.size(), static_cast<size_t>(CSoundViewScene::kTracks)) << "a shuffle of every track";
  EXPECT_EQ(*order.begin(), 0);
  EXPECT_EQ(*order.rbegin(), CSoundViewScene::kTracks - 1);
  EXPECT_EQ(room->GetRandomOrder()[room->GetRandomCursor()], 1) << "the cursor stands on the chosen track";
  std::vector<int> heardInOrder;
  for (int i = 1; i <= CSoundViewScene::kTracks; ++i) {
    const int t = room->GetRandomOrder()[(room->GetRandomCursor() + i) % CSoundViewScene::kTracks];
    if (t == 1 || t == 5 || t == 7) heardInOrder.push_back(t);
  }
  for (int expected : heardInOrder) {
    player->End();
    Frames(1);
    EXPECT_EQ(room->GetCurrentTrack(), expected);
  }

  Frames(8);
  Push(CSoundViewScene::kShuffle);  // again: let go
  EXPECT_FALSE(room->IsShuffle());
  EXPECT_TRUE(room->IsRepeatOne());
  EXPECT_FALSE(room->GetPlayerButton(CSoundViewScene::kShuffle).IsPush());
  const int track = room->GetCurrentTrack();
  player->End();
  Frames(1);
  EXPECT_EQ(room->GetCurrentTrack(), track);
}

// A track whose file cannot be opened stops the player, once, instead of "ending" again every frame.
class UnopenableSound : public adventuretest::FakeSound {
 public:
  using FakeSound::FakeSound;
  bool Open(const char* name) override {
    FakeSound::Open(name);
    return false;
  }
};

TEST_F(MusicRoom, ATrackThatCannotBeOpenedStopsThePlayerAndIsReportedOnce) {
  auto* room = Enter({1});
  ASSERT_NE(room, nullptr);
  room->SetPlayerForTesting(std::make_unique<UnopenableSound>(&trace, 0));
  enginetest::LogCapture log;
  Push(CSoundViewScene::kPlay);
  Frames(30);
  EXPECT_FALSE(room->IsPlaying());
  EXPECT_EQ(room->GetStateGlyph(), CSoundViewScene::kGlyphStopped);
  EXPECT_TRUE(room->GetPlayerButton(CSoundViewScene::kStop).IsPush());
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "#0 Open bgm\\bgm_011.ogg"), 1);
  int reports = 0;
  for (const std::string& line : log.Lines()) reports += line.find("bgm\\bgm_011.ogg") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

// The room fades the talk's sounds out; every way out of it brings them back, heard in the mix. Only the
// right click and the confirmation window start the menu music again (it played on the way in).
TEST_F(MenuScenes, TheTalksSoundsAreHeardAgainAfterEveryWayOutOfTheMusicRoom) {
  app->GetConfigData().SetSetting(CApp::kSettingConfirm, 1);
  app->GetConfigData().m_SoundFlag[5] = 1;
  VuskGameSDK4th::GameLibrary::CTalkManager* talk = app->GetTalkManager();
  ASSERT_TRUE(talk->LoadSound(0, 0, "bgm\\bgm_011.ogg"));
  ASSERT_TRUE(talk->SetSoundVolume(0, 0, 70));
  ASSERT_TRUE(talk->PlaySound(0, 0, 0, 0, 0.0));
  ASSERT_TRUE(MixBecomes(true)) << "the talk's music is heard";

  const struct {
    const char* way;
    bool menuMusic;
  } ways[] = {{"right click", true}, {"back button", false}, {"gallery button", false}, {"title, Yes", true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    CallOverMenu(SceneId::kSoundView);
    ASSERT_EQ(Current(), SceneId::kSoundView);
    EXPECT_TRUE(talk->GetSounds().IsMute());
    EXPECT_TRUE(MixBecomes(false)) << "faded out in the room";
    const std::string way_ = way.way;
    if (way_ == "right click") {
      RightClick();
    } else if (way_ == "back button") {
      ClickAt(CMenuSideColumn::Position(CMenuSideColumn::kBack));
    } else if (way_ == "gallery button") {
      ClickAt(CMenuSideColumn::Position(CMenuSideColumn::kCgView));
    } else {
      ClickAt(CMenuSideColumn::Position(CMenuSideColumn::kTitle));
      Frames(15);
      Click(kYesX, kYesY);
    }
    EXPECT_FALSE(talk->GetSounds().IsMute());
    EXPECT_EQ(app->GetBgm().IsPlay(), way.menuMusic);
    Settle();
    EXPECT_TRUE(MixBecomes(true)) << "heard again";
  }
}

// ---- the replay page -------------------------------------------------------------------------------------

TEST_F(MenuScenes, TheReplayPageShowsItsOwnButtonOutOfUseAndReturns) {
  app->GetConfigData().SetSetting(CApp::kSettingConfirm, 1);
  CallOverMenu(SceneId::kPlayView);
  auto* page = Scene<CPlayViewScene>();
  ASSERT_NE(page, nullptr);
  Shot("replay_page");
  gb::CButton& own = page->GetButton(CPlayViewScene::kPlayView);
  EXPECT_TRUE(own.IsDisable());
  ClickAt(CPlayViewScene::Position(CPlayViewScene::kPlayView));
  EXPECT_FALSE(own.IsPushDown());
  EXPECT_FALSE(control->IsBusy());

  // The title button asks; with the window open no button reacts, and the right click only closes it.
  ClickAt(CPlayViewScene::Position(CPlayViewScene::kTitle));
  Frames(15);
  EXPECT_EQ(page->GetCheckWindow().GetState(), CAdvCheckWindow::kShown);
  ClickAt(CPlayViewScene::Position(CPlayViewScene::kCgView));
  EXPECT_FALSE(control->IsBusy());
  RightClick();
  Frames(15);
  EXPECT_EQ(page->GetCheckWindow().GetState(), CAdvCheckWindow::kClosed);
  EXPECT_FALSE(page->GetButton(CPlayViewScene::kTitle).IsPush());
  EXPECT_EQ(Current(), SceneId::kPlayView);

  // The back button returns to the scene that called the page.
  ClickAt(CPlayViewScene::Position(CPlayViewScene::kBack));
  Settle();
  EXPECT_EQ(Current(), SceneId::kMainMenu);
  // Its music room button changes to the room, in place of the page.
  CallOverMenu(SceneId::kPlayView);
  ClickAt(CPlayViewScene::Position(CPlayViewScene::kSoundView));
  Settle();
  EXPECT_EQ(Current(), SceneId::kSoundView);
  EXPECT_EQ(control->GetStack().size(), 1u);
}

}  // namespace

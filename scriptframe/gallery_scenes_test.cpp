// The gallery pages of the script frame driven headless on the shared frame fixture (software device, fake
// mouse and keyboard behind the virtual keys); each test writes its own tables and layout files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "adventure/testing/fake_sound.h"
#include "base/testing/log_capture.h"
#include "scriptframe/cg_view_inner_scene.h"
#include "scriptframe/cg_view_scene.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/play_view_scene.h"
#include "scriptframe/sound_view_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {


// A button section: a 90 x 150 sheet of five 90 x 30 looks, with an optional hover picture.
// Without a hover picture the section ends after the looks.
std::string ButtonSection(const std::string& key, int x, int y, const std::string& hover = "", int hx = 0, int hy = 0,
                          int kind = 1) {
  std::string text = key + "\nbutton.bmp\n" + std::to_string(x) + " " + std::to_string(y) + "\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
  if (!hover.empty())
    text += hover + "\n" + std::to_string(hx) + " " + std::to_string(hy) + "\n0 0\n0 0\n" + std::to_string(kind) + "\n";
  return text + "##\n";
}

// Where the gallery tests put button i: two columns of fifteen on the right.
int ButtonX(int i) { return 600 + (i / 15) * 100; }
int ButtonY(int i) { return 5 + (i % 15) * 38; }

class GalleryTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    dir.Write("cfg/init.ini", "SaveSmallImageSizeW 80\nSaveSmallImageSizeH 60\n");
    Picture("button.bmp", 90, 150);
    Picture("frame.bmp", 160, 500);
    Picture("thumb.bmp", 140, 80);
    Picture("hover.bmp", 200, 40);
    Picture("plate.bmp", 800, 100);
    Picture("digits.bmp", 176, 24);
    Picture("box.bmp", 300, 200);
    dir.Write("cfg/MessageBox.ini",
              "#msgbox_exit\nbox.bmp\n250 200\n1 1\n0 0\nbutton.bmp\n260 350\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n"
              "button.bmp\n400 350\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n##\n"
              "#msgbox_gototitle\nbox.bmp\n250 200\n1 1\n0 0\nbutton.bmp\n260 350\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n"
              "button.bmp\n400 350\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n##\n");
  }

  /// Makes the frame (which reads the tables) and enters scene `kind` with a cut.
  void Enter(int kind) {
    MakeFrame();
    frame->JumpInnerScene(kind, 0, 0);
    Frames(1);
  }
  using MenuFrameTest::Frames;
  /// Frames of the game loop with `key` held in the last of them only.
  void Frames(int n, int key) {
    if (n > 1) MenuFrameTest::Frames(n - 1);
    if (n > 0) MenuFrameTest::Frames(1, std::set<int>{key});
  }
  void ClickButton(int i) { Click(ButtonX(i) + 10, ButtonY(i) + 10); }
  void RightClick() {
    Frames(1, kRight);
    Frames(1);
  }
  /// Frames until the scene control has finished its transitions.
  void Settle() {
    for (int i = 0; i < 200 && frame->IsTransition(); ++i) Frames(1);
  }
  template <class T>
  T* Scene(int kind) {
    return dynamic_cast<T*>(frame->GetSceneControl().GetInner()->GetTask(kind));
  }
  int Current() { return frame->GetSceneControl().GetSceneId(); }
};

// ---- the CG gallery and the replay gallery ----------------------------------------------------------------

// Two columns and two rows; slot s of the front frames at (100 + 200 col, 100 + 150 row), 160 x 100.
std::string GalleryLayout(const std::string& pageFrameNum = "#page_frame_num\n2 2\n##\n") {
  std::string text = "// a comment line\nstray line outside any section\n" + pageFrameNum +
                     "#frame\nframe.bmp\nframe.bmp\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n"
                     "100 100\n200 150\n100 100\n200 150\n110 110\n200 150\n20 500\n0 0\n1\n##\n"
                     "#object\nthumb.bmp\n0 0\n1 1\n0 0\n##\n"
                     "#page_show_object\n0 1\nthumb.bmp\n5 5\n1 1\n0 0\n##\n"
                     "#page_show_object\n12 0\nthumb.bmp\n5 5\n1 1\n0 0\n##\n";
  for (int i = 0; i < 30; ++i) {
    static const char* const keys[] = {"#button_gotosave", "#button_gotoload", "#button_gotocgview",
                                       "#button_gotoplayview", "#button_gotosoundview", "#button_gotoconfig",
                                       "#button_gototitle", "#button_gotoexit", "#button_return", "#button_init"};
    std::string key;
    if (i < 10)
      key = keys[i];
    else if (i < 20)
      key = "#button_category_page" + std::string(i - 10 < 9 ? "0" : "") + std::to_string(i - 9);
    else
      key = "#button_sub_page" + std::string(i - 20 < 9 ? "0" : "") + std::to_string(i - 19);
    text += ButtonSection(key, ButtonX(i), ButtonY(i), i == 0 || i == 1 ? "hover.bmp" : "", 300, 20);
  }
  return text;
}

// Category 0: five entries, the first and the fourth locked; category 1: none; category 2: one locked.
const char* const kCgTable =
    "#p 0 thumb.bmp hover.bmp\n1 ev0.bmp\n##\n"
    "#p 0 thumb.bmp hover.bmp\n2 ev1.bmp\n3 ev2.bmp\n##\n"
    "#p 2 thumb.bmp hover.bmp\n1 ev9.bmp\n##\n"
    "#p 0 thumb.bmp hover.bmp\n3 ev3.bmp\n##\n"
    "#p 0 thumb.bmp hover.bmp\n2 ev4.bmp\n##\n"
    "#p 0 thumb.bmp hover.bmp\n4 ev5.bmp\n##\n";

void UnlockCg(sf::CGameFrameWithScript& f, std::initializer_list<int> flags) {
  for (int flag : flags) f.GetConfigData()->m_CgFlag[static_cast<size_t>(flag)] = 1;
}

TEST_F(GalleryTest, PagesLockedSlotsAndSubPagesFollowTheTableAndLayout) {
  dir.Write("cfg/cg_view.ini", kCgTable);
  dir.Write("cfg/CgViewScene.ini", GalleryLayout());
  enginetest::LogCapture log;
  Enter(sf::kInnerCgView);
  UnlockCg(*frame, {3, 4});
  auto* page = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  ASSERT_NE(page, nullptr);
  page->ShowCategory(0);

  EXPECT_EQ(page->GetSubPageCount(0), 2);
  EXPECT_EQ(page->GetSubPageCount(1), 1) << "an empty category still has one sub-page";
  EXPECT_TRUE(page->GetButton(sf::kButtonGotoCgView)->IsPush());
  EXPECT_TRUE(page->GetButton(sf::kButtonCategory)->IsPush());
  EXPECT_FALSE(page->GetButton(sf::kButtonCategory + 1)->IsPush());
  EXPECT_EQ(page->GetButton(sf::kButtonInit)->GetButton(), nullptr) << "index 9 makes no button";
  EXPECT_TRUE(page->GetButton(sf::kButtonSubPage)->IsPush());
  EXPECT_FALSE(page->GetButton(sf::kButtonSubPage + 1)->IsDisable());
  EXPECT_TRUE(page->GetButton(sf::kButtonSubPage + 2)->IsDisable());
  EXPECT_EQ(page->GetButton(sf::kButtonSubPage + 2)->GetBright(), 0);
  // The page picture of the out-of-range category was left out and said so.
  EXPECT_NE(page->GetPageObject(1), nullptr);
  for (int i = 0; i < sf::CGalleryPageBase::kPageObjects; ++i) {
    if (i == 1) continue;
    EXPECT_EQ(page->GetPageObject(i), nullptr) << i;
  }
  bool reported = false;
  for (const std::string& line : log.Lines()) reported = reported || line.find("#page_show_object") != std::string::npos;
  EXPECT_TRUE(reported);

  // The locked first entry keeps slot 0 with disabled frames; the others follow it, placed by column and row.
  struct SlotCase {
    int slot;
    bool shown, locked;
    int x, y;
  };
  const std::vector<SlotCase> firstPage = {
      {0, true, true, 100, 100}, {1, true, false, 300, 100}, {2, true, false, 100, 250}, {3, true, true, 300, 250}};
  auto check = [&](const std::vector<SlotCase>& cases, const char* where) {
    for (const SlotCase& c : cases) {
      sf::CGameScript_ButtonSpriteTask* front = page->GetFrontFrame(c.slot);
      ASSERT_EQ(front->GetButton() != nullptr, c.shown) << where << " slot " << c.slot;
      if (!c.shown) continue;
      int x = 0, y = 0;
      front->GetPos(x, y);
      EXPECT_EQ(x, c.x) << where << " slot " << c.slot;
      EXPECT_EQ(y, c.y) << where << " slot " << c.slot;
      EXPECT_EQ(front->IsDisable(), c.locked) << where << " slot " << c.slot;
      EXPECT_EQ(page->GetBackFrame(c.slot)->IsDisable(), c.locked) << where << " slot " << c.slot;
      EXPECT_EQ(page->GetThumbnail(c.slot)->IsLoaded(), !c.locked) << where << " slot " << c.slot;
      if (!c.locked) {
        EXPECT_EQ(page->GetThumbnail(c.slot)->GetPosX(), c.x + 10);
        EXPECT_NE(page->GetThumbHoverMotion(c.slot), nullptr);
      }
    }
  };
  check(firstPage, "sub-page 1");
  EXPECT_EQ(page->GetFrontFrame(4), nullptr) << "a 2 x 2 page has no fifth slot";
  EXPECT_EQ(page->GetPageObject(1)->GetBright(), 0);

  // The second sub-page button shows the fifth entry alone, and its page picture.
  ClickButton(sf::kButtonSubPage + 1);
  EXPECT_EQ(page->GetSubPage(), 1);
  EXPECT_TRUE(page->GetButton(sf::kButtonSubPage + 1)->IsPush());
  EXPECT_FALSE(page->GetButton(sf::kButtonSubPage)->IsPush());
  check({{0, true, false, 100, 100}, {1, false, false, 0, 0}}, "sub-page 2");
  EXPECT_EQ(page->GetPageObject(1)->GetBright(), 255);

  // An empty category shows one sub-page and no frames; the category button shows which one is open.
  ClickButton(sf::kButtonCategory + 1);
  EXPECT_EQ(page->GetCategory(), 1);
  EXPECT_TRUE(page->GetButton(sf::kButtonCategory + 1)->IsPush());
  EXPECT_FALSE(page->GetButton(sf::kButtonCategory)->IsPush());
  EXPECT_FALSE(page->GetButton(sf::kButtonSubPage)->IsDisable());
  EXPECT_TRUE(page->GetButton(sf::kButtonSubPage + 1)->IsDisable());
  check({{0, false, false, 0, 0}}, "empty category");
}

TEST_F(GalleryTest, DamagedLayoutValuesLoadAsFarAsTheyGoAndAreReported) {
  dir.Write("cfg/cg_view.ini", kCgTable);
  // Columns that are no number, rows of none: the page is taken as one slot per sub-page.
  dir.Write("cfg/CgViewScene.ini", GalleryLayout("#page_frame_num\nabc 0\n##\n"));
  enginetest::LogCapture log;
  Enter(sf::kInnerCgView);
  auto* page = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPageColumns(), 1);
  EXPECT_EQ(page->GetPageRows(), 1);
  EXPECT_EQ(page->GetSubPageCount(0), 5);
  size_t reports = 0;
  for (const std::string& line : log.Lines()) reports += line.find("#page_frame_num") != std::string::npos ? 1 : 0;
  EXPECT_GE(reports, 1u);

  // A missing layout file leaves an empty page that still returns on the right click.
  std::filesystem::remove(dir.Path() / "cfg" / "CgViewScene.ini");
  Enter(sf::kInnerCgView);
  frame->CallInnerScene(sf::kInnerCgView, 0, 0);
  Frames(1);
  ASSERT_EQ(frame->GetSceneControl().GetStack().size(), 1u);
  RightClick();
  Settle();
  EXPECT_TRUE(frame->GetSceneControl().GetStack().empty());
}

// An unlocked entry opens the viewer over the gallery; the viewer walks on into the next category, and
// leaving it shows the gallery at that entry with its frame held pushed while the mouse is held off.
TEST_F(GalleryTest, TheViewerOpensOverTheGalleryAndReturnsToTheEntryItLastShowed) {
  dir.Write("cfg/cg_view.ini",
            "#p 0 thumb.bmp hover.bmp\n1 ev0.bmp\n##\n"
            "#p 0 thumb.bmp hover.bmp\n2 ev1.bmp\n##\n"
            "#p 1 thumb.bmp hover.bmp\n1 ev2.bmp\n##\n"
            "#p 1 thumb.bmp hover.bmp\n1 ev3.bmp\n##\n"
            "#p 1 thumb.bmp hover.bmp\n1 ev4.bmp\n##\n"
            "#p 1 thumb.bmp hover.bmp\n1 ev5.bmp\n##\n"
            "#p 1 thumb.bmp hover.bmp\n3 ev6.bmp\n##\n");
  dir.Write("cfg/CgViewScene.ini", GalleryLayout());
  dir.Write("cfg/CgViewSceneInner.ini", ButtonSection("#button_nextcg", 200, 520, "", 0, 0) +
                                            ButtonSection("#button_exit", 400, 520, "", 0, 0));
  Enter(sf::kInnerCgView);
  UnlockCg(*frame, {2, 3});
  auto* page = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  page->ShowCategory(0);

  Click(180, 150);  // slot 0: locked, nothing happens
  EXPECT_FALSE(frame->IsTransition());
  Click(380, 150);  // slot 1
  const sf::CGVIEW_SELECTION opened = sf::GetCgViewSelection();
  EXPECT_EQ(opened.category, 0);
  EXPECT_EQ(opened.entry, 1);
  EXPECT_FALSE(opened.returned);
  EXPECT_TRUE(page->IsClickLocked());
  Settle();
  ASSERT_EQ(Current(), sf::kInnerCgViewInner);
  const auto stack = frame->GetSceneControl().GetStack();
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack[0].id, sf::kInnerCgView);
  EXPECT_TRUE(stack[0].suspended) << "a fast call keeps the gallery suspended underneath";
  auto* viewer = Scene<sf::CExecuteCgViewInnerScene>(sf::kInnerCgViewInner);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->GetEntry(), 1);

  // Next entry: the only unlocked one of category 1, its fifth entry (index 4): sub-page 2, slot 0.
  Click(210, 530);
  EXPECT_EQ(viewer->GetCategory(), 1);
  EXPECT_EQ(viewer->GetEntry(), 4);
  mouse.x = mouse.y = -9999;
  Frames(1, kRight);
  Frames(1);  // the gallery resumes as the return starts, and its lock counts this frame
  EXPECT_FALSE(sf::GetCgViewSelection().returned) << "the gallery took the selection as it came back";
  EXPECT_EQ(page->GetCategory(), 1);
  EXPECT_EQ(page->GetSubPage(), 1);
  EXPECT_TRUE(page->GetButton(sf::kButtonCategory + 1)->IsPush());
  int held = 0;
  while (page->GetFrontFrame(0)->IsPush() && held < 100) {
    Frames(1);
    ++held;
  }
  EXPECT_EQ(held + 1, 16);
  Settle();
  EXPECT_EQ(Current(), sf::kInnerCgView);
  EXPECT_FALSE(page->IsClickLocked());
  EXPECT_GE(mouse.disabledFrames, 16);
}

TEST_F(GalleryTest, SideButtonsJumpAskOrQuitAsTheSettingsSay) {
  dir.Write("cfg/cg_view.ini", kCgTable);
  dir.Write("cfg/CgViewScene.ini", GalleryLayout());
  struct Case {
    int button;
    int next;
  };
  for (const Case& c : std::vector<Case>{{0, sf::kInnerSave}, {3, sf::kInnerPlayView}, {5, sf::kInnerConfig},
                                          {6, sf::kInnerClearJumpTitle}}) {
    Enter(sf::kInnerCgView);
    frame->GetConfigData()->SetSetting(14, 0);
    ClickButton(c.button);
    Settle();
    EXPECT_EQ(Current(), c.next) << c.button;
  }

  // With the confirmation setting on, quitting asks first; the box's second button leaves all as it was.
  Enter(sf::kInnerCgView);
  auto* page = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  frame->GetConfigData()->SetSetting(14, 1);
  ClickButton(sf::kButtonGotoExit);
  ASSERT_TRUE(page->GetMessageBox()->IsShown());
  Frames(20);
  ClickButton(sf::kButtonGotoSave);  // the box holds the input
  EXPECT_EQ(Current(), sf::kInnerCgView);
  Click(410, 360);  // "no"
  Frames(20);
  EXPECT_FALSE(page->GetMessageBox()->IsShown());
  EXPECT_FALSE(page->GetButton(sf::kButtonGotoExit)->IsPush());
  // A right click with the box shown closes the box and does not return.
  ClickButton(sf::kButtonGotoTitle);
  Frames(20);
  RightClick();
  EXPECT_FALSE(page->GetMessageBox()->IsShown());
  EXPECT_FALSE(frame->IsTransition());
  Frames(20);
  // "Yes" starts the closing fade; the application quits once, at its end.
  ClickButton(sf::kButtonGotoExit);
  Frames(20);
  Click(270, 360);
  EXPECT_TRUE(page->IsFadingOut());
  Frames(57);
  EXPECT_EQ(app.quits, 0);
  Frames(10);
  EXPECT_EQ(app.quits, 1);
  EXPECT_EQ(page->GetFadeAlpha(), 255);

  // Without the setting the exit button fades out at once.
  Enter(sf::kInnerCgView);
  frame->GetConfigData()->SetSetting(14, 0);
  ClickButton(sf::kButtonGotoExit);
  EXPECT_TRUE(Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView)->IsFadingOut());
}

TEST_F(GalleryTest, ThumbnailHoverPicturesFollowTheCursorOverTheFrames) {
  dir.Write("cfg/cg_view.ini", kCgTable);
  dir.Write("cfg/CgViewScene.ini", GalleryLayout());
  Enter(sf::kInnerCgView);
  UnlockCg(*frame, {3, 4});
  auto* page = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  page->ShowCategory(0);
  mouse.x = 380, mouse.y = 150;
  Frames(2);
  EXPECT_TRUE(page->GetThumbHoverMotion(1)->IsVisible());
  EXPECT_FALSE(page->GetThumbHoverMotion(2)->IsVisible());
  mouse.x = 180, mouse.y = 300;  // slot 2
  Frames(2);
  EXPECT_TRUE(page->GetThumbHoverMotion(1)->IsOut());
  EXPECT_TRUE(page->GetThumbHoverMotion(2)->IsIn());
  mouse.x = 10, mouse.y = 590;  // over nothing
  Frames(40);
  EXPECT_FALSE(page->GetThumbHoverMotion(2)->IsVisible());
}

// Hover pictures are drawn only while the tutorial setting is on; their motions run either way.
TEST_F(GalleryTest, HoverPicturesAreDrawnOnlyWithTheTutorialSettingOn) {
  dir.Write("cfg/cg_view.ini", kCgTable);
  dir.Write("cfg/CgViewScene.ini", GalleryLayout());
  Enter(sf::kInnerCgView);
  UnlockCg(*frame, {3, 4});
  auto* page = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  page->ShowCategory(0);
  platform::RecordingDevice* recorder = Record(drawFrame->GetDevice());
  // The hover picture of slot 1 (200 x 40 at (20, 500), drawn in tiles) is drawn in this frame.
  auto hoverDrawn = [&] {
    recorder->ClearCalls();
    Frames(1);
    for (const transitiontest::DrawnQuad& q : Quads(recorder)) {
      if (std::abs(q.left - 20) < 1 && std::abs(q.top - 500) < 1 && std::abs(q.bottom - 540) < 1) return true;
    }
    return false;
  };
  mouse.x = 380, mouse.y = 150;
  frame->GetConfigData()->SetSetting(13, 0);
  Frames(1);
  EXPECT_FALSE(hoverDrawn());
  EXPECT_TRUE(page->GetThumbHoverMotion(1)->IsVisible());
  Frames(30);
  EXPECT_FALSE(page->GetThumbHoverMotion(1)->IsMoving()) << "the motion ran on undrawn";
  frame->GetConfigData()->SetSetting(13, 1);
  EXPECT_TRUE(hoverDrawn());
}

TEST_F(GalleryTest, TheReplayGalleryShowsReplaysByTheirFlagsAndAPushOnlyChangesTheFrame) {
  dir.Write("cfg/play_view.ini",
            "#p 0 thumb.bmp hover.bmp\n7\n1\n30 0 1\n##\n"
            "#p 0 thumb.bmp hover.bmp\n8\n1\n##\n");
  dir.Write("cfg/PlayViewScene.ini", GalleryLayout());
  dir.Write("cfg/CgViewScene.ini", GalleryLayout());
  sf::GetCgViewSelection() = sf::CGVIEW_SELECTION{3, 4, 5, true};
  Enter(sf::kInnerPlayView);
  frame->GetConfigData()->m_PlayViewFlag[8] = 1;
  auto* page = Scene<sf::CExecutePlayViewScene>(sf::kInnerPlayView);
  ASSERT_NE(page, nullptr);
  page->ShowCategory(0);
  EXPECT_TRUE(page->GetButton(sf::kButtonGotoPlayView)->IsPush());
  EXPECT_FALSE(page->GetButton(sf::kButtonGotoCgView)->IsPush());
  EXPECT_TRUE(page->GetFrontFrame(0)->IsDisable());
  EXPECT_TRUE(page->GetThumbnail(1)->IsLoaded());
  Click(380, 150);
  EXPECT_TRUE(page->GetFrontFrame(1)->IsPush());
  EXPECT_FALSE(frame->IsTransition());
  EXPECT_EQ(sf::GetCgViewSelection().entry, 4) << "the replay page leaves the viewer's selection alone";

  ClickButton(sf::kButtonGotoCgView);
  Settle();
  ASSERT_EQ(Current(), sf::kInnerCgView);
  EXPECT_TRUE(Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView)->GetButton(sf::kButtonGotoCgView)->IsPush());
}

// ---- the CG viewer ----------------------------------------------------------------------------------------

// Category 0: entry 0 (locked, unlocked, locked, unlocked), entry 1 locked, entry 2 unlocked; category 1:
// one entry of twelve pictures; category 2: locked.
std::string ViewerTable() {
  std::string t =
      "#p 0 thumb.bmp hover.bmp\n1 ev0.bmp\n2 ev1.bmp over.bmp\n1 ev2.bmp\n4 ev3.bmp\n##\n"
      "#p 0 thumb.bmp hover.bmp\n1 ev4.bmp\n##\n"
      "#p 0 thumb.bmp hover.bmp\n6 ev5.bmp\n##\n"
      "#p 1 thumb.bmp hover.bmp\n";
  for (int i = 0; i < 12; ++i) t += std::to_string(10 + i) + " ev6.bmp\n";
  return t + "##\n#p 2 thumb.bmp hover.bmp\n1 ev7.bmp\n##\n";
}

std::string ViewerLayout() {
  std::string number = "#number\n";
  for (int g = 0; g < 11; ++g) number += "digits.bmp 11 1 " + std::to_string(g) + " 0\n";
  number += "700 550\n690 550\n680 550\n670 550\n660 550\n##\n";
  return "#plate\nplate.bmp\n0 500\n1 1\n0 0\n##\n" + number + ButtonSection("#button_auto", 10, 520) +
         ButtonSection("#button_nextsub", 110, 520, "hover.bmp", 10, 460) + ButtonSection("#button_nextcg", 210, 520) +
         ButtonSection("#button_win", 310, 520) + ButtonSection("#button_exit", 410, 520);
}

class ViewerTest : public GalleryTest {
 protected:
  sf::CExecuteCgViewInnerScene* Open(int category, int entry) {
    dir.Write("cfg/cg_view.ini", ViewerTable());
    dir.Write("cfg/CgViewSceneInner.ini", ViewerLayout());
    sf::GetCgViewSelection() = sf::CGVIEW_SELECTION{category, entry, 3, false};
    frame = std::make_unique<sf::CGameFrameWithScript>();
    UnlockCg(*frame, {2, 4, 6});
    for (int i = 10; i < 22; ++i) UnlockCg(*frame, {i});
    frame->SetAppBase(&app);
    frame->SetDrawFrame(drawFrame.get());
    frame->SetMouse(&mouse);
    frame->SetVirtualKey(&virtualKeys);
    frame->JumpInnerScene(sf::kInnerCgViewInner, 0, 0);
    Frames(1);
    return Scene<sf::CExecuteCgViewInnerScene>(sf::kInnerCgViewInner);
  }
  std::vector<int> Glyphs(sf::CExecuteCgViewInnerScene* v) {
    int g[5];
    v->GetNumberGlyphs(g);
    return {g[0], g[1], g[2], g[3], g[4]};
  }
};

TEST_F(ViewerTest, ButtonsWalkTheUnlockedPicturesEntriesAndCategories) {
  auto* v = Open(0, 0);
  ASSERT_NE(v, nullptr);
  struct Step {
    int button;  // -1: the state on entry
    int category, entry, picture;
    std::vector<int> glyphs;
  };
  const std::vector<Step> steps = {
      {-1, 0, 0, 1, {4, 0, 10, 2, 0}},                     // 2 of 4: the locked first picture is skipped
      {sf::CExecuteCgViewInnerScene::kNextSub, 0, 0, 3, {4, 0, 10, 4, 0}},
      {sf::CExecuteCgViewInnerScene::kNextSub, 0, 0, 1, {4, 0, 10, 2, 0}},  // round to the first unlocked
      {sf::CExecuteCgViewInnerScene::kNextCg, 0, 2, 0, {1, 0, 10, 1, 0}},   // the locked entry is skipped
      {sf::CExecuteCgViewInnerScene::kNextCg, 1, 0, 0, {2, 1, 10, 1, 0}},
      {sf::CExecuteCgViewInnerScene::kNextSub, 1, 0, 1, {2, 1, 10, 2, 0}},
      {sf::CExecuteCgViewInnerScene::kNextSub, 1, 0, 2, {2, 1, 10, 3, 0}},  // "3 / 12" reads 2 1 / 3 0
      // The last unlocked entry of all: on to the first unlocked entry of the same category.
      {sf::CExecuteCgViewInnerScene::kNextCg, 1, 0, 0, {2, 1, 10, 1, 0}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.button >= 0) {
      Click(20 + 100 * s.button, 530);
      Frames(10);  // the button pops up by itself before it can be pushed again
    }
    EXPECT_EQ(v->GetCategory(), s.category) << "step " << i;
    EXPECT_EQ(v->GetEntry(), s.entry) << "step " << i;
    EXPECT_EQ(v->GetPicture(), s.picture) << "step " << i;
    EXPECT_EQ(Glyphs(v), s.glyphs) << "step " << i;
  }

  // Selections out of range are held to the table.
  v->SelectCategory(-4);
  v->SelectEntry(-1);
  v->SelectPicture(0);
  EXPECT_EQ(v->GetCategory(), 0);
  EXPECT_EQ(v->GetEntry(), 0);
  EXPECT_EQ(v->GetPicture(), 1);
  v->SelectCategory(99);
  EXPECT_EQ(v->GetCategory(), 1) << "the last category holds nothing unlocked";
}

TEST_F(ViewerTest, TheSlideShowMovesOnEvery301FramesUntilItIsSwitchedOff) {
  auto* v = Open(0, 0);
  ASSERT_NE(v, nullptr);
  Click(20, 530);  // the slide show on: this frame and the one after it count
  ASSERT_TRUE(v->IsAuto());
  mouse.x = mouse.y = -9999;
  Frames(298);
  EXPECT_EQ(v->GetPicture(), 1);
  Frames(1);
  EXPECT_EQ(v->GetPicture(), 3);
  Frames(301);
  EXPECT_EQ(v->GetEntry(), 2) << "past the entry's last picture it goes on to the next entry";
  Frames(301);
  EXPECT_EQ(v->GetCategory(), 1);
  Click(20, 530);  // pushed again: off
  EXPECT_FALSE(v->IsAuto());
  mouse.x = mouse.y = -9999;
  Frames(400);
  EXPECT_EQ(v->GetCategory(), 1);
  EXPECT_EQ(v->GetPicture(), 0);
}

TEST_F(ViewerTest, AHiddenPlateTakesNoClicksButTheRightClickStillLeaves) {
  auto* v = Open(0, 0);
  ASSERT_NE(v, nullptr);
  // Hide the plate. The tests' window has no height, so the plate comes back for any cursor on screen
  // (in the game only on its bottom row): the cursor leaves the screen after the click.
  mouse.x = 320, mouse.y = 530;
  Frames(1, kLeft);
  mouse.x = mouse.y = -9999;
  Frames(12);
  EXPECT_EQ(v->GetPlateStep(), sf::CExecuteCgViewInnerScene::kPlateSteps);
  Click(120, 530);  // the cursor comes back on screen: the plate starts to show, the button does not react
  EXPECT_EQ(v->GetPicture(), 1);
  EXPECT_GT(v->GetPlateStep(), 0);
  mouse.x = mouse.y = -9999;
  RightClick();
  const sf::CGVIEW_SELECTION left = sf::GetCgViewSelection();
  EXPECT_TRUE(left.returned);
  EXPECT_EQ(left.category, 0);
  EXPECT_EQ(left.entry, 0);
  EXPECT_EQ(left.picture, 1);
}

// ---- the music room ---------------------------------------------------------------------------------------

// Seven tracks; two columns of three on a sub-page, filled down each column: slot k at
// (50 + 200 (k / 3), 100 + 40 (k % 3)).
std::string RoomTable() {
  std::string t;
  for (int i = 0; i < 7; ++i)
    t += "t" + std::to_string(i) + ".ogg button.bmp " + (i == 1 ? "thumb.bmp" : "none.bmp") + " 1 5 0 0 0 1 0 2 0 3 0 4\n";
  return t;
}

int RoomX(int i) { return 450 + (i / 15) * 115; }

std::string RoomLayout() {
  std::string text = "#page_sound\n2 3\n50 100\n200 40\n400 400\n##\n"
                     "#state_play\nthumb.bmp\n400 450\n1 1\n0 0\n##\n"
                     "#state_stop\nthumb.bmp\n400 450\n1 1\n0 0\n##\n";
  static const char* const keys[] = {"#button_gotosave", "#button_gotoload", "#button_gotocgview",
                                     "#button_gotoplayview", "#button_gotosoundview", "#button_gotoconfig",
                                     "#button_gototitle", "#button_gotoexit", "#button_return"};
  for (int i = 0; i < 9; ++i) text += ButtonSection(keys[i], RoomX(i), ButtonY(i));
  text += ButtonSection("#button_category_page01", RoomX(10), ButtonY(10));
  text += ButtonSection("#button_sub_page01", RoomX(20), ButtonY(20));
  text += ButtonSection("#button_sub_page02", RoomX(21), ButtonY(21));
  static const char* const player[] = {"#button_play", "#button_pause", "#button_stop", "#button_prev",
                                       "#button_next", "#button_random", "#button_repeat"};
  for (int i = 0; i < 7; ++i) text += ButtonSection(player[i], RoomX(30 + i), ButtonY(30 + i));
  return text;
}

class RoomTest : public GalleryTest {
 protected:
  sf::CExecuteSoundViewScene* Open(std::initializer_list<int> unlocked) {
    dir.Write("cfg/sound_view.ini", RoomTable());
    dir.Write("cfg/SoundViewScene.ini", RoomLayout());
    frame = std::make_unique<sf::CGameFrameWithScript>();
    for (int t : unlocked) frame->GetConfigData()->m_SoundFlag[static_cast<size_t>(t)] = 1;
    frame->GetConfigData()->SetSetting(8, 50);
    frame->GetConfigData()->SetSetting(14, 0);
    frame->SetAppBase(&app);
    frame->SetDrawFrame(drawFrame.get());
    frame->SetMouse(&mouse);
    frame->SetVirtualKey(&virtualKeys);
    frame->CallInnerScene(sf::kInnerSoundView, 0, 0);
    Frames(1);
    auto* room = Scene<sf::CExecuteSoundViewScene>(sf::kInnerSoundView);
    if (room != nullptr) {
      sounds.made.clear();  // each room's player is sound #0
      room->SetPlayer(sounds.Factory()());
      player = sounds.made.back();
    }
    return room;
  }
  void Push(int button) {
    Click(RoomX(button) + 10, ButtonY(button) + 10);
    Frames(10);  // buttons that pop up by themselves have done so
  }
  void PushTrack(int slot) { Click(60 + (slot / 3) * 200, 110 + (slot % 3) * 40); }
  bool Muted(bool playView = false) {
    gl::CTalkManager* talk = playView ? frame->GetPlayViewTalkManager() : frame->GetTalkManager();
    return talk->GetSounds().IsMute();
  }

  adventuretest::FakeSounds sounds;
  adventuretest::FakeSound* player = nullptr;
};

TEST_F(RoomTest, TracksFillColumnsAndNextAndPreviousSkipLockedTracksWithWrap) {
  auto* room = Open({0, 1, 3, 4, 6});
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(Muted()) << "the room fades the talk sounds out";
  EXPECT_TRUE(Muted(true));
  EXPECT_TRUE(room->GetButton(sf::kButtonGotoSoundView)->IsPush());
  EXPECT_FALSE(room->GetButton(sf::kButtonSubPage + 1)->IsDisable()) << "seven tracks take two sub-pages";
  struct Slot {
    int slot, x, y;
  };
  for (const Slot& s : std::vector<Slot>{{0, 50, 100}, {1, 50, 140}, {3, 250, 100}, {4, 250, 140}}) {
    int x = 0, y = 0;
    ASSERT_NE(room->GetTrackButton(s.slot)->GetButton(), nullptr) << s.slot;
    room->GetTrackButton(s.slot)->GetPos(x, y);
    EXPECT_EQ(x, s.x) << s.slot;
    EXPECT_EQ(y, s.y) << s.slot;
  }
  EXPECT_EQ(room->GetTrackButton(2)->GetButton(), nullptr) << "a locked track leaves its slot empty";
  EXPECT_EQ(room->GetTrackButton(5)->GetButton(), nullptr);

  struct Step {
    int button, track, subPage;
  };
  const std::vector<Step> steps = {
      {sf::kButtonNext, 0, 0}, {sf::kButtonNext, 1, 0}, {sf::kButtonNext, 3, 0}, {sf::kButtonNext, 4, 0},
      {sf::kButtonNext, 6, 1},  // the next sub-page is turned to
      {sf::kButtonNext, 0, 0},  // round to the start
      {sf::kButtonPrev, 6, 1}, {sf::kButtonPrev, 4, 0}, {sf::kButtonPrev, 3, 0}, {sf::kButtonPrev, 1, 0},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    Push(steps[i].button);
    EXPECT_EQ(room->GetCurrentTrack(), steps[i].track) << "step " << i;
    EXPECT_EQ(room->GetSubPage(), steps[i].subPage) << "step " << i;
    const int slot = steps[i].track - steps[i].subPage * 6;
    EXPECT_TRUE(room->GetTrackButton(slot)->IsPush()) << "step " << i;
  }
  EXPECT_FALSE(room->IsPlaying()) << "choosing a track while stopped does not play it";
  ASSERT_NE(room->GetStateSprite(sf::CExecuteSoundViewScene::kStateTitle), nullptr);
  EXPECT_EQ(room->GetStateSprite(sf::CExecuteSoundViewScene::kStateTitle)->GetPosX(), 400);
}

TEST_F(RoomTest, ThePlayerMovesBetweenStoppedPlayingAndPausedAndEndsTracksByItsMode) {
  auto* room = Open({0, 1, 3, 4, 6});
  ASSERT_NE(room, nullptr);
  sounds.Take();
  PushTrack(1);  // chosen while stopped: selected and played
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 Open t1.ogg", "#0 SetVolumeLevel 500", "#0 SetPanLevel 0",
                                                      "#0 Play 0 0"}));
  EXPECT_TRUE(room->IsPlaying());
  EXPECT_TRUE(room->GetButton(sf::kButtonPlay)->IsPush());
  EXPECT_FALSE(room->GetButton(sf::kButtonStop)->IsPush());

  Push(sf::kButtonPause);
  EXPECT_TRUE(room->IsPaused());
  EXPECT_TRUE(room->IsPlaying());
  EXPECT_TRUE(room->GetButton(sf::kButtonPause)->IsPush());
  EXPECT_FALSE(room->GetButton(sf::kButtonPlay)->IsPush());
  sounds.Take();
  PushTrack(3);  // chosen while paused: opened, waiting for play
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 Open t3.ogg", "#0 SetVolumeLevel 500", "#0 SetPanLevel 0"}));
  player->End();
  Frames(3);
  EXPECT_TRUE(sounds.Take().empty()) << "a paused player is not at the end of its track";
  Push(sf::kButtonPlay);
  EXPECT_FALSE(room->IsPaused());
  EXPECT_EQ(room->GetCurrentTrack(), 3);

  // Without a mode the track starts again; repeat walks on in order.
  player->End();
  sounds.Take();
  Frames(1);
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 Open t3.ogg", "#0 SetVolumeLevel 500", "#0 SetPanLevel 0",
                                                      "#0 Play 0 0"}));
  Push(sf::kButtonRepeat);
  EXPECT_TRUE(room->IsRepeat());
  player->End();
  Frames(1);
  EXPECT_EQ(room->GetCurrentTrack(), 4);

  // Random turns repeat off and walks the shuffled order, skipping locked tracks.
  Push(sf::kButtonRandom);
  EXPECT_TRUE(room->IsRandom());
  EXPECT_FALSE(room->IsRepeat());
  EXPECT_FALSE(room->GetButton(sf::kButtonRepeat)->IsPush());
  const std::vector<int32_t> order = room->GetRandomOrder();
  ASSERT_EQ(order.size(), 7u);
  EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()).size(), 7u) << "the order is a permutation";
  int cursor = room->GetRandomCursor();
  for (int walk = 0; walk < 6; ++walk) {
    do cursor = (cursor + 1) % 7;
    while (order[static_cast<size_t>(cursor)] == 2 || order[static_cast<size_t>(cursor)] == 5);
    player->End();
    Frames(1);
    EXPECT_EQ(room->GetCurrentTrack(), order[static_cast<size_t>(cursor)]) << "walk " << walk;
  }
  Push(sf::kButtonRepeat);
  EXPECT_FALSE(room->IsRandom());

  // Stop: play up, pause disabled, stop down.
  Push(sf::kButtonStop);
  EXPECT_FALSE(room->IsPlaying());
  EXPECT_TRUE(room->GetButton(sf::kButtonPause)->IsDisable());
  EXPECT_TRUE(room->GetButton(sf::kButtonStop)->IsPush());
  player->End();
  sounds.Take();
  Frames(2);
  EXPECT_TRUE(sounds.Take().empty()) << "a stopped player starts nothing";

  // A change of the music volume reaches the player at once.
  frame->GetConfigData()->SetSetting(8, 30);
  frame->GetConfigData()->NotifyUpdate();
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 SetVolumeLevel 300"}));
}

TEST_F(RoomTest, LeavingFadesTheRoomsMusicOnceAndBringsTheTalkSoundsBackUnlessTheGameEnds) {
  // Returning: the music fades out and the talk sounds come back.
  auto* room = Open({0});
  ASSERT_NE(room, nullptr);
  PushTrack(0);
  sounds.Take();
  mouse.x = mouse.y = -9999;
  Frames(1, kRight);
  EXPECT_TRUE(room->IsMusicLeft());
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 FadeOut 300"}));
  EXPECT_FALSE(Muted());
  EXPECT_FALSE(Muted(true));
  Frames(1);
  player->End();
  Frames(2);
  EXPECT_TRUE(sounds.Take().empty()) << "the track is not started again once the music has left";

  // Quitting: the talk sounds stay faded out while the screen goes black.
  room = Open({0});
  PushTrack(0);
  sounds.Take();
  Push(sf::kButtonGotoExit);
  EXPECT_TRUE(room->IsFadingOut());
  EXPECT_TRUE(room->IsMusicLeft());
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 FadeOut 300"}));
  EXPECT_TRUE(Muted());
  EXPECT_TRUE(Muted(true));
  Frames(70);
  EXPECT_TRUE(Muted());
  EXPECT_GE(app.quits, 1);

  // A jump to another menu leaves too.
  room = Open({0});
  Push(sf::kButtonGotoCgView);
  EXPECT_TRUE(room->IsMusicLeft());
  EXPECT_FALSE(Muted());
}

TEST_F(RoomTest, WithNoTrackHeardNothingCanBeChosenOrPlayed) {
  auto* room = Open({});
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->GetButton(sf::kButtonCategory)->IsDisable());
  EXPECT_EQ(room->GetButton(sf::kButtonSubPage)->GetButton(), nullptr);
  for (int i = sf::kButtonPlay; i <= sf::kButtonRepeat; ++i) EXPECT_TRUE(room->GetButton(i)->IsDisable()) << i;
  room->Play();
  room->Next();
  EXPECT_FALSE(room->IsPlaying());
  EXPECT_EQ(room->GetCurrentTrack(), -1);
}

// ---- the sample game's layout files --------------------------------------------------------------------------

// The four scenes built from the generated game folder (a sibling of the tests' folder in the build).
class SampleLayoutTest : public GalleryTest {
 protected:
  void SetUp() override {
    const std::filesystem::path folder = std::filesystem::absolute("../gamedir");
    GalleryTest::SetUp();
    ASSERT_TRUE(std::filesystem::exists(folder / "cfg" / "CgViewScene.ini")) << "build the sample_data target first";
    std::filesystem::current_path(folder);
  }
};

TEST_F(SampleLayoutTest, TheSampleGamesGalleriesBuildEveryPartTheirLayoutsName) {
  Enter(sf::kInnerCgView);
  for (int flag = 0; flag < 2000; ++flag) UnlockCg(*frame, {flag});
  auto* cg = Scene<sf::CExecuteCgViewScene>(sf::kInnerCgView);
  ASSERT_NE(cg, nullptr);
  cg->ShowCategory(0);
  Frames(2);
  const int per = cg->GetPageColumns() * cg->GetPageRows();
  EXPECT_GT(per, 1);
  // The first category (the story's event pictures) fills part of its first page.
  const int entries = frame->GetConfigData()->GetCgCountInPage(0);
  ASSERT_GT(entries, 1);
  for (int slot = 0; slot < std::min(per, entries); ++slot) {
    EXPECT_NE(cg->GetFrontFrame(slot)->GetButton(), nullptr) << slot;
    EXPECT_TRUE(cg->GetThumbnail(slot)->IsLoaded()) << slot;
  }
  for (int i = 0; i <= sf::kButtonReturn; ++i) {
    EXPECT_NE(cg->GetButton(i)->GetButton(), nullptr) << i;
    EXPECT_NE(cg->GetHints()->GetMotion(i), nullptr) << i;
  }
  EXPECT_EQ(cg->GetButton(sf::kButtonSubPage + 1)->IsDisable(), entries <= per) << "a second page only when needed";
  EXPECT_FALSE(cg->GetObjects().empty());
  EXPECT_NE(cg->GetPageObject(0), nullptr);

  sf::GetCgViewSelection() = sf::CGVIEW_SELECTION{0, 0, 0, false};
  frame->CallFastInnerScene(sf::kInnerCgViewInner, 0, 0);
  Frames(2);
  auto* viewer = Scene<sf::CExecuteCgViewInnerScene>(sf::kInnerCgViewInner);
  ASSERT_NE(viewer, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_NE(viewer->GetButton(i)->GetButton(), nullptr) << i;
  EXPECT_GT(viewer->GetPictureCount(), 0);

  Enter(sf::kInnerPlayView);
  auto* replay = Scene<sf::CExecutePlayViewScene>(sf::kInnerPlayView);
  ASSERT_NE(replay, nullptr);
  Frames(2);
  EXPECT_NE(replay->GetFrontFrame(0)->GetButton(), nullptr);
  EXPECT_TRUE(replay->GetButton(sf::kButtonGotoPlayView)->IsPush());

  Enter(sf::kInnerSoundView);
  auto* room = Scene<sf::CExecuteSoundViewScene>(sf::kInnerSoundView);
  ASSERT_NE(room, nullptr);
  Frames(2);
  for (int i = sf::kButtonPlay; i <= sf::kButtonRepeat; ++i) EXPECT_NE(room->GetButton(i)->GetButton(), nullptr) << i;
  for (int i = 0; i < 3; ++i) EXPECT_NE(room->GetStateSprite(i), nullptr) << i;
  EXPECT_TRUE(room->GetButton(sf::kButtonPlay)->IsDisable()) << "nothing heard yet in a fresh settings record";
}

}  // namespace
}  // namespace scriptframetest

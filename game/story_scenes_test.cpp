// The story's screens driven headless, outside the game loop: the application object of the sample game
// folder, a scene control of our own with the game's scene factory, the software device and the silent sound
// output. The cursor is the application's own mouse; clicks are its virtual keys' left and right buttons.
// Covered: the staff roll, the choice plate, and the talk screen's window buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adventure/talk_manager.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_msg_win_task.h"
#include "adventure/testing/fake_input.h"
#include "base/appframe/app_initializer.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/testing/temp_folder.h"
#include "game/adv_check_window.h"
#include "game/adv_inner_scenes.h"
#include "game/adv_main_scene.h"
#include "game/app.h"
#include "game/scene_factory.h"
#include "game/scene_ids.h"
#include "game/testing/game_folder.h"
#include "game/testing/scene_fixture.h"
#include "gamebase/scene_task_control.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_factory.h"
#include "platform/dsound.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/hooks.h"
#include "platform/win_input.h"
#include "sound/direct_sound_manager.h"

namespace {

namespace fs = std::filesystem;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace gb = VuskGameSDK4th::GameBase;
namespace af = VuskGameSDK4th::Base::AppFrame;

constexpr int kLeft = 1, kRight = 2;
constexpr int kNowhere = -9999;
// The story's chapter counter past the last chapter: the staff roll comes next, then the title.
constexpr int kCounterStaffroll = 7;
// A counter the story has nothing for: it starts empty.
constexpr int kCounterNothing = 9;

class StoryScenes : public gametest::SceneFixture {
 protected:
  // The talk manager and the choice plate read their layout from the program's start-up key table.
  bool StartsUpAsTheProgram() const override { return true; }
  void AppMade() override { app->GetConfigData().SetDefaults(); }

  /// The story (scene 16, which goes on at the stored chapter) from chapter counter `counter`, settled.
  void StartStory(int counter) {
    app->GetGameData().SetLocalSystemData(CAdvMainScene::kChapterCounter, counter);
    control->ChangeScene(SceneId::kAdvRestore);
    control->StartTransition(SceneTrans::kCut, 0);
    Settle();
  }
  CAdvMainScene* Story() { return dynamic_cast<CAdvMainScene*>(control->GetInner()->GetTask(SceneId::kAdvRestore)); }
  template <class T>
  T* Inner(int id) {
    CAdvMainScene* story = Story();
    return story ? dynamic_cast<T*>(story->GetInnerControl().GetInner()->GetTask(id)) : nullptr;
  }
  int InnerId() {
    CAdvMainScene* story = Story();
    return story ? story->GetInnerControl().GetSceneId() : -1;
  }
  int Counter() { return app->GetGameData().GetLocalSystemData(CAdvMainScene::kChapterCounter); }

  /// One frame of the loop: the keys given are pressed in it, then the scenes update and (unless told not
  /// to) draw.
  void Frame(std::initializer_list<int> pressed = {}, bool draw = true) {
    keys.Clear();
    for (int key : pressed) keys.pressed.insert(key);
    control->Update();
    keys.Clear();
    if (!draw) return;
    ASSERT_TRUE(device->BeginScene());
    control->Draw();
    ASSERT_TRUE(device->EndScene());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Settle() {
    for (int i = 0; i < 300 && (control->IsBusy() || (Story() && Story()->GetInnerControl().IsBusy())); ++i) Frame();
    Frame();
  }
  void MoveTo(int x, int y) { app->GetMouse().SetPos(x, y); }
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    Frame();
    Frame({kLeft});
  }

  std::vector<uint32_t> Shot() { return Screen(device); }
  static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) {
    return screen[static_cast<size_t>(y) * transitiontest::kScreenWidth + x] & 0xFFFFFF;
  }
  /// Each channel of `rgb` scaled by alpha / 255.
  static uint32_t Faded(uint32_t rgb, int alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= (((rgb >> shift) & 0xFF) * alpha / 255) << shift;
    return out;
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }
  /// A picture file's pixel (alpha and colour), as the scenes load it.
  static uint32_t PixelOf(const char* name, int x, int y) {
    g3d::CTextureMulti picture;
    EXPECT_TRUE(picture.Load(name, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) << name;
    return picture.GetPixel(x, y);
  }
  /// `argb` drawn over the colour `under`.
  static uint32_t Over(uint32_t argb, uint32_t under) {
    const uint32_t a = argb >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t s = (argb >> shift) & 0xFF, d = (under >> shift) & 0xFF;
      out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
  }

};

// ---- the staff roll --------------------------------------------------------------------------------------

class StaffRoll : public StoryScenes {
 protected:
  /// The story at the staff roll, on the roll's first frame (its fade-in has begun).
  CAdvStaffrollScene* StartRoll() {
    app->GetGameData().SetLocalSystemData(CAdvMainScene::kChapterCounter, kCounterStaffroll);
    control->ChangeScene(SceneId::kAdvRestore);
    control->StartTransition(SceneTrans::kCut, 0);
    Frame();
    CAdvStaffrollScene* roll = nullptr;
    for (int i = 0; i < 5 && !(roll = Inner<CAdvStaffrollScene>(CAdvMainScene::kInnerStaffroll)); ++i) Frame();
    return roll;
  }
  /// Frames until the roll's state differs from `state` (drawn only when told), at most `limit`; the
  /// number of frames it took.
  int FramesWhile(CAdvStaffrollScene* roll, int state, int limit, std::initializer_list<int> pressed = {},
                  bool draw = false) {
    int n = 0;
    while (roll->GetState() == state && n < limit) {
      Frame(pressed, draw);
      ++n;
    }
    return n;
  }
};

// Left alone, the roll shows the first picture (150 frames in, a hold of 65535, 30 out), a gap of 20
// frames, the second picture (30 in, a hold of 65535, 150 out) with the music fading with it, and goes on
// to the title; its music plays from its start to the end of the last fade.
TEST_F(StaffRoll, LeftAloneItKeepsItsTimingsFadesTheMusicAndReturnsToTheTitle) {
  app->GetConfigData().SetSetting(CApp::kSettingBgm, 80);
  CAdvStaffrollScene* roll = StartRoll();
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(Counter(), kCounterStaffroll + 1);
  ASSERT_EQ(roll->GetState(), 1);
  EXPECT_TRUE(roll->GetMusic().IsPlay());
  EXPECT_EQ(roll->GetMusic().GetVolumeLevel(), 800);

  // The first picture halfway through its fade-in (the story's own fade into the roll has ended), then in
  // full.
  const POINT probe{400, 300};
  const uint32_t firstRgb = PixelOf("obj\\g_000_002.bmp", probe.x, probe.y) & 0xFFFFFF;
  const uint32_t secondRgb = PixelOf("obj\\g_000_003.bmp", probe.x, probe.y) & 0xFFFFFF;
  ASSERT_NE(firstRgb, secondRgb) << "the probe tells the two pictures apart";
  ASSERT_NE(firstRgb, 0u);
  for (int i = 1; i < 75; ++i) Frame({}, false);
  Frame();
  EXPECT_EQ(roll->GetAlpha(), 255 * 75 / 150);
  EXPECT_TRUE(Near(At(Shot(), probe.x, probe.y), Faded(firstRgb, 255 * 75 / 150)))
      << std::hex << At(Shot(), probe.x, probe.y) << " for " << firstRgb;

  const int fadeIn = 75 + FramesWhile(roll, 1, 1000);
  Frame();
  EXPECT_EQ(At(Shot(), probe.x, probe.y), firstRgb);
  std::map<int, int> frames;  // state -> frames it lasted
  frames[1] = fadeIn;
  frames[2] = 1 + FramesWhile(roll, 2, 70000);
  frames[3] = FramesWhile(roll, 3, 1000);
  // The gap between the pictures is black.
  Frame();
  EXPECT_EQ(roll->GetState(), 4);
  EXPECT_EQ(At(Shot(), probe.x, probe.y), 0u);
  frames[4] = 1 + FramesWhile(roll, 4, 1000);
  frames[5] = FramesWhile(roll, 5, 1000);
  Frame();
  EXPECT_EQ(At(Shot(), probe.x, probe.y), secondRgb);
  frames[6] = 1 + FramesWhile(roll, 6, 70000);
  // The music fades with the picture.
  for (int i = 0; i < 75; ++i) Frame({}, false);
  EXPECT_EQ(roll->GetMusic().GetVolumeLevel(), 80 * roll->GetAlpha() * 10 / 255);
  EXPECT_GT(roll->GetMusic().GetVolumeLevel(), 0);
  frames[7] = 75 + FramesWhile(roll, 7, 1000);
  const std::map<int, int> expected = {{1, 150}, {2, 65535}, {3, 30}, {4, 20}, {5, 30}, {6, 65535}, {7, 150}};
  EXPECT_EQ(frames, expected);

  // Then the music stops and the story asks for the title's jump scene, with the long fade.
  EXPECT_EQ(roll->GetState(), 8);
  Frame();
  EXPECT_EQ(roll->GetState(), 9);
  EXPECT_FALSE(roll->GetMusic().IsPlay());
  EXPECT_EQ(Counter(), kCounterStaffroll + 2);
  Frame();
  EXPECT_EQ(control->GetSceneId(), SceneId::kJumpToTitle);
  EXPECT_TRUE(control->IsBusy());
  for (int i = 0; i < 400 && control->GetSceneId() != SceneId::kTitle; ++i) Frame({}, false);
  EXPECT_EQ(control->GetSceneId(), SceneId::kTitle);
  EXPECT_TRUE(control->GetStack().empty());
  EXPECT_EQ(Story(), nullptr) << "the story is gone";
}

// The first picture can be cut short by either button once it is in full (not while it fades in); the
// second only by a player who has seen the logo to its end.
TEST_F(StaffRoll, TheFirstPictureIsCutShortByAClickTheSecondOnlyOnceTheLogoWasSeen) {
  const struct {
    const char* what;
    int key;
    bool logoSeen;
    bool secondCut;
  } cases[] = {
      {"left, first run", kLeft, false, false},
      {"right, first run", kRight, false, false},
      {"left, logo seen", kLeft, true, true},
      {"right, logo seen", kRight, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    control->ChangeScene(SceneId::kMainMenu);  // leaves the story of the case before
    control->StartTransition(SceneTrans::kCut, 0);
    Frame({}, false);
    app->GetConfigData().SetGlobalData(CApp::kGlobalLogoSeen, c.logoSeen ? 1 : 0);
    CAdvStaffrollScene* roll = StartRoll();
    ASSERT_NE(roll, nullptr);
    // A press while the picture fades in is not kept for later.
    for (int i = 0; i < 10; ++i) Frame({c.key}, false);
    EXPECT_EQ(FramesWhile(roll, 1, 1000), 140);
    ASSERT_EQ(roll->GetState(), 2);
    Frame({c.key}, false);
    EXPECT_EQ(roll->GetState(), 3) << "the hold ends on the frame of the press";
    FramesWhile(roll, 3, 1000);
    FramesWhile(roll, 4, 1000);
    FramesWhile(roll, 5, 1000);
    ASSERT_EQ(roll->GetState(), 6);
    for (int i = 0; i < 3; ++i) Frame({c.key}, false);
    EXPECT_EQ(roll->GetState(), c.secondCut ? 7 : 6);
  }
}

// ---- the choice plate ------------------------------------------------------------------------------------

constexpr int kChoiceX = 320;
constexpr int kChoiceY[4] = {262, 306, 350, 394};
const char* const kChoicePictures[4] = {"obj\\e_001_000.bmp", "obj\\e_001_001.bmp", "obj\\e_001_002.bmp",
                                        "obj\\e_001_003.bmp"};

class ChoiceScene : public StoryScenes {
 protected:
  /// The story (empty) with the choice scene over its talk screen, showing the pictures given ("" for
  /// none); the story's counter then says what comes after the choice.
  CAdvSelectionScene* ShowChoices(const std::vector<std::string>& pictures, int counterAfter) {
    StartStory(kCounterNothing);
    for (int i = 0; i < 4; ++i)
      app->GetGameData().SetLocalSystemString(CAdvMainScene::kChoicePictures + i,
                                              i < static_cast<int>(pictures.size()) ? pictures[i] : "");
    app->GetGameData().SetLocalSystemData(CAdvMainScene::kChapterCounter, counterAfter);
    app->GetGameData().SetLocalSystemData(CAdvMainScene::kLastChoice, -1);
    Story()->GetInnerControl().ChangeScene(CAdvMainScene::kInnerSelection);
    Story()->GetInnerControl().StartTransition(SceneTrans::kCut, 0);
    MoveTo(20, 20);
    Settle();
    return Inner<CAdvSelectionScene>(CAdvMainScene::kInnerSelection);
  }
};

// The plate and a button for each choice picture are drawn at their places, and a click on a button chooses
// it: the index is kept in the save record and the story goes on (here to the staff roll).
TEST_F(ChoiceScene, AClickedChoiceIsKeptAndTheStoryGoesOn) {
  CAdvSelectionScene* scene = ShowChoices({kChoicePictures[0], kChoicePictures[1], kChoicePictures[2]},
                                          kCounterStaffroll);
  ASSERT_NE(scene, nullptr);
  // Over the darkened (empty, black) talk screen: the plate at its place, the buttons on it.
  const auto plateAt = [](int x, int y) { return Over(PixelOf("obj\\e_000_000.bmp", x - 112, y - 72), 0); };
  std::vector<uint32_t> screen = Shot();
  EXPECT_TRUE(Near(At(screen, 112 + 30, 72 + 20), plateAt(112 + 30, 72 + 20))) << std::hex << At(screen, 142, 92);
  const POINT probe{kChoiceX + 100, 20};  // a point of each button, from its top
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Normal looks: the first of the picture's three rows of 40.
    const int y = kChoiceY[i] + probe.y;
    EXPECT_TRUE(Near(At(screen, probe.x, y), Over(PixelOf(kChoicePictures[i], 100, probe.y), plateAt(probe.x, y))))
        << std::hex << At(screen, probe.x, y);
  }
  EXPECT_FALSE(scene->GetSelection().GetButton(3).IsValid()) << "no picture, no button";

  // The talk screen hands the plate the cursor only with a click (without one the talk manager reports the
  // input as its own), so the click itself chooses.
  MoveTo(probe.x, kChoiceY[1] + probe.y);
  Frame();
  Frame();
  EXPECT_EQ(scene->GetSelection().GetChosen(), -1);
  Frame({kLeft});
  EXPECT_EQ(app->GetGameData().GetLocalSystemData(CAdvMainScene::kLastChoice), 1);
  Frame();
  EXPECT_EQ(InnerId(), CAdvMainScene::kInnerStaffroll);
  EXPECT_EQ(Counter(), kCounterStaffroll + 1);
}

// Without any choice picture the plate shows alone and no click ends the scene; a choice left empty takes no
// click at its place.
TEST_F(ChoiceScene, EmptyChoicesTakeNoClickAndWithoutAnyTheSceneNeverEnds) {
  for (const bool none : {true, false}) {
    SCOPED_TRACE(none ? "no choices" : "the second empty");
    const std::vector<std::string> pictures =
        none ? std::vector<std::string>{} : std::vector<std::string>{kChoicePictures[0], "", kChoicePictures[2]};
    CAdvSelectionScene* scene = ShowChoices(pictures, kCounterStaffroll);
    ASSERT_NE(scene, nullptr);
    for (int i = 0; i < 4; ++i) {
      if (!none && i != 1) continue;
      ClickAt(kChoiceX + 100, kChoiceY[i] + 20);
      Frames(2);
    }
    ClickAt(60, 200);
    Frames(2);
    EXPECT_EQ(scene->GetSelection().GetChosen(), -1);
    EXPECT_EQ(InnerId(), CAdvMainScene::kInnerSelection);
    EXPECT_EQ(app->GetGameData().GetLocalSystemData(CAdvMainScene::kLastChoice), -1);
    EXPECT_EQ(Counter(), kCounterStaffroll);
  }
}

// While the game's scene control runs a transition the choices take no click.
TEST_F(ChoiceScene, NoChoiceIsTakenWhileASceneChangeRuns) {
  CAdvSelectionScene* scene = ShowChoices({kChoicePictures[0]}, kCounterStaffroll);
  ASSERT_NE(scene, nullptr);
  MoveTo(kChoiceX + 100, kChoiceY[0] + 20);
  Frame();
  control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  Frame();
  ASSERT_TRUE(control->IsBusy());
  Frame({kLeft});
  Frames(2);
  EXPECT_EQ(scene->GetSelection().GetChosen(), -1);
  for (int i = 0; i < 60 && control->IsBusy(); ++i) Frame();
  Frame({kLeft});
  EXPECT_EQ(scene->GetSelection().GetChosen(), 0);
}

// ---- the talk screen's window buttons --------------------------------------------------------------------

// Button ids of the message window.
constexpr int kSave = 0, kLoad = 1, kQuickSave = 2, kQuickLoad = 3, kBackSelection = 4;
constexpr int kHideWin = 7, kConfig = 8, kTitle = 9, kExit = 10, kBackText = 11, kNextText = 12, kVoice = 13;
constexpr int kSkip = 5, kAuto = 6;
// The plate of the buttons rises while the cursor is over its strip at the bottom of the screen.
constexpr int kPlateStripY = 596;

class TalkButtons : public StoryScenes {
 protected:
  void SetUp() override {
    StoryScenes::SetUp();
    // The first chapter, read until its first message waits whole.
    StartStory(0);
    talk = app->GetTalkManager();
    MoveTo(400, 300);
    ASSERT_TRUE(ReadOn(1));
  }

  /// Reads on: `messages` more messages, each waiting whole, a click on the screen's middle for each (the
  /// first message of the chapter comes without one).
  bool ReadOn(int messages) {
    for (int m = 0; m < messages; ++m) {
      const std::string before = Text();
      bool clicked = before.empty();
      int i = 0;
      for (; i < 3000 && !(Waiting() && Text() != before); ++i) {
        if (Waiting() && !clicked) {
          MoveTo(400, 300);
          Frame({kLeft}, false);
          clicked = true;
        } else {
          Frame({}, false);
        }
      }
      if (i == 3000) return false;
    }
    Frame();
    return true;
  }
  std::string Text() { return talk->GetMessages().GetState().m_Message.m_Text; }
  bool Waiting() {
    auto& messages = talk->GetMessages();
    return !messages.IsWindowMoving() && messages.IsTextVisible() && !messages.IsTextAppearing() &&
           !messages.IsTextHiding();
  }
  gb::CButtonEx* Button(int id) {
    auto& messages = talk->GetMessages();
    return messages.GetWindowTask().GetButton(messages.GetButtonIndex(id));
  }
  /// The middle of a button where it stands now.
  POINT Centre(int id) {
    int l = 0, t = 0, r = 0, b = 0;
    Button(id)->GetRect(l, t, r, b);
    return {(l + r) / 2, (t + b) / 2};
  }
  /// Raises the plate (the cursor over its strip) and clicks the button.
  void ClickButton(int id) {
    MoveTo(Centre(id).x, kPlateStripY);
    Frames(20);
    const POINT p = Centre(id);
    MoveTo(p.x, p.y);
    Frames(2);
    Frame({kLeft});
  }
  CAdvTalkScene* TalkScene() { return Inner<CAdvTalkScene>(CAdvMainScene::kInnerTalk); }
  /// Which of its five looks (0 normal, 1 under the cursor, 2 pushed, 3 pushed under the cursor, 4 disabled) a
  /// plate button shows on `screen`: the cell of its picture ("obj\h_001_0NN.bmp" of the sample, one for each id)
  /// that the screen shows on nearly every pixel where the button stands, or -1.
  int LookShown(const std::vector<uint32_t>& screen, int id) {
    const std::string file = "obj\\h_001_0" + std::string(id < 10 ? "0" : "") + std::to_string(id) + ".bmp";
    g3d::CTextureMulti picture;
    EXPECT_TRUE(picture.Load(file.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) << file;
    int w = 0, h = 0, l = 0, t = 0, r = 0, b = 0;
    Button(id)->GetSize(w, h);
    Button(id)->GetRect(l, t, r, b);
    for (int look = 0; look < 5; ++look) {
      int same = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          same += Near(At(screen, l + x, t + y), picture.GetPixel(look * w + x, y) & 0xFFFFFF, 3);
      if (same >= w * h * 95 / 100) return look;
    }
    return -1;
  }
  /// The names of the files in the player's data folder, where the saves go.
  std::vector<std::string> DataFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(data.Path())) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  }

  VuskGameSDK4th::GameLibrary::CTalkManager* talk = nullptr;
};

// Exit stops skip and auto mode and asks first. No closes the question and both Title and Exit stand up
// again, the modes still off; Yes asks for the exit scene and the talk stands still until it comes.
TEST_F(TalkButtons, ExitAsksFirstNoGoesBackAndYesLeavesForTheExitScene) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    talk->SetAutoMode(true);
    Frame();
    ASSERT_TRUE(talk->IsAutoMode());
    ClickButton(kExit);
    EXPECT_FALSE(talk->IsAutoMode());
    EXPECT_FALSE(talk->IsSkipMode());
    auto& question = TalkScene()->GetTalkTask()->GetCheckWindow();
    EXPECT_NE(question.GetState(), CAdvCheckWindow::kClosed);
    EXPECT_EQ(question.GetType(), CAdvCheckWindow::kQuitGame);
    for (int i = 0; i < 30 && question.GetState() != CAdvCheckWindow::kShown; ++i) Frame();
    ASSERT_EQ(question.GetState(), CAdvCheckWindow::kShown);
    // Clicks on the story behind the question do not advance it.
    const std::string shown = Text();
    const size_t logged = talk->GetMessages().GetState().m_Log.size();
    if (!yes) {
      ClickAt(20, 20);
      Frames(5);
      EXPECT_EQ(Text(), shown);
      ClickAt(400, 384);  // No
      Frames(20);
      EXPECT_EQ(question.GetState(), CAdvCheckWindow::kClosed);
      EXPECT_FALSE(Button(kExit)->IsPush());
      EXPECT_FALSE(Button(kTitle)->IsPush());
      EXPECT_FALSE(talk->IsAutoMode());
      EXPECT_EQ(control->GetSceneId(), SceneId::kAdvRestore);
      continue;
    }
    ClickAt(400, 326);  // Yes
    Frame();
    EXPECT_EQ(control->GetSceneId(), SceneId::kJumpToExit);
    EXPECT_TRUE(control->IsBusy());
    EXPECT_FALSE(Button(kExit)->IsPush());
    for (int i = 0; i < 20; ++i) Frame({kLeft});
    EXPECT_EQ(talk->GetMessages().GetState().m_Log.size(), logged) << "the talk stands still";
  }
}

// HideWin hides the window (the button pops up by itself, and its release hides); the next click on the
// screen brings it back and does nothing more.
TEST_F(TalkButtons, HideWinHidesTheWindowUntilTheNextClick) {
  // A grid of points over the message window (its picture is partly transparent, over a rainy street that
  // moves): on how many of them `screen` shows the window drawn over what `hidden` shows there.
  g3d::CTextureMulti window;
  ASSERT_TRUE(window.Load("obj\\h_000_001.bmp", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  const POINT origin{20, 420};
  auto windowOver = [&](const std::vector<uint32_t>& screen, const std::vector<uint32_t>& hidden) {
    int n = 0;
    for (int gy = 0; gy < 5; ++gy)
      for (int gx = 0; gx < 10; ++gx) {
        const int x = 10 + gx * 74, y = 6 + gy * 30;
        n += Near(At(screen, origin.x + x, origin.y + y), Over(window.GetPixel(x, y), At(hidden, origin.x + x, origin.y + y)), 3);
      }
    return n;
  };
  Frame();
  const std::vector<uint32_t> before = Shot();
  const std::string shown = Text();
  ClickButton(kHideWin);
  Frames(20);
  const std::vector<uint32_t> hidden = Shot();
  // Most of the points: the text and the rain's streaks change some of them.
  EXPECT_GE(windowOver(before, hidden), 35) << "the window was drawn over what shows once it is hidden";
  EXPECT_LE(windowOver(hidden, hidden), 5);
  ClickAt(400, 300);
  Frames(20);
  EXPECT_GE(windowOver(Shot(), hidden), 35) << "shown again";
  EXPECT_EQ(Text(), shown) << "the click that shows the window does not advance the story";
  ClickAt(400, 300);
  for (int i = 0; i < 600 && Text() == shown; ++i) Frame({}, false);
  EXPECT_NE(Text(), shown) << "the next click does";
}

// BackText is usable once there is an older message; it opens the backlog a message back, NextText steps
// forward again, and both stop auto mode.
TEST_F(TalkButtons, BackTextAndNextTextStepThroughTheBacklog) {
  ASSERT_TRUE(ReadOn(2));
  Frames(2);
  EXPECT_FALSE(Button(kBackText)->IsDisable());
  EXPECT_TRUE(Button(kNextText)->IsDisable()) << "only while the backlog is open";
  talk->SetAutoMode(true);
  ClickButton(kBackText);
  Frame();
  EXPECT_FALSE(talk->IsAutoMode());
  auto& messages = talk->GetMessages();
  ASSERT_TRUE(messages.IsLogOpen());
  const int opened = messages.GetLogIndex();
  ClickButton(kBackText);
  Frame();
  EXPECT_EQ(messages.GetLogIndex(), opened + 1);
  EXPECT_FALSE(Button(kNextText)->IsDisable());
  ClickButton(kNextText);
  Frame();
  EXPECT_EQ(messages.GetLogIndex(), opened);
}

// Voice is usable while the message shown has a voice: it plays the voice again, and stops auto mode.
TEST_F(TalkButtons, VoicePlaysTheMessagesVoiceAgain) {
  EXPECT_FALSE(talk->CanReplayVoice()) << "the opening's narration has no voice";
  Frame();
  EXPECT_TRUE(Button(kVoice)->IsDisable());
  for (int i = 0; i < 10 && !talk->CanReplayVoice(); ++i) ASSERT_TRUE(ReadOn(1));
  ASSERT_TRUE(talk->CanReplayVoice()) << "the first words spoken";
  Frames(2);
  talk->StopVoice();
  Frame();
  ASSERT_FALSE(talk->GetMessages().IsVoicePlaying());
  talk->SetAutoMode(true);
  ClickButton(kVoice);
  EXPECT_TRUE(talk->GetMessages().IsVoicePlaying());
  EXPECT_FALSE(talk->IsAutoMode());
}

// The buttons the talk screen has nothing for (save, load, quick save, quick load, going back to a choice)
// are drawn disabled on the risen plate, on every raster path, while the others stand ready; the cursor on
// them plays no sound and shows no label, and a click on them plays nothing, saves nothing and leaves the
// story as it was.
TEST_F(TalkButtons, TheButtonsWithNothingToDoAreGreyedAndTakeNeitherTheCursorNorAClick) {
  const std::vector<int> idle = {kSave, kLoad, kQuickSave, kQuickLoad, kBackSelection};
  constexpr int kNormal = 0, kDisabled = 4;
  // The click, cancel and cursor sounds, which the game's loop opens.
  for (const auto& [index, file] : {std::pair{CApp::kSoundClick, "sys\\001.ogg"},
                                    std::pair{CApp::kSoundCancel, "sys\\002.ogg"},
                                    std::pair{CApp::kSoundHover, "sys\\004.ogg"}})
    ASSERT_TRUE(app->GetSystemSound(index).Open(file)) << file;
  // The plate risen, the cursor on its strip below the buttons.
  MoveTo(Centre(kConfig).x, kPlateStripY);
  Frames(20);
  const platform::RasterPathsPutBack putBack;
  for (const auto& [path, name] : platform::kEveryRasterPath) {
    SCOPED_TRACE(name);
    platform::UseRasterPathsForTesting(path);
    Frame();
    const std::vector<uint32_t> screen = Shot();
    for (int id : idle) EXPECT_EQ(LookShown(screen, id), kDisabled) << id;
    for (int id : {kSkip, kAuto, kHideWin, kConfig, kTitle, kExit}) EXPECT_EQ(LookShown(screen, id), kNormal) << id;
  }
  platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);

  // The story's music and rain stopped: what the mix holds from here on, the buttons played.
  talk->StopAllSound();
  talk->StopVoice();
  talk->StopMultiVoice();
  // What was mixed before the stop may still come out for a moment.
  int left = 1;
  for (int i = 0; i < 20 && left != 0; ++i) left = Loudness(100);
  ASSERT_EQ(left, 0);
  const std::string shown = Text();
  const size_t logged = talk->GetMessages().GetState().m_Log.size();
  const std::vector<std::string> files = DataFiles();
  auto& window = talk->GetMessages().GetWindowTask();
  StartListening();
  for (int id : idle) {
    SCOPED_TRACE(id);
    const POINT p = Centre(id);
    MoveTo(p.x, p.y);
    Frames(3);
    gb::CMotionTextureBase* label = window.GetHover(talk->GetMessages().GetButtonIndex(id));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->IsVisible()) << "no label";
    Frame({kLeft});
    Frames(3);
    EXPECT_TRUE(Button(id)->IsDisable());
    EXPECT_EQ(LookShown(Shot(), id), kDisabled);
  }
  EXPECT_EQ(LoudestSince(200), 0) << "no sound";
  EXPECT_EQ(Text(), shown);
  EXPECT_EQ(talk->GetMessages().GetState().m_Log.size(), logged);
  EXPECT_EQ(DataFiles(), files);
  EXPECT_FALSE(control->IsBusy());
  EXPECT_FALSE(Story()->GetInnerControl().IsBusy());
  EXPECT_EQ(InnerId(), CAdvMainScene::kInnerTalk);

  // A button that answers, under the same cursor and the same ears: its label and its sound.
  StartListening();
  const POINT config = Centre(kConfig);
  MoveTo(config.x, config.y);
  Frames(3);
  EXPECT_TRUE(window.GetHover(talk->GetMessages().GetButtonIndex(kConfig))->IsVisible());
  EXPECT_GT(LoudestSince(200), 1000);

  // Config calls the settings screen; back from it, the plate shows the same and the idle buttons still take
  // nothing.
  Frame({kLeft});
  for (int i = 0; i < 300 && control->GetSceneId() != SceneId::kConfig; ++i) Frame();
  Settle();
  ASSERT_EQ(control->GetSceneId(), SceneId::kConfig);
  Frame({kRight});
  Settle();
  ASSERT_EQ(control->GetSceneId(), SceneId::kAdvRestore);
  ASSERT_EQ(InnerId(), CAdvMainScene::kInnerTalk);
  MoveTo(Centre(kConfig).x, kPlateStripY);
  Frames(20);
  const std::vector<uint32_t> again = Shot();
  for (int id : idle) EXPECT_EQ(LookShown(again, id), kDisabled) << id;
  for (int id : {kSkip, kAuto, kHideWin, kConfig, kTitle, kExit}) EXPECT_EQ(LookShown(again, id), kNormal) << id;
  talk->StopAllSound();
  talk->StopVoice();
  left = 1;
  for (int i = 0; i < 20 && left != 0; ++i) left = Loudness(100);
  ASSERT_EQ(left, 0);
  StartListening();
  for (int id : idle) ClickAt(Centre(id).x, Centre(id).y);
  EXPECT_EQ(LoudestSince(200), 0) << "no sound after the way back";
  EXPECT_EQ(Text(), shown);
  EXPECT_EQ(DataFiles(), files);
}

}  // namespace

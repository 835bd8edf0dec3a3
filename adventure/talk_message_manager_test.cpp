/*
 * Drives the message window from its button-file parser up to the pixels of a drawn frame, on a
 * software device with recorded sounds. The fixture builds managers from in-memory keys and a
 * temporary button file. Most cases then put requests to a manager, run Update a counted number of
 * times and compare states, recorded sound calls or screen pixels. Nothing asked for takes place
 * before an Update, so the number of Updates between a request and its check is part of what is
 * tested. Config, sounds and the skip flag belong to the fixture and are shared by the managers a
 * test makes, so a changed setting lasts into the next block of the same test.
 */
#include "adventure/talk_message_manager.h"
#include "adventure/talk_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "adventure/testing/fake_sound.h"
#include "adventure/testing/recording_target.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/texture_text_pool.h"
#include "graphics/transition/testing/transition_fixture.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using VuskGameSDK4th::Base::AppFrame::CInitializerScript;
using VuskGameSDK4th::Base::File::CScriptReader;

namespace {

// The reader is opened on the caller's text and is gone on return; the sections hold their own
// strings, so they outlive both.
std::vector<MsgButtonSection> Parse(const std::string& text) {
  CScriptReader reader;
  reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()));
  return ParseMessageButtons(reader);
}

// The name comes last, after the voice, so a text without a voice needs only one argument. Voice
// type and pan keep the defaults of MSG_INFO.
MSG_INFO Message(const std::string& text, const std::string& voice = "", const std::string& name = "Aya") {
  MSG_INFO m;
  m.m_Name = name;
  m.m_Text = text;
  m.m_Voice = voice;
  m.m_Volume = 100;
  return m;
}

TEST(MessageButtonFile, SectionsAreReadAsTheWindowReadsThem) {
  // The first section has each of its lines. The two lines after the hover position (7 7 and 8 8)
  // are stepped over, so the hover kind is 3. From there to the end mark everything is skipped,
  // which swallows "#inner Load".
  const std::vector<MsgButtonSection> s = Parse(
      "// a comment, then a line outside any section\n"
      "stray line\n"
      "#under Save\n"
      "obj\\b0.bmp\n1\n8 568\n5 1\n0 0\n1 0\n2 0\n3 0\n4 0\n"
      "obj\\h0.bmp\n4 524\n7 7\n8 8\n3\n"
      "anything up to the end mark is skipped\n#inner Load\n##\n"
      // "##" on the hover picture's line ends the section with no hover picture.
      "#inner Voice\nobj\\b1.bmp\n2\n10 20\n5 1\n0 0\n1 0\n2 0\n3 0\n4 0\n##\n"
      // "##" on the hover position's line: the picture stays, position and kind keep their defaults.
      "#under save\nobj\\b2.bmp\n0\n1 2\n1 1\n0 0\n0 0\n0 0\n0 0\n0 0\nobj\\h2.bmp\n##\n"
      // The file ends inside the body: the section ends with what was read.
      "#under Exit\nobj\\b3.bmp\n7\n30 40\n");
  // Five headers stand in the text but Load lies inside the body of Save, so Save, Voice, save and
  // Exit remain.
  ASSERT_EQ(s.size(), 4u);

  EXPECT_FALSE(s[0].inner);
  EXPECT_EQ(s[0].id, 0);
  EXPECT_EQ(s[0].file, "obj\\b0.bmp");
  EXPECT_EQ(s[0].behaviour, 1);
  EXPECT_EQ(s[0].x, 8);
  EXPECT_EQ(s[0].y, 568);
  EXPECT_EQ(s[0].columns, 5);
  EXPECT_EQ(s[0].rows, 1);
  // The fourth of the five cell lines, "3 0", is cell 3, and its first number is the column.
  EXPECT_EQ(s[0].cells[3][0], 3);
  EXPECT_EQ(s[0].hoverFile, "obj\\h0.bmp");
  EXPECT_EQ(s[0].hoverX, 4);
  EXPECT_EQ(s[0].hoverY, 524);
  EXPECT_EQ(s[0].hoverKind, 3);

  EXPECT_TRUE(s[1].inner);
  EXPECT_EQ(s[1].id, 13);
  EXPECT_EQ(s[1].behaviour, 2);
  EXPECT_TRUE(s[1].hoverFile.empty());

  // An unknown name does not drop the section; it only leaves it without an id.
  EXPECT_EQ(s[2].id, -1) << "names are case-sensitive";
  EXPECT_EQ(s[2].hoverFile, "obj\\h2.bmp");
  EXPECT_EQ(s[2].hoverX, 0);
  EXPECT_EQ(s[2].hoverKind, 0);

  EXPECT_EQ(s[3].id, 10);
  // The parser hands on a behaviour outside 0 to 2 as it was read; choosing the button's defaults
  // for it is left to whoever makes the button.
  EXPECT_EQ(s[3].behaviour, 7);
  EXPECT_EQ(s[3].y, 40);
  // The text stops after the position line, so the grid keeps its initial 0.
  EXPECT_EQ(s[3].columns, 0);
}

TEST(MessageButtonFile, IdsFollowTheFixedTable) {
  // The position in this list is the id, and callers use the bare numbers (5 for Skip, 13 for
  // Voice), so a new name must not shift the old ones.
  const char* names[] = {"Save", "Load",    "QuickSave", "QuickLoad", "BackSelection", "Skip",     "Auto",
                         "HideWin", "Config", "Title", "Exit", "BackText",      "NextText", "Voice"};
  for (int id = 0; id < 14; ++id) EXPECT_EQ(MessageButtonId(names[id]), id) << names[id];
  EXPECT_EQ(MessageButtonId(""), -1);
  // A trailing blank is part of the name and is not trimmed.
  EXPECT_EQ(MessageButtonId("Save "), -1);
}

// Managers made here keep a pointer to config and to the text pool, and a skip query that captures
// the fixture, so they must not outlive it. Tests hold them as locals, which end before TearDown.
class MessageManagerTest : public transitiontest::TransitionTest {
 protected:
  // Voices are audible unless a test says otherwise: 10 scales a message's voice volume, and 100
  // upwards hold the volumes of the voice types.
  MessageManagerTest() : config(adventuretest::ScreenOf800x600()) {
    config.Reset();
    config.SetSetting(6, 100);
    config.SetSetting(10, 100);
    config.SetSetting(100, 100);
  }
  // The device must exist before anything is drawn or loaded as a texture; a failed assertion
  // leaves SetUp before the pool is made.
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    textPool = std::make_unique<g3d::CTextureTextPool>();
  }
  // The pool holds textures, so it is released before the base class tears its part down.
  void TearDown() override {
    textPool.reset();
    TransitionTest::TearDown();
  }
  // Pixels are gathered row by row, x running fastest. The return value is the path in the form
  // the engine's loaders take; a second picture of the same name replaces the file.
  std::string Picture(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture.pixels.push_back(colour(x, y));
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    return dir.Engine(name + ".bmp");
  }
  /// A manager on these keys and this button file text ("" for no file).
  std::unique_ptr<CTalkMessageManager> Make(const CInitializerScript& init, const std::string& buttons = "",
                                            bool playView = false) {
    // No test writes none.ini, so this path stands for a button file that cannot be opened.
    std::string file = dir.Engine("none.ini");
    if (!buttons.empty()) {
      // The same file name serves each call; that is harmless to earlier managers, since the
      // button file is read once, in the constructor.
      dir.Write("buttons.ini", buttons);
      file = dir.Engine("buttons.ini");
    }
    auto manager = std::make_unique<CTalkMessageManager>(&config, playView, init, file, sounds.Factory());
    manager->SetTextPool(textPool.get());
    // The query reads the flag at the time of the call, so a test can switch skipping on and off
    // after the manager is made.
    manager->SetSkipQuery([this] { return skipping; });
    return manager;
  }
  // Take empties the record, so each call reports only the plays since the last one and also
  // discards the other sound calls. The blanks around Play keep out longer call names.
  std::vector<std::string> Plays() {
    std::vector<std::string> plays;
    for (const std::string& call : sounds.Take())
      if (call.find(" Play ") != std::string::npos) plays.push_back(call);
    return plays;
  }

  g3d::CD3DDevice* device = nullptr;
  std::unique_ptr<g3d::CTextureTextPool> textPool;
  enginetest::TempFolder dir;
  CConfigData config;
  adventuretest::FakeSounds sounds;
  bool skipping = false;
};

TEST_F(MessageManagerTest, ButtonsAreAddressedByTheirNames) {
  // Fifty pixels in five columns give cells of 10 by 10, one for each of the five cell lines
  // below.
  const std::string picture = Picture("b", 50, 10, [](int x, int) { return x < 10 ? 0x802020u : 0x208020u; });
  auto section = [&](const char* kind, const std::string& name, int x) {
    // The end mark follows straight after the cells, so these buttons have no hover picture.
    return std::string(kind) + " " + name + "\n" + picture + "\n1\n" + std::to_string(x) +
           " 0\n5 1\n0 0\n1 0\n2 0\n3 0\n4 0\n##\n";
  };
  // Plate buttons take the indices 0 to 19 and window buttons start at 20, whatever their order in
  // the file: Skip 0, Gallery 1, Voice 20, the second Skip 2.
  std::string file = section("#under", "Skip", 0) + section("#under", "Gallery", 10) + section("#inner", "Voice", 20) +
                     section("#under", "Skip", 30);
  // 22 further plate sections: only 20 plate buttons in all are made.
  for (int n = 0; n < 22; ++n) file += section("#under", n == 21 ? "Auto" : "Unknown", 100 + n);
  // The first 17 Unknown sections fill the plate indices 3 to 19. Auto is the 25th plate section,
  // past the limit, so its id must stay without a button.
  auto m = Make(CInitializerScript(), file);
  EXPECT_EQ(m->GetButtonIndex(5), 2) << "the later section with the same name (the third plate button)";
  EXPECT_EQ(m->GetButtonIndex(13), 20);
  EXPECT_EQ(m->GetButtonIndex(6), -1) << "the 24th plate section was ignored";
  EXPECT_TRUE(m->GetWindowTask().GetButton(1)->IsValid()) << "an unknown name still makes a button";
  EXPECT_TRUE(m->GetWindowTask().GetButton(19)->IsValid());
  EXPECT_TRUE(m->GetWindowTask().GetButton(20)->IsAutoPushUp()) << "behaviour 1 pops up";

  m->PushButtonDown(5);
  EXPECT_TRUE(m->IsButtonPushed(5));
  EXPECT_TRUE(m->GetWindowTask().IsPushed(2));
  // The first Skip button still exists at index 0 but its id now leads to index 2, so changes by
  // id no longer reach it.
  EXPECT_FALSE(m->GetWindowTask().IsPushed(0));
  m->DisableButton(5);
  EXPECT_TRUE(m->IsButtonDisabled(5));
  m->ResetButton(5);
  EXPECT_FALSE(m->IsButtonDisabled(5));
  EXPECT_FALSE(m->IsButtonPushed(5));

  // Ids no button bears, and ids outside the table: every test false, every change nothing.
  for (int id : {6, 0, -1, 99, 100, 1 << 30}) {
    // 6 and 0 are real ids without a button here, 99 is the last slot of the 100-entry table, and
    // -1, 100 and 1 << 30 lie outside it, where an unchecked lookup would read beyond the array.
    m->PushButtonDown(id);
    m->DisableButton(id);
    EXPECT_FALSE(m->IsButtonPushed(id)) << id;
    EXPECT_FALSE(m->IsButtonDisabled(id)) << id;
    EXPECT_FALSE(m->IsButtonEnter(id)) << id;
  }

  // Without a button file the window has no buttons at all.
  auto bare = Make(CInitializerScript());
  for (int i = 0; i < CTalkMsgWinTask::kButtons; ++i) EXPECT_FALSE(bare->GetWindowTask().GetButton(i)->IsValid());
}

TEST_F(MessageManagerTest, ThePlayViewManagerTakesItsOwnPlateAndButtonFile) {
  const std::string plate = Picture("plate", 100, 20, [](int, int) { return 0x3050A0u; });
  const std::string replay = Picture("replay", 300, 30, [](int, int) { return 0x3050A0u; });
  CInitializerScript init;
  init.Add("MsgWinButtonPlateFilename", plate);
  init.Add("MsgWinButtonPlatePosX", "5");
  init.Add("MsgWinButtonPlatePosY", "500");
  init.Add("MsgWinButtonPlatePlayViewFilename", replay);
  init.Add("MsgWinButtonPlatePlayViewPosX", "50");
  init.Add("MsgWinButtonPlatePlayViewPosY", "550");
  init.Add("MsgWinButtonShowType", "0");
  for (bool playView : {false, true}) {
    auto m = Make(init, "", playView);
    EXPECT_EQ(m->IsPlayView(), playView);
    // Showing is only a request; the Update after it puts the window up, and only then can the
    // cursor test mean anything.
    m->ShowWindowNow();
    m->Update();
    // The plate shows when the cursor enters its hover area: from its corner to its right edge and line 600.
    const int inside = playView ? 340 : 100;
    // The normal plate spans x 5 to 105 and the play-view plate 50 to 350. So 4 and 40 miss by x
    // alone, while 100 and 340 hit; 340 would miss the normal plate, which shows that the second
    // set of keys was used.
    EXPECT_FALSE(m->InputToWindow(playView ? 40 : 4, 590, false));
    EXPECT_TRUE(m->InputToWindow(inside, playView ? 560 : 510, false)) << playView;
  }
  // The default file names of the two kinds.
  EXPECT_STREQ(CTalkMessageManager::kButtonFile, "cfg\\msg_button.ini");
  EXPECT_STREQ(CTalkMessageManager::kPlayViewButtonFile, "cfg\\msg_button_playview.ini");
}

// In the talk manager's input chain the window comes before the message: a click on a window button is the
// button's, a click elsewhere advances the text.
TEST_F(MessageManagerTest, AClickOnAWindowButtonDoesNotAdvanceTheMessage) {
  const std::string picture = Picture("skip", 200, 20, [](int, int) { return 0x802020u; });
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  // The picture is cut into five cells of 40 by 20, so the button at 300, 320 covers the click at
  // 310, 325 but not the one at 600, 100.
  parts.messages = Make(CInitializerScript(), "#inner Skip\n" + picture + "\n2\n300 320\n5 1\n0 0\n1 0\n2 0\n3 0\n4 0\n##\n");
  // The parts are moved in, so from here the message manager is reached through GetMessages.
  CTalkManager talk(&config, nullptr, nullptr, nullptr, false, std::move(parts));
  talk.ShowMsgWindow();
  talk.SetMessage(Message("Click me."));
  talk.ShowMsgWindowWithText();
  // The text counts as appearing from the request on, so the loop waits until it is both visible
  // and finished. The bound of 40 makes a text that never arrives fail the assertion below instead
  // of hanging.
  for (int n = 0; n < 40 && (talk.GetMessages().IsTextAppearing() || !talk.GetMessages().IsTextVisible()); ++n)
    talk.Update();
  ASSERT_TRUE(talk.GetMessages().IsTextVisible());

  EXPECT_TRUE(talk.HandleInput(310, 325, true, false));
  EXPECT_TRUE(talk.IsMsgButtonOn(5));
  // The click was handled, yet the text stays: the button used it up before the message could.
  EXPECT_FALSE(talk.GetMessages().IsTextHiding());
  talk.Update();
  EXPECT_TRUE(talk.HandleInput(310, 325, true, false));
  EXPECT_TRUE(talk.IsMsgButtonOff(5)) << "a toggle";
  EXPECT_FALSE(talk.GetMessages().IsTextHiding());

  talk.Update();
  // Away from the button the same kind of click is also handled, but now by the message, which
  // starts to hide.
  EXPECT_TRUE(talk.HandleInput(600, 100, true, false));
  EXPECT_TRUE(talk.GetMessages().IsTextHiding());
}

TEST_F(MessageManagerTest, TheTextWaitsForTheWindowAndTheVoiceStartsOnceWithIt) {
  CInitializerScript init;
  init.Add("MsgWinShowType", "1");
  auto m = Make(init);
  m->AddMessage(Message("Hello.", "voice\\aya001.ogg"));
  m->ShowWindow();
  m->ShowWindowAndText();
  // Both tests answer from the pending requests, as no Update has run yet. Callers can therefore
  // wait on them straight after asking.
  EXPECT_TRUE(m->IsWindowAppearing());
  EXPECT_TRUE(m->IsTextAppearing()) << "asked for";
  // -1 means not seen yet, so each variable keeps the first frame in which its condition held.
  int windowShownAt = -1, textAt = -1;
  std::vector<int> playedAt;
  for (int frame = 1; frame <= 40; ++frame) {
    m->Update();
    if (windowShownAt < 0 && !m->IsWindowMoving()) windowShownAt = frame;
    if (textAt < 0 && m->GetTextTask().IsActive()) textAt = frame;
    // The record is emptied each frame, so a voice started again later would add a second entry.
    if (!Plays().empty()) playedAt.push_back(frame);
  }
  EXPECT_EQ(windowShownAt, 15) << "fifteen frames of fading";
  // Update runs the requests before the tasks. In frame 15 the text request still finds the window
  // moving, and the window comes to rest only afterwards, so the text starts in frame 16.
  EXPECT_EQ(textAt, windowShownAt + 1) << "the text starts on the standing window";
  EXPECT_EQ(playedAt, std::vector<int>{textAt}) << "the voice starts with the text, once";
  EXPECT_TRUE(m->GetState().m_bTextShown);
  EXPECT_TRUE(m->GetWaitMark().IsVisible()) << "the whole text waits for its click";

  // On request it plays again.
  m->ReplayVoice();
  // The replay starts within the call, without an Update. The loop has drained the record, so this
  // one play is the new one.
  EXPECT_EQ(Plays().size(), 1u);
}

TEST_F(MessageManagerTest, HidingBothTakesTheTextFirstAndTheWindowAFrameLater) {
  CInitializerScript init;
  init.Add("MsgWinShowType", "1");
  auto m = Make(init);
  m->SetMessage(Message("Bye."));
  m->ShowWindowNow();
  m->ShowWindowAndTextNow();
  m->Update();
  m->Update();
  ASSERT_TRUE(m->GetTextTask().IsActive());
  ASSERT_FALSE(m->IsWindowMoving());

  m->HideText();
  m->HideWindow();
  m->Update();
  EXPECT_FALSE(m->GetTextTask().IsActive()) << "the text's disappearing ends within the frame";
  EXPECT_FALSE(m->GetWaitMark().IsVisible());
  EXPECT_FALSE(m->GetState().m_bTextShown);
  // State 2 is the standing window. Its hide request stays pending because the text was still
  // there when the requests were run.
  EXPECT_EQ(m->GetWindowTask().GetWindowState(), 2) << "the window still waits";
  EXPECT_TRUE(m->IsWindowHiding()) << "asked for";
  m->Update();
  // With the text gone the request is carried out, and the state to be saved no longer counts the
  // window as shown.
  EXPECT_EQ(m->GetWindowTask().GetWindowState(), 3);
  EXPECT_FALSE(m->GetState().m_bWindowShown);

  // Hidden at once: both go in one frame.
  auto now = Make(init);
  now->SetMessage(Message("Bye."));
  now->ShowWindowNow();
  now->ShowWindowAndTextNow();
  now->Update();
  // Only the window is asked to hide, yet the text must go with it; there is no waiting for the
  // text as in the hide with effect.
  now->HideWindowNow();
  now->Update();
  EXPECT_FALSE(now->IsWindowVisible());
  EXPECT_FALSE(now->IsTextVisible());
}

TEST_F(MessageManagerTest, TheVoicePlaysAtItsLevelUnlessMutedOrSkipping) {
  // These give the level checked below: 90 x 80 / 100 = 72 for the message, then 50 x 72 / 100 =
  // 36 for voice type 1 (setting 101), times 10 = 360.
  config.SetSetting(10, 80);
  config.SetSetting(101, 50);
  MSG_INFO voiced = Message("Hm.", "voice\\ken001.ogg");
  voiced.m_VoiceType = 1;
  voiced.m_Volume = 90;
  voiced.m_Pan = -30;
  auto show = [&](CTalkMessageManager& m, const MSG_INFO& message) {
    m.AddMessage(message);
    m.ShowWindowNow();
    m.ShowWindowAndTextNow();
    m.Update();
    m.Update();
  };
  {
    auto m = Make(CInitializerScript());
    // Drops what making the manager recorded, so that only the calls of this message are examined.
    sounds.Take();
    show(*m, voiced);
    // The type volume x (90 x 80 / 100) / 100 x 10, and the pan x 10.
    const std::vector<std::string> calls = sounds.Take();
    // Compares the end of each recorded call, since the line starts with a part that the test does
    // not fix.
    const auto has = [&](const std::string& tail) {
      return std::any_of(calls.begin(), calls.end(),
                         [&](const std::string& c) { return c.size() >= tail.size() && c.substr(c.size() - tail.size()) == tail; });
    };
    EXPECT_TRUE(has("Open voice\\ken001.ogg"));
    EXPECT_TRUE(has("SetVolumeLevel 360"));
    EXPECT_TRUE(has("SetPanLevel -300"));
    EXPECT_TRUE(has("Play 0 0"));
  }
  {
    // The file's voice type has volume 0: nothing plays and nothing is pending for auto mode.
    config.SetSetting(100, 0);
    auto m = Make(CInitializerScript());
    sounds.Take();
    show(*m, voiced);
    EXPECT_TRUE(Plays().empty());
    // Only the file name goes into this test, not the message's voice type. For this file setting
    // 100 decides, although m_VoiceType is 1 and setting 101 is still 50.
    EXPECT_FALSE(m->HasPlayableVoice(voiced));
    EXPECT_FALSE(m->IsVoicePending());
    // The next block shares this config; left at 0, it would be silent for the wrong reason.
    config.SetSetting(100, 100);
  }
  {
    // While skipping no voice starts, and it does not start later for this message either.
    auto m = Make(CInitializerScript());
    m->AddMessage(voiced);
    // Shows that the voice would play, so the silence below comes from skipping alone.
    EXPECT_TRUE(m->IsVoicePending());
    skipping = true;
    m->ShowWindowNow();
    m->ShowWindowAndTextNow();
    m->Update();
    m->Update();
    skipping = false;
    // With skipping off again the same message is hidden and shown once more; a voice that had
    // merely been put off would start here.
    m->HideTextNow();
    m->Update();
    m->ShowWindowAndTextNow();
    m->Update();
    EXPECT_TRUE(Plays().empty());
    EXPECT_FALSE(m->IsVoicePending());
  }
}

TEST_F(MessageManagerTest, TheBacklogKeepsSixtyAndStepsThroughThem) {
  auto m = Make(CInitializerScript());
  // An empty log: both directions find no entry and leave it closed.
  m->LogOlder();
  EXPECT_FALSE(m->IsLogOpen());
  m->LogNewer();
  EXPECT_FALSE(m->IsLogOpen());
  EXPECT_FALSE(m->HasOlderLog());

  // One more than the capacity, so exactly "text 1" falls out. The newest entry is at index 0.
  for (int n = 1; n <= 61; ++n) m->AddMessage(Message("text " + std::to_string(n)));
  const TalkMessageManagerData state = m->GetState();
  ASSERT_EQ(state.m_Log.size(), 60u);
  EXPECT_EQ(state.m_Log.front().m_Text, "text 61");
  EXPECT_EQ(state.m_Log.back().m_Text, "text 2") << "the oldest was dropped";
  // The saved state and the log task each hold the backlog, and both have to be trimmed alike.
  EXPECT_EQ(m->GetLogTask().GetCount(), 60);

  // Older from closed opens the newest; past the oldest it stays; newer past the newest closes.
  m->LogOlder();
  EXPECT_EQ(m->GetLogIndex(), 0);
  EXPECT_TRUE(m->IsLogOpen());
  // Ten steps more than there are entries: the index stops at 59 instead of running past the end
  // or closing the log.
  for (int n = 0; n < 70; ++n) m->LogOlder();
  EXPECT_EQ(m->GetLogIndex(), 59);
  EXPECT_FALSE(m->HasOlderLog());
  EXPECT_EQ(m->GetLogEntry(m->GetLogIndex())->m_Text, "text 2");
  m->OpenLogAt(1);
  m->LogNewer();
  EXPECT_EQ(m->GetLogIndex(), 0);
  m->LogNewer();
  EXPECT_FALSE(m->IsLogOpen());

  // A capacity from a damaged save falls back to 60: below 1 it would empty the log for ever, beyond 1000
  // it would let the log grow for the rest of the game.
  struct Saved {
    // The limits 1 and 1000 are kept as they are; their neighbours 0 and 1001 already fall back.
    int capacity, kept;
  } const saved[] = {{-5, 60}, {0, 60}, {1, 1}, {1000, 1000}, {1001, 60}, {INT_MAX, 60}};
  for (const Saved& s : saved) {
    TalkMessageManagerData damaged = state;
    damaged.m_LogMax = s.capacity;
    // The same manager is restored each time, so the log and capacity of the case before must be
    // replaced; after the case of 1000 it holds 130 entries.
    m->Restore(damaged);
    EXPECT_EQ(m->GetState().m_LogMax, s.kept) << s.capacity;
    for (int n = 1; n <= 70; ++n) m->AddMessage(Message("after " + std::to_string(n)));
    EXPECT_EQ(m->GetState().m_Log.front().m_Text, "after 70");
    // Sixty restored entries and 70 new ones make 130, so the capacity of 1000 keeps them all
    // while the others cut the log to 60 or 1.
    EXPECT_EQ(m->GetLogTask().GetCount(), std::min(s.kept, 60 + 70)) << s.capacity;
  }
}

TEST_F(MessageManagerTest, ARestoreShowsTheMessageAtOnceWithoutItsVoiceAndKeepsTheLogOrder) {
  auto first = Make(CInitializerScript());
  // AddMessage shows and logs, AddLog only logs and SetMessage only shows. The backlog is
  // therefore "log only", "two", "one", while the message on screen is "three", which is not in
  // it.
  first->AddMessage(Message("one", "voice\\a1.ogg"));
  first->AddMessage(Message("two", "voice\\a2.ogg"));
  first->AddLog(Message("log only"));
  first->SetMessage(Message("three", "voice\\a3.ogg"));
  first->SetCharInterval(3);
  first->SetAppearMotion(1, 10);
  first->ShowWindowNow();
  first->ShowWindowAndTextNow();
  first->Update();
  first->Update();
  const TalkMessageManagerData saved = first->GetState();
  ASSERT_TRUE(saved.m_bWindowShown);
  ASSERT_TRUE(saved.m_bTextShown);

  auto second = Make(CInitializerScript());
  sounds.Take();
  second->Restore(saved);
  // More frames than the window and the text need, so that a voice starting late would be caught
  // too.
  for (int n = 0; n < 5; ++n) second->Update();
  EXPECT_TRUE(Plays().empty()) << "no voice replayed";
  EXPECT_TRUE(second->GetTextTask().IsActive());
  EXPECT_FALSE(second->IsTextAppearing()) << "shown whole at once";
  EXPECT_EQ(second->GetWindowTask().GetWindowState(), 2);
  const TalkMessageManagerData restored = second->GetState();
  ASSERT_EQ(restored.m_Log.size(), 3u);
  // Entries are saved newest first. Adding them again in that order would turn the backlog round,
  // which this and the next line would show.
  EXPECT_EQ(restored.m_Log[0].m_Text, "log only");
  EXPECT_EQ(restored.m_Log[2].m_Text, "one");
  EXPECT_EQ(restored.m_Message.m_Text, "three");
  EXPECT_EQ(restored.m_CharInterval, 3);
  EXPECT_EQ(restored.m_AppearMotion, 1);
  EXPECT_EQ(restored.m_AppearFrames, 10);
  EXPECT_EQ(second->GetLogTask().GetEntry(2)->m_Voice, "voice\\a1.ogg");

  // A reset empties it all and clears the requests.
  second->Reset();
  // A request left over from before the reset would be carried out here and bring the window back.
  second->Update();
  EXPECT_FALSE(second->IsWindowVisible());
  EXPECT_FALSE(second->IsTextVisible());
  EXPECT_TRUE(second->GetState().m_Log.empty());
  EXPECT_EQ(second->GetLogTask().GetCount(), 0);
}

TEST_F(MessageManagerTest, TheWaitMarkStepsByItsSpeedAndStartsAtItsFirstCell) {
  const std::string mark = Picture("mark", 40, 10, [](int x, int) { return 0x101010u * static_cast<uint32_t>(x / 10 + 1); });
  struct Case {
    int cells;
    float speed;
    std::vector<int> afterEachUpdate;
  };
  // The position grows by the speed on each Update and the cell is its whole part, back to 0 after
  // the last cell. At 0.5 with four cells: 0.5 gives 0, 1.0 gives 1, 1.5 gives 1, and the eighth
  // step reaches 4 and so 0.
  const std::vector<Case> cases = {
      // Each cell for two frames, all four again every eight.
      {4, 0.5f, {0, 1, 1, 2, 2, 3, 3, 0, 0, 1}},
      {4, 1.0f, {1, 2, 3, 0, 1}},
      // A missing pattern count reads 0: one cell.
      {0, 0.5f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    CTalkMsgWaitMarkTask task;
    ASSERT_TRUE(task.Load(mark, c.cells, c.speed));
    task.Show();
    EXPECT_EQ(task.GetCell(), 0);
    std::vector<int> seen;
    for (size_t n = 0; n < c.afterEachUpdate.size(); ++n) {
      task.Update();
      seen.push_back(task.GetCell());
    }
    EXPECT_EQ(seen, c.afterEachUpdate) << c.cells << " cells at " << c.speed;
    task.Hide();
    // The first two cases end on cell 1, so the 0 that follows comes from the restart and not from
    // chance.
    task.Show();
    EXPECT_EQ(task.GetCell(), 0) << "shown again from the first cell";
  }
  CTalkMsgWaitMarkTask missing;
  EXPECT_FALSE(missing.Load(dir.Engine("missing.bmp"), 4, 0.5f));
}

// The window as the start-up keys place it on the software device: the speaker name, two lines of text and
// the wait mark, each where its keys put it, over the window picture.
TEST_F(MessageManagerTest, AMessageWithANameShowsWhereTheKeysPlaceIt) {
  constexpr uint32_t kWindow = 0x102040, kMark = 0xE02020;
  CInitializerScript init;
  init.Add("MsgWinFilename", Picture("window", 760, 140, [](int, int) { return kWindow; }));
  init.Add("MsgWinPosX", "20");
  init.Add("MsgWinPosY", "420");
  // Four cells of 24 by 24: at 740, 520 the mark covers x 740 to 763 and y 520 to 543. The window
  // picture covers x 20 to 779 and y 420 to 559.
  init.Add("MsgWaitMarkFilename", Picture("mark", 96, 24, [](int, int) { return kMark; }));
  init.Add("MsgWaitMarkPattern", "4");
  init.Add("MsgWaitMarkSpeed", "0.25");
  init.Add("MsgWaitMarkPosX", "740");
  init.Add("MsgWaitMarkPosY", "520");
  init.Add("MsgNamePosX", "48");
  init.Add("MsgNamePosY", "430");
  init.Add("MsgStringPosX", "48");
  init.Add("MsgStringPosY", "466");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"MsgFontQuality", "2"}, {"MsgFontType", "2"}, {"MsgFontSize", "24"}, {"MsgColorR", "255"},
           {"MsgColorG", "255"}, {"MsgColorB", "255"}, {"MsgNameColorR", "255"}, {"MsgNameColorG", "224"},
           {"MsgNameColorB", "0"}, {"MsgLineInterval", "8"}, {"MsgMaxCharNum", "56"}, {"MsgMaxLineNum", "3"}})
    init.Add(key, value);
  auto m = Make(init);
  m->SetMessage(Message("First line\nSecond line", "", "Aya"));
  m->ShowWindowNow();
  m->ShowWindowAndTextNow();
  for (int n = 0; n < 3; ++n) m->Update();

  ASSERT_TRUE(device->ClearTarget(0xFF000000));
  ASSERT_TRUE(device->BeginScene());
  m->Draw();
  ASSERT_TRUE(device->EndScene());
  const std::vector<uint32_t> screen = Screen(device);
  ASSERT_EQ(screen.size(), 800u * 600u);
  // Rows that hold pixels of a colour, within a column range.
  auto rowsOf = [&](uint32_t colour, int x0, int x1) {
    // Only exact matches count, so blended edge pixels are left out. Each row is listed once and
    // in rising order, which the band count relies on.
    std::vector<int> rows;
    for (int y = 0; y < 600; ++y)
      for (int x = x0; x < x1; ++x)
        if (screen[static_cast<size_t>(y) * 800 + x] == colour) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  const std::vector<int> white = rowsOf(0xFFFFFF, 0, 800);
  ASSERT_FALSE(white.empty());
  EXPECT_GE(white.front(), 466);
  // Two bands of text rows with a gap between them, both inside the window.
  int bands = 1;
  // A new band begins wherever the row number jumps by more than one; the comparison adds 1 for
  // each such gap.
  for (size_t i = 1; i < white.size(); ++i) bands += white[i] > white[i - 1] + 1;
  EXPECT_EQ(bands, 2);
  EXPECT_LT(white.back(), 560);
  EXPECT_EQ(rowsOf(0xFFFFFF, 0, 48).size(), 0u) << "nothing left of the text's position";
  // The name colour 255, 224, 0 is 0xFFE000, which keeps the name's rows apart from the white
  // text. They must lie between the name's y of 430 and the text's y of 466.
  const std::vector<int> name = rowsOf(0xFFE000, 48, 200);
  ASSERT_FALSE(name.empty());
  EXPECT_GE(name.front(), 430);
  EXPECT_LT(name.back(), 466);
  // At the same height, x 750 lies inside the mark and x 730 just left of it, where the window
  // picture shows.
  EXPECT_EQ(screen[530 * 800 + 750], kMark);
  EXPECT_EQ(screen[530 * 800 + 730], kWindow);
  EXPECT_EQ(screen[10 * 800 + 10], 0u);

  // The backlog open: its entry in place of the message, in the log colour (none given here: black).
  m->AddLog(Message("Logged", "", ""));
  m->OpenLog();
  m->Update();
  // Without this clear, pixels of the first frame could remain and pass for drawn ones.
  ASSERT_TRUE(device->ClearTarget(0xFF000000));
  ASSERT_TRUE(device->BeginScene());
  m->Draw();
  ASSERT_TRUE(device->EndScene());
  EXPECT_TRUE(Screen(device) != screen);
  const std::vector<uint32_t> logged = Screen(device);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), 0xFFFFFFu), 0) << "the message is not drawn";
  EXPECT_EQ(logged[530 * 800 + 750], kWindow) << "nor the wait mark";
}

}  // namespace

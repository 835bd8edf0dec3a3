#include "adventure/talk_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "adventure/testing/fake_input.h"
#include "adventure/testing/fake_sound.h"
#include "adventure/testing/picture_layer_fixture.h"
#include "adventure/testing/recording_target.h"
#include "base/file/archive.h"
#include "adventure/saved_path.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "graphics/transition/bitmap_fade.h"
#include "tools/adv_script.h"

using namespace VuskGameSDK4th::GameLibrary;
using adventuretest::FakeKeys;
using adventuretest::FakeMouse;
using adventuretest::FakeSounds;

namespace {

std::string TestScript(const char* stem) { return std::string(ADVENTURE_TESTDATA_DIR) + "/scr/" + stem + ".txt"; }

std::vector<uint8_t> Bytes(TalkManagerData data) {
  VuskGameSDK4th::Base::File::CArchive archive(true);
  data.Serialize(archive);
  return archive.GetBuffer();
}

MSG_INFO Message(const std::string& text, const std::string& voice = "") {
  MSG_INFO m;
  m.m_Name = "Aya";
  m.m_Text = text;
  m.m_Voice = voice;
  m.m_Volume = 100;
  return m;
}

class TalkManagerTest : public ::testing::Test {
 protected:
  TalkManagerTest() : config(adventuretest::ScreenOf800x600()) {
    config.Reset();
    SetPreloadAheadGates(0, 0);
    adventuretest::BindTalkKeys(keys, device);
  }
  ~TalkManagerTest() override { SetPreloadAheadGates(-1, -1); }

  std::unique_ptr<CTalkManager> Make(bool replay = false) {
    TalkManagerParts parts;
    parts.soundFactory = sounds.Factory();
    return std::make_unique<CTalkManager>(&config, nullptr, &keys, &mouse, replay, std::move(parts));
  }

  // One frame of the talk screen: the input, then the update.
  bool Frame(CTalkManager& talk, bool click = false, bool rightClick = false) {
    const bool result = talk.HandleInput(click || rightClick ? 0 : -9999, click || rightClick ? 0 : -9999, click,
                                         rightClick);
    talk.Update();
    device.Clear();
    mouse.wheel = 0;
    return result;
  }

  // A player who clicks on every frame, until the script is over (at most `limit` frames).
  int PlayThrough(CTalkManager& talk, int limit = 2000) {
    int frames = 0;
    while (!talk.IsScriptEnd() && frames < limit) {
      Frame(talk, true);
      ++frames;
    }
    return frames;
  }

  // A message on screen, whole, in a shown window (no script).
  void ShowMessage(CTalkManager& talk, const MSG_INFO& message) {
    talk.ShowMsgWindow();
    talk.SetMessage(message);
    talk.ShowMsgWindowWithText();
    for (int n = 0; n < 40 && (talk.GetMessages().IsTextAppearing() || talk.GetMessages().IsWindowMoving()); ++n)
      talk.Update();
    ASSERT_TRUE(talk.GetMessages().IsTextVisible());
    ASSERT_FALSE(talk.GetMessages().IsTextAppearing());
  }

  CConfigData config;
  FakeKeys device;
  VuskGameSDK4th::Base::Input::CVirtualKey keys;
  FakeMouse mouse;
  FakeSounds sounds;
};

TEST_F(TalkManagerTest, PlaysAScriptToItsEndAndRecordsItAsRead) {
  auto talk = Make();
  const std::string name = TestScript("flow");
  ASSERT_TRUE(talk->PlayScript(name));
  // The first message waits for its click; then the wait of 500 ms at 60 frames a second.
  int frames = 0;
  while (talk->GetState().m_WaitFrames == 0 && frames++ < 200) {
    const CTalkMessageManager& m = talk->GetMessages();
    Frame(*talk, m.IsTextVisible() && !m.IsTextAppearing() && !m.IsTextHiding());
  }
  EXPECT_EQ(talk->GetState().m_WaitFrames, 32);
  EXPECT_TRUE(talk->GetState().m_bWaitClickEnds);
  EXPECT_TRUE(talk->IsWaiting());
  talk->Update();
  EXPECT_EQ(talk->GetState().m_WaitFrames, 31);

  EXPECT_LT(PlayThrough(*talk), 2000);
  for (int n = 0; n < 3; ++n) talk->Update();
  const TalkManagerData state = talk->GetState();
  ASSERT_EQ(state.m_Message.m_Log.size(), 3u);
  EXPECT_EQ(state.m_Message.m_Log[0].m_Text, "Outside the replay gallery only.");
  EXPECT_EQ(state.m_Message.m_Log[1].m_Text, "(log only)");
  EXPECT_EQ(state.m_Message.m_Log[2].m_Voice, "voice\\aya001.ogg");
  EXPECT_EQ(state.m_Message.m_Log[2].m_Volume, 90);
  EXPECT_FALSE(state.m_Message.m_bWindowShown);
  EXPECT_FALSE(state.m_bZangekiWait) << "over: there was no slash to wait for";
  EXPECT_EQ(state.m_ScriptName, name);
  EXPECT_EQ(state.m_CommandId, 0u) << "at the end";
  CScriptReadChecker& read = config.GetReadChecker();
  EXPECT_TRUE(read.IsEndRead(name));
  for (uint32_t id : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 40u, 41u}) EXPECT_TRUE(read.IsRead(name, id)) << id;
}

// The slash wait is over once its slash is (here there is none): the wait after it runs its length, and the
// manager's next script, played after this one has ended, waits as the first did.
TEST_F(TalkManagerTest, AWaitAfterTheSlashWaitRunsItsLengthInThisScriptAndTheNext) {
  auto talk = Make();
  for (int play = 0; play < 2; ++play) {
    SCOPED_TRACE(play);
    ASSERT_TRUE(talk->PlayScript(TestScript("slash_wait")));
    int waited = 0;
    for (int frame = 0; frame < 200 && !talk->IsScriptEnd(); ++frame) {
      waited += talk->IsWaiting();
      Frame(*talk);
    }
    ASSERT_TRUE(talk->IsScriptEnd());
    EXPECT_EQ(waited, 32) << "500 ms at 60 frames a second, and the two the wait adds";
    EXPECT_FALSE(talk->GetState().m_bZangekiWait);
  }
}

TEST_F(TalkManagerTest, TheReplayVariantTakesTheReplayBranch) {
  auto talk = Make(true);
  ASSERT_TRUE(talk->PlayScript(TestScript("flow")));
  PlayThrough(*talk);
  EXPECT_TRUE(talk->IsScriptEnd());
  EXPECT_EQ(talk->GetState().m_Message.m_Log.size(), 2u);
}

TEST_F(TalkManagerTest, ALoopWithoutAnEndKeepsTheGameResponsive) {
  auto talk = Make();
  ASSERT_TRUE(talk->PlayScript(TestScript("cycle")));
  for (int frame = 0; frame < 3; ++frame) talk->Update();  // each frame returns
  EXPECT_FALSE(talk->IsScriptEnd());
}

// A loop of commands that never wait holds the story where it is, frame after frame: the log names the
// script and the commands it goes round, once.
TEST_F(TalkManagerTest, ALoopWithoutAWaitIsNamedInTheLogOnce) {
  auto talk = Make();
  const std::string name = TestScript("busy_loop");
  ASSERT_TRUE(talk->PlayScript(name));
  enginetest::LogCapture log;
  for (int frame = 0; frame < 6; ++frame) talk->Update();
  std::vector<std::string> told;
  for (const std::string& line : log.Lines())
    if (line.find("CScriptCommandControl::Execute()") == 0) told.push_back(line);
  ASSERT_EQ(told.size(), 1u) << (told.empty() ? "" : told[1]);
  EXPECT_NE(told[0].find(name + " "), std::string::npos) << told[0];
  EXPECT_NE(told[0].find(" 20, 21 "), std::string::npos) << told[0];
}

TEST_F(TalkManagerTest, TheFollowingScriptStartsWithWhatTheLookAheadQueuedForItsOpening) {
  SetPreloadAheadGates(0x5000001, 0);
  enginetest::TempFolder dir;
  std::filesystem::copy_file(TestScript("lookahead_next"), dir.Path() / "next.txt");
  const std::string next = (dir.Path() / "next.txt").string();
  // The sound queue shows the requests: a sound that does not open stays queued for its channel.
  auto queuedSounds = [](CTalkManager& talk) { return talk.GetSounds().GetPreloadCount(); };

  auto talk = Make();
  ASSERT_TRUE(talk->PlayScript(TestScript("lookahead_end")));
  talk->SetFollowingScript(next);
  EXPECT_LT(PlayThrough(*talk), 2000);
  EXPECT_EQ(queuedSounds(*talk), 1u) << "the music of the following script's opening";
  // Gone from the disk, the script still plays: it was read once, by the look-ahead.
  std::filesystem::remove(dir.Path() / "next.txt");
  ASSERT_TRUE(talk->PlayScript(next));
  EXPECT_EQ(queuedSounds(*talk), 1u) << "kept for the opening";
  for (int frame = 0; frame < 60 && !talk->IsWaiting(); ++frame) Frame(*talk);
  EXPECT_TRUE(talk->IsWaiting());
  EXPECT_EQ(queuedSounds(*talk), 0u) << "taken by the music's load";
  EXPECT_TRUE(talk->PlayScript(TestScript("lookahead_next"))) << "read again when asked again";

  // Started elsewhere than at its beginning, or another script: the queues are cleared as before.
  const struct {
    const char* script;
    uint32_t id;
  } starts[] = {{"lookahead_next", 2}, {"flow", CScriptCommandControl::kStartId}};
  for (const auto& start : starts) {
    auto other = Make();
    ASSERT_TRUE(other->PlayScript(TestScript("lookahead_end")));
    other->SetFollowingScript(TestScript("lookahead_next"));
    PlayThrough(*other);
    ASSERT_EQ(queuedSounds(*other), 1u);
    ASSERT_TRUE(other->PlayScriptAt(TestScript(start.script), start.id));
    EXPECT_EQ(queuedSounds(*other), 0u) << start.script;
  }

  // A following script that cannot be read ends the look-ahead without a trace; its own start fails as
  // it always has.
  auto missing = Make();
  ASSERT_TRUE(missing->PlayScript(TestScript("lookahead_end")));
  missing->SetFollowingScript("scr\\missing.txt");
  EXPECT_LT(PlayThrough(*missing), 2000);
  EXPECT_EQ(queuedSounds(*missing), 0u);
  EXPECT_FALSE(missing->PlayScript("scr\\missing.txt"));
}

TEST_F(TalkManagerTest, TheFirstScriptsOpeningIsReadAheadBeforeAnythingPlays) {
  SetPreloadAheadGates(0x5000001, 0);
  enginetest::TempFolder dir;
  const std::filesystem::path file = dir.Path() / "next.txt";
  const std::string next = file.string();
  auto queued = [](CTalkManager& talk) {
    return std::make_pair(talk.GetLayers().GetPreloadCount(), talk.GetSounds().GetPreloadCount());
  };

  // The game's start: the opening is walked before the story's reset, which keeps it for that script.
  std::filesystem::copy_file(TestScript("lookahead_next"), file);
  auto talk = Make();
  talk->ReadOpeningAhead(next);
  EXPECT_EQ(queued(*talk), std::make_pair(size_t{1}, size_t{1})) << "the background and the music, up to the wait";
  talk->Reset(next);
  EXPECT_EQ(queued(*talk), std::make_pair(size_t{1}, size_t{1})) << "kept by the reset for it";
  std::filesystem::remove(file);
  ASSERT_TRUE(talk->PlayScript(next)) << "the copy the look-ahead read";
  EXPECT_EQ(queued(*talk).second, 1u) << "kept for the opening";
  for (int frame = 0; frame < 60 && !talk->IsWaiting(); ++frame) Frame(*talk);
  EXPECT_TRUE(talk->IsWaiting());
  EXPECT_EQ(queued(*talk).second, 0u) << "taken by the music's load";

  // Unused: a reset for no script or for another, or a load from a save, drops the requests and the copy
  // with them (the script is read again); a start elsewhere than at the beginning, or of another script,
  // drops the requests as after any script.
  const struct {
    std::function<void(CTalkManager&)> start;
    bool dropsCopy;
  } elsewhere[] = {
      {[](CTalkManager& t) { t.Reset(); }, true},
      {[](CTalkManager& t) { t.Reset(TestScript("flow")); }, true},
      {[&](CTalkManager& t) {
         t.Reset(next);
         t.Restore(TalkManagerData());
       },
       true},
      {[&](CTalkManager& t) { t.PlayScriptAt(next, 2); }, false},
      {[](CTalkManager& t) { t.PlayScript(TestScript("flow")); }, false},
  };
  for (size_t i = 0; i < std::size(elsewhere); ++i) {
    SCOPED_TRACE(i);
    std::filesystem::copy_file(TestScript("lookahead_next"), file, std::filesystem::copy_options::overwrite_existing);
    auto other = Make();
    other->ReadOpeningAhead(next);
    ASSERT_EQ(queued(*other), std::make_pair(size_t{1}, size_t{1}));
    elsewhere[i].start(*other);
    EXPECT_EQ(queued(*other), std::make_pair(size_t{0}, size_t{0}));
    if (!elsewhere[i].dropsCopy) continue;
    std::filesystem::remove(file);
    EXPECT_FALSE(other->PlayScript(next)) << "no copy is left behind";
  }

  // Without room on the device, or a script that cannot be read, nothing is queued and the start is as usual.
  SetPreloadAheadGates(0x5000000, 0);
  std::filesystem::copy_file(TestScript("lookahead_next"), file, std::filesystem::copy_options::overwrite_existing);
  auto tight = Make();
  tight->ReadOpeningAhead(next);
  EXPECT_EQ(queued(*tight), std::make_pair(size_t{0}, size_t{0}));
  tight->Reset(next);
  EXPECT_TRUE(tight->PlayScript(next));
  SetPreloadAheadGates(0x5000001, 0);
  auto missing = Make();
  missing->ReadOpeningAhead("scr\\missing.txt");
  EXPECT_EQ(queued(*missing), std::make_pair(size_t{0}, size_t{0}));
  missing->Reset("scr\\missing.txt");
  EXPECT_FALSE(missing->PlayScript("scr\\missing.txt"));
}

TEST_F(TalkManagerTest, AScriptThatDoesNotLoadLeavesNothingToRun) {
  auto talk = Make();
  EXPECT_FALSE(talk->PlayScript("scr\\missing.txt"));
  talk->Update();
  EXPECT_TRUE(talk->IsScriptEnd());
}

TEST_F(TalkManagerTest, AScriptWithEveryCommandRunsToItsEnd) {
  enginetest::LogCapture log;
  auto talk = Make();
  ASSERT_TRUE(talk->PlayScript(TestScript("every_command")));
  EXPECT_LT(PlayThrough(*talk), 2000);
  EXPECT_TRUE(talk->IsScriptEnd());
  for (const std::string& line : log.Lines()) {
    // Without a device the picture changes cannot make their scene textures: that is all they may log.
    if (line.rfind("CTransiter3D", 0) == 0) continue;
    EXPECT_EQ(line.find("Create"), std::string::npos) << line;
    EXPECT_EQ(line.find("out of range"), std::string::npos) << line;
  }
  // Its last picture commands left the black background of the clear, and the sounds were all stopped.
  const TalkManagerData state = talk->GetState();
  ASSERT_EQ(state.m_CgImage.m_Layers.size(), 2u);
  EXPECT_EQ(state.m_CgImage.m_Layers[0].m_Id, CTalkManager::kBaseLayer);
  EXPECT_EQ(state.m_CgImage.m_Layers[1].m_Id, 100);
  EXPECT_EQ(state.m_CgImage.m_Layers[1].m_Color, 0xFF000000u);
  for (const auto& group : state.m_Sound.m_Sound)
    for (const SOUND_DATA& channel : group) EXPECT_FALSE(channel.m_bLoop);
  EXPECT_EQ(state.m_Message.m_Log.size(), 2u);
  EXPECT_FALSE(talk->IsVoiceListRunning());
}

TEST_F(TalkManagerTest, WaitsFollowTheWaitSpeedAndTheWaitSwitch) {
  auto talk = Make();
  struct Case {
    int waitSpeed;
    bool fixed;
    int expected;
  };
  for (const Case& c : {Case{100, false, 60}, Case{0, false, 120}, Case{200, false, 0}, Case{150, false, 30},
                        Case{0, true, 60}}) {
    config.SetSetting(12, c.waitSpeed);
    talk->SetWait(60, c.fixed, false, false, false);
    EXPECT_EQ(talk->GetState().m_WaitFrames, c.expected) << c.waitSpeed << ' ' << c.fixed;
  }
  config.SetSetting(12, 100);
  config.SetSetting(2, 0);  // waits off: a fixed wait survives, others end
  talk->SetWait(60, true, false, false, false);
  talk->Update();
  EXPECT_EQ(talk->GetState().m_WaitFrames, 59);
  talk->SetWait(60, false, true, false, false);
  talk->Update();
  EXPECT_EQ(talk->GetState().m_WaitFrames, 0);
  EXPECT_FALSE(talk->IsWaiting());
}

// The frame counts picture changes are committed with.
class CommitRecordingLayers : public CTalkCgImageManager {
 public:
  using CTalkCgImageManager::CTalkCgImageManager;
  bool UpdateCg(int transition, int frames) override {
    committed.push_back(frames);
    return CTalkCgImageManager::UpdateCg(transition, frames);
  }
  std::vector<int> committed;
};

TEST_F(TalkManagerTest, PictureUpdatesFollowTheWaitSpeedAndEffectsOffStillsThePicture) {
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  auto recording = std::make_unique<CommitRecordingLayers>(&config, nullptr);
  CommitRecordingLayers* layers = recording.get();
  parts.layers = std::move(recording);
  auto talk = std::make_unique<CTalkManager>(&config, nullptr, &keys, &mouse, false, std::move(parts));
  layers->committed.clear();  // the black base layer's own cut
  for (int waitSpeed : {100, 150, 200, 0}) {
    config.SetSetting(12, waitSpeed);
    talk->UpdateCg(1, 60);
  }
  EXPECT_EQ(layers->committed, (std::vector<int>{60, 30, 0, 120}));

  config.SetSetting(12, 100);
  config.SetSetting(1, 0);  // effects off
  talk->LoadImage(500, true, "sp\\a.bmp");
  talk->SetInMotion(500, 1, 30);
  talk->ShowLayer(500);
  talk->StartShake(2);
  talk->GetLayers().Update();
  EXPECT_TRUE(talk->GetLayers().IsShaking());
  EXPECT_EQ(talk->GetLayers().GetShakeOffset(), IntPair{}) << "no shake on screen";
  talk->ParseAnimationText(500, "pos_x 100 0 30");
  talk->StartAnimation(500, false);
  const GraphicsData layer = talk->GetLayers().GetData().m_Layers.back();
  EXPECT_TRUE(layer.m_bShow);
  EXPECT_FALSE(layer.m_bAnimation) << "an animation ends at once";

  config.SetSetting(1, 1);
  talk->StartShake(2);
  talk->GetLayers().Update();
  talk->GetLayers().Update();
  EXPECT_NE(talk->GetLayers().GetShakeOffset(), IntPair{});
}

TEST_F(TalkManagerTest, ShortShakesAreLeftOutWhileSkipping) {
  auto talk = Make();
  talk->SetSkipMode(true);
  for (int type : {4, 5, 6}) {
    EXPECT_TRUE(talk->StartShake(type));
    EXPECT_FALSE(talk->GetLayers().IsShaking()) << type;
  }
  talk->StartShake(2);
  EXPECT_TRUE(talk->GetLayers().IsShaking());
  talk->SetSkipMode(false);
  talk->StartShake(5);
  EXPECT_EQ(talk->GetLayers().GetData().m_ShakeType, 5);
}

// Which stage of the input chain took a frame's input, for every kind of input the talk screen passes on.
TEST_F(TalkManagerTest, TheInputTable) {
  struct Row {
    const char* what;
    std::function<void(CTalkManager&)> setup;
    bool click, rightClick;
    int wheel;
    std::set<int> pressed, down;
    std::function<void(CTalkManager&)> check;
  };
  auto advanced = [](CTalkManager& t) { EXPECT_TRUE(t.GetMessages().IsTextHiding()); };
  auto stayed = [](CTalkManager& t) {
    EXPECT_TRUE(t.GetMessages().IsTextVisible());
    EXPECT_FALSE(t.GetMessages().IsTextHiding());
  };
  auto openLog = [](CTalkManager& t) {
    t.AddLog(Message("older"));
    t.GetMessages().OpenLog();
  };
  auto hide = [](CTalkManager& t) { t.UserHideMsgWindow(false); };
  const Row rows[] = {
      {"click advances", {}, true, false, 0, {}, {}, advanced},
      {"wheel down advances", {}, false, false, 1, {}, {}, advanced},
      {"page down advances", {}, false, false, 0, {3}, {}, advanced},
      {"no input: nothing", {}, false, false, 0, {}, {}, stayed},
      {"page up opens the backlog", {}, false, false, 0, {2}, {},
       [](CTalkManager& t) {
         EXPECT_TRUE(t.GetMessages().IsLogOpen());
         EXPECT_FALSE(t.GetMessages().IsTextHiding());
       }},
      {"wheel up opens the backlog", {}, false, false, -1, {}, {},
       [](CTalkManager& t) { EXPECT_TRUE(t.GetMessages().IsLogOpen()); }},
      {"page up in the backlog goes older", openLog, false, false, 0, {2}, {},
       [](CTalkManager& t) { EXPECT_EQ(t.GetMessages().GetLogIndex(), 1); }},
      {"page down past the newest closes it", openLog, false, false, 0, {3}, {},
       [&](CTalkManager& t) {
         EXPECT_FALSE(t.GetMessages().IsLogOpen());
         stayed(t);
       }},
      {"a click closes the backlog only", openLog, true, false, 0, {}, {},
       [&](CTalkManager& t) {
         EXPECT_FALSE(t.GetMessages().IsLogOpen());
         stayed(t);
       }},
      {"a right click hides the window", {}, false, true, 0, {}, {},
       [&](CTalkManager& t) {
         EXPECT_FALSE(t.IsMsgWindowShownByPlayer());
         stayed(t);
       }},
      {"a click on the hidden window only shows it", hide, true, false, 0, {}, {},
       [&](CTalkManager& t) {
         EXPECT_TRUE(t.IsMsgWindowShownByPlayer());
         stayed(t);
       }},
      {"a right click on the hidden window only shows it", hide, false, true, 0, {}, {},
       [&](CTalkManager& t) {
         EXPECT_TRUE(t.IsMsgWindowShownByPlayer());
         stayed(t);
       }},
      {"the right click that only ends skip", [](CTalkManager& t) { t.SetSkipMode(true); }, false, true, 0, {}, {},
       [](CTalkManager& t) {
         EXPECT_FALSE(t.IsSkipMode());
         EXPECT_TRUE(t.IsMsgWindowShownByPlayer()) << "not hidden in the same frame";
       }},
      {"a click ends a wait that a click ends", [](CTalkManager& t) { t.SetWait(60, false, false, true, false); },
       true, false, 0, {}, {},
       [&](CTalkManager& t) {
         EXPECT_FALSE(t.IsWaiting());
         stayed(t);
       }},
      {"a right click does not end it", [](CTalkManager& t) { t.SetWait(60, false, false, true, false); }, false,
       true, 0, {}, {}, [](CTalkManager& t) { EXPECT_TRUE(t.IsWaiting()); }},
      {"a click after such a wait ran out advances", [](CTalkManager& t) { t.SetWait(0, true, false, true, true); },
       true, false, 0, {}, {}, advanced},
      {"a right click after it hides the window", [](CTalkManager& t) { t.SetWait(0, true, false, true, true); },
       false, true, 0, {}, {}, [](CTalkManager& t) { EXPECT_FALSE(t.IsMsgWindowShownByPlayer()); }},
      {"holding Ctrl skips", {}, false, false, 0, {}, {4}, advanced},
      {"holding the right button skips when it is set to", [&](CTalkManager&) { config.SetSetting(11, 2); }, false,
       false, 0, {}, {1}, advanced},
      {"skip mode advances by itself", [](CTalkManager& t) { t.SetSkipMode(true); }, false, false, 0, {}, {},
       advanced},
      {"a locked frame takes neither wheel nor keys", [](CTalkManager& t) { t.LockInput(); }, false, false, 1, {2},
       {4}, stayed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    config.SetSetting(11, 0);
    config.SetSetting(4, 100);
    auto talk = Make();
    ShowMessage(*talk, Message("newest"));
    if (row.setup) row.setup(*talk);
    device.pressed = row.pressed;
    device.down = row.down;
    mouse.wheel = row.wheel;
    talk->HandleInput(0, 0, row.click, row.rightClick);
    device.Clear();
    mouse.wheel = 0;
    row.check(*talk);
  }
}

TEST_F(TalkManagerTest, ReadOnlySkipStopsAtUnreadText) {
  config.SetSetting(7, 1);
  config.SetSetting(4, 100);
  const std::string name = TestScript("skip");
  {
    auto first = Make();
    ASSERT_TRUE(first->PlayScript(name));
    // Read up to the second message.
    for (int n = 0; n < 200 && first->GetState().m_Message.m_Message.m_Text != "two"; ++n)
      Frame(*first, !first->GetMessages().IsTextHiding());
  }
  auto talk = Make();
  talk->SetSkipMode(true);
  ASSERT_TRUE(talk->PlayScript(name));
  for (int n = 0; n < 200; ++n) Frame(*talk);
  EXPECT_FALSE(talk->IsScriptEnd());
  EXPECT_EQ(talk->GetState().m_Message.m_Message.m_Text, "two") << "the next text was never read";
  EXPECT_TRUE(talk->GetMessages().IsTextVisible());
  EXPECT_FALSE(talk->IsSkipping());

  // Ctrl does not skip it either; a click goes on, and from there on nothing was read.
  device.down = {4};
  EXPECT_FALSE(talk->IsSkipping());
  device.Clear();
  config.SetSetting(7, 0);
  EXPECT_TRUE(talk->IsSkipping()) << "skipping everything";
}

TEST_F(TalkManagerTest, AutoModeWaitsByTheTextLengthThenGoesOn) {
  config.SetSetting(4, 100);
  auto inputFramesUntilAdvance = [&](int autoSpeed, const MSG_INFO& message) {
    config.SetSetting(5, autoSpeed);
    auto talk = Make();
    talk->SetAutoMode(true);
    ShowMessage(*talk, message);
    int frames = 0;
    while (!talk->GetMessages().IsTextHiding() && frames < 1000) {
      talk->HandleInput(-9999, -9999, false, false);
      ++frames;
    }
    return frames;
  };
  const std::string forty(40, 'x');
  EXPECT_EQ(inputFramesUntilAdvance(50, Message(forty)), 150) << "50 x 40 / 16 + 25";
  EXPECT_EQ(inputFramesUntilAdvance(100, Message(forty)), 1);
  // A voice nobody would hear does not hold auto mode back.
  config.SetSetting(10, 0);
  EXPECT_EQ(inputFramesUntilAdvance(100, Message(forty, "voice\\aya.ogg")), 1);
  config.SetSetting(10, 80);
  config.SetSetting(100, 0);
  EXPECT_EQ(inputFramesUntilAdvance(100, Message(forty, "voice\\aya.ogg")), 1);
  config.SetSetting(100, 100);
  // A voice that plays holds it until the voice ends.
  const size_t from = sounds.made.size();  // the sounds of the managers above are gone
  auto talk = Make();
  config.SetSetting(5, 100);
  talk->SetAutoMode(true);
  ShowMessage(*talk, Message(forty, "voice\\aya.ogg"));
  talk->HandleInput(-9999, -9999, false, false);
  EXPECT_FALSE(talk->GetMessages().IsTextHiding());
  for (size_t n = from; n < sounds.made.size(); ++n) sounds.made[n]->End();
  talk->HandleInput(-9999, -9999, false, false);
  EXPECT_TRUE(talk->GetMessages().IsTextHiding());
}

TEST_F(TalkManagerTest, TheVoiceListPlaysInOrder) {
  config.SetSetting(10, 80);
  auto talk = Make();
  adventuretest::FakeSound& player = *sounds.made.at(0);
  sounds.Take();
  talk->SetVoiceList({"voice\\a.ogg", "voice\\b.ogg", "voice\\c.ogg"});
  talk->PlayVoiceList();
  std::vector<std::string> opened;
  for (int frame = 0; frame < 10; ++frame) {
    if (!player.File().empty() && (opened.empty() || opened.back() != player.File())) opened.push_back(player.File());
    player.End();  // each voice ends within its frame
    talk->Update();
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"voice\\a.ogg", "voice\\b.ogg", "voice\\c.ogg"}));
  EXPECT_FALSE(talk->IsVoiceListRunning());
  const auto trace = sounds.Take();
  ASSERT_GE(trace.size(), 5u);
  EXPECT_EQ(trace[1], "#0 Open voice\\a.ogg");
  EXPECT_EQ(trace[2], "#0 SetVolumeLevel 800") << "voice 80 % of type volume 100 %";
  EXPECT_EQ(trace[3], "#0 SetPanLevel 0");
  EXPECT_EQ(trace[4], "#0 Play 0 0");

  // Stopping every sound ends a running list.
  talk->SetVoiceList({"voice\\a.ogg", "voice\\b.ogg"});
  talk->PlayVoiceList();
  EXPECT_TRUE(talk->IsVoiceListRunning());
  adventuretest::RunCommand(*talk, adventuretest::Command(40));
  EXPECT_FALSE(talk->IsVoiceListRunning());
}

TEST_F(TalkManagerTest, SoundChannelsFollowTheSettings) {
  config.SetSetting(8, 80);
  config.SetSetting(10, 80);
  config.SetSetting(100, 50);
  auto talk = Make();
  const size_t first = sounds.made.size();
  sounds.Take();
  talk->LoadSound(0, 3, "bgm\\01.ogg");
  talk->SetSoundVolume(0, 3, 100);
  talk->LoadSound(2, 1, "voice\\v.ogg");
  talk->SetSoundVolume(2, 1, 100);
  talk->PlaySound(0, 3, 0, 2000, 0.0);
  talk->PlaySound(2, 1, 1, 0, 0.0);
  EXPECT_EQ(sounds.Take(),
            (std::vector<std::string>{"#" + std::to_string(first) + " Open bgm\\01.ogg",
                                      "#" + std::to_string(first) + " SetVolumeLevel 800",
                                      "#" + std::to_string(first + 1) + " Open voice\\v.ogg",
                                      "#" + std::to_string(first + 1) + " SetVolumeLevel 400",
                                      "#" + std::to_string(first) + " FadeIn 0 2000 0",
                                      "#" + std::to_string(first + 1) + " PlayRepeat 1 0"}));

  // Faded out together: a new music stays silent until the volumes come back.
  talk->FadeOutAllSound(1000);
  sounds.Take();
  talk->LoadSound(0, 4, "bgm\\02.ogg");
  talk->SetSoundVolume(0, 4, 100);
  const std::string newer = "#" + std::to_string(first + 2);
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{newer + " Open bgm\\02.ogg", newer + " SetVolumeLevel 0"}));
  talk->RestoreAllSoundVolume(500);
  const auto restored = sounds.Take();
  EXPECT_NE(std::find(restored.begin(), restored.end(), newer + " FadeVolume 800 500"), restored.end());
}

TEST_F(TalkManagerTest, ChannelsOutsideTheGroupsAreRefused) {
  auto talk = Make();
  const size_t made = sounds.made.size();
  const std::pair<int, int> outside[] = {{0, 30}, {1, -1}, {2, INT32_MAX}, {3, 0}, {-1, 0}, {INT32_MIN, INT32_MIN}};
  for (const auto& [group, slot] : outside) {
    enginetest::LogCapture log;
    EXPECT_FALSE(talk->LoadSound(group, slot, "x.ogg"));
    EXPECT_FALSE(talk->PlaySound(group, slot, 0, 0, 0.0));
    EXPECT_FALSE(talk->SetSoundVolume(group, slot, 50));
    EXPECT_FALSE(talk->FadeSoundPan(group, slot, 50, 10));
    EXPECT_FALSE(talk->IsSoundPlaying(group, slot));
    talk->PreloadSound(group, slot, "x.ogg");
    EXPECT_EQ(log.Lines().size(), 6u) << group << ':' << slot;
  }
  EXPECT_EQ(sounds.made.size(), made) << "no sound was made";
  // From a script: voice slot 29 is channel 30.
  enginetest::LogCapture log;
  adventuretest::RunCommand(*talk, adventuretest::Command(41, {29, 100}, {"voice\\v.ogg"}));
  EXPECT_FALSE(log.Lines().empty());
  EXPECT_EQ(sounds.made.size(), made);
  for (const auto& group : talk->GetState().m_Sound.m_Sound)
    for (const SOUND_DATA& channel : group) EXPECT_TRUE(channel.m_FileName.empty());
}

TEST_F(TalkManagerTest, LayerIdsBeyondTheTaskIdsAreRefused) {
  auto talk = Make();
  enginetest::LogCapture log;
  EXPECT_FALSE(talk->LoadImage(1 << 30, false, "a.bmp"));
  EXPECT_FALSE(talk->LoadImage(-(1 << 30), false, "a.bmp"));
  // The largest id is taken (a colour layer, since a picture that does not load is refused too).
  EXPECT_TRUE(talk->LoadColor((1 << 30) - 1, false, 1, 1, 0xFF000000));
  EXPECT_EQ(log.Lines().size(), 2u);
}

// The scripts of the tests as the game names them: relative to the data folder.
class InTestData {
 public:
  InTestData() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(ADVENTURE_TESTDATA_DIR); }
  ~InTestData() { std::filesystem::current_path(m_previous); }

 private:
  std::filesystem::path m_previous;
};

TEST_F(TalkManagerTest, GetStateThenRestoreGivesEverythingBack) {
  InTestData folder;
  config.SetSetting(4, 100);
  auto talk = Make();
  ASSERT_TRUE(talk->PlayScript("scr\\skip.txt"));
  talk->LoadImage(100, true, "bg\\a.bmp");
  talk->ShowLayerNow(100);
  talk->LoadText(703, true, "Title", 0xFFFF0000, 0xFF0000FF, 24, 3, 0, 40);
  talk->SetPos(703, 10, 20);
  talk->SetBright(703, 128);
  talk->ParseAnimationText(703, "pos_x 100 0 30");
  talk->StartAnimation(703, true);
  talk->StartShake(2);
  talk->BeginMotionBlur(64);
  talk->LoadSound(0, 3, "bgm\\01.ogg");
  talk->SetSoundVolume(0, 3, 70);
  talk->SetSoundPan(0, 3, -20);
  talk->PlaySound(0, 3, 0, 0, 0.0);
  sounds.made.back()->position = 12.5;
  talk->LoadSound(1, 0, "se\\01.ogg");
  talk->PlaySound(1, 0, 1, 0, 0.0);
  talk->AddLog(Message("first"));
  ShowMessage(*talk, Message("second"));
  talk->GetMessages().OpenLog();
  talk->LogBack();
  talk->SetSkipMode(true);
  talk->SetAutoMode(true);
  talk->SetWait(90, true, false, true, false);
  talk->GetChoices().SetChoices({"sel\\a.bmp", "sel\\b.bmp"});
  talk->GetChoices().Show();
  const TalkManagerData saved = talk->GetState();
  EXPECT_EQ(saved.m_Value[0], 1);
  EXPECT_EQ(saved.m_Value[1], 1);
  EXPECT_EQ(saved.m_Value[2], 1);
  EXPECT_EQ(saved.m_Sound.m_Sound[0][3].m_Position, 12.5);

  auto restored = Make();
  sounds.Take();
  restored->Restore(saved);
  EXPECT_TRUE(restored->IsSkipMode());
  EXPECT_TRUE(restored->IsAutoMode());
  EXPECT_TRUE(restored->GetMessages().IsLogOpen());
  EXPECT_EQ(restored->GetMessages().GetLogIndex(), 1);
  EXPECT_EQ(restored->GetScriptName(), "scr\\skip.txt");
  EXPECT_EQ(restored->GetCommandControl().GetScriptName(), "scr\\skip.txt");
  // Only the endless music plays again, fading in where it was.
  const auto trace = sounds.Take();
  size_t fades = 0, repeats = 0;
  for (const std::string& line : trace) {
    fades += line.find("FadeIn 0 500 12.5") != std::string::npos;
    repeats += line.find("PlayRepeat") != std::string::npos;
  }
  EXPECT_EQ(fades, 1u);
  EXPECT_EQ(repeats, 0u);
  // The saved message shows at once without its voice, and every record reads back the same.
  for (int n = 0; n < 3; ++n) restored->GetMessages().Update();
  TalkManagerData again = restored->GetState();
  again.m_Sound.m_Sound[0][3].m_Position = 12.5;  // the fake does not move
  // A layer rebuilt from a save has its bright set again, and the setter holds it to 255.
  TalkManagerData expected = saved;
  // A wait is a moment of the script, not of the story: the restored game resumes without it.
  expected.m_WaitFrames = 0;
  expected.m_bWaitFixed = expected.m_bWaitClickEnds = false;
  for (GraphicsData& layer : expected.m_CgImage.m_Layers) {
    layer.m_Bright = std::min(layer.m_Bright, 255);
    layer.m_FinalBright = std::min(layer.m_FinalBright, 255);
  }
  EXPECT_EQ(Bytes(again), Bytes(expected));
}

TEST_F(TalkManagerTest, ResetKeepsSkipAndAutoAndPutsTheBaseLayerBack) {
  auto talk = Make();
  ASSERT_TRUE(talk->PlayScript(TestScript("skip")));
  talk->LoadImage(100, true, "bg\\a.bmp");
  talk->SetSkipMode(true);
  talk->SetAutoMode(true);
  talk->Reset();
  EXPECT_TRUE(talk->IsSkipMode());
  EXPECT_TRUE(talk->IsAutoMode());
  EXPECT_TRUE(talk->GetScriptName().empty());
  const auto layers = talk->GetLayers().GetData().m_Layers;
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].m_Id, CTalkManager::kBaseLayer);
  EXPECT_EQ(layers[0].m_Color, 0xFF000000u);
  EXPECT_EQ(layers[0].m_Size, (IntPair{800, 600}));
  EXPECT_TRUE(layers[0].m_bShow);
}

TEST_F(TalkManagerTest, MessageSpeedSetsTheTextSpeed) {
  struct Case {
    int speed, interval, motion, frames;
  };
  for (const Case& c : {Case{100, 0, 0, 0}, Case{80, 1, 1, 15}, Case{51, 1, 1, 0}, Case{50, 1, 1, 10},
                        Case{0, 11, 1, 10}}) {
    config.SetSetting(4, c.speed);
    config.NotifyUpdate();
    auto talk = Make();
    const TalkMessageManagerData m = talk->GetMessages().GetState();
    EXPECT_EQ(m.m_CharInterval, c.interval) << c.speed;
    EXPECT_EQ(m.m_AppearMotion, c.motion) << c.speed;
    EXPECT_EQ(m.m_AppearFrames, c.frames) << c.speed;
  }
}

TEST_F(TalkManagerTest, AQueuedSheetAnimationIsTakenByItsLoad) {
  auto talk = Make();
  enginetest::TempFolder dir;
  dir.Write("a.txt", "#anime_text\n#frame 0 0 0 0 0 255 10\n");
  const std::string definition = dir.Engine("a.txt");
  LayerPreload request;
  request.m_Kind = LayerPreload::kAnime2;
  request.m_Layer = 900;
  request.m_Name = definition;
  request.m_Values = {4, 1};
  talk->PreloadLayer(request);
  talk->PreloadLayer(request);
  EXPECT_EQ(talk->GetLayers().GetPreloadCount(), 1u) << "one request per layer";
  EXPECT_TRUE(talk->LoadAnime2(900, false, definition, 5, true));
  EXPECT_EQ(talk->GetLayers().GetPreloadCount(), 1u) << "other parameters: not the same layer";
  EXPECT_TRUE(talk->LoadAnime2(900, false, definition, 4, true));
  EXPECT_EQ(talk->GetLayers().GetPreloadCount(), 0u);
  request.m_Kind = LayerPreload::kZangeki;
  request.m_Values = {1, 2, 3};
  talk->PreloadLayer(request);
  talk->LoadZangeki(100001, false, 1, 2, 3);
  EXPECT_EQ(talk->GetLayers().GetPreloadCount(), 0u);
}

// A message window with the fourteen buttons, each pushed, disabled or neither.
class ButtonWindow : public CTalkMessageManager {
 public:
  using CTalkMessageManager::CTalkMessageManager;
  bool IsButtonPushed(int id) const override { return pushed.at(static_cast<size_t>(id)); }
  bool IsButtonDisabled(int id) const override { return disabled.at(static_cast<size_t>(id)); }
  void PushButtonDown(int id) override { pushed.at(static_cast<size_t>(id)) = true, disabled.at(static_cast<size_t>(id)) = false; }
  void ResetButton(int id) override { pushed.at(static_cast<size_t>(id)) = false, disabled.at(static_cast<size_t>(id)) = false; }
  void DisableButton(int id) override { disabled.at(static_cast<size_t>(id)) = true; }
  std::array<bool, kButtons> pushed{};
  std::array<bool, kButtons> disabled{};
};

TEST_F(TalkManagerTest, TheWindowButtonsFollowTheModesAndTheBacklog) {
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  auto window = std::make_unique<ButtonWindow>(&config, false, sounds.Factory());
  ButtonWindow& buttons = *window;
  parts.messages = std::move(window);
  CTalkManager talk(&config, nullptr, &keys, &mouse, false, std::move(parts));
  talk.UpdateMsgButtons();
  EXPECT_FALSE(buttons.pushed[5]);
  EXPECT_FALSE(buttons.pushed[6]);
  EXPECT_TRUE(buttons.disabled[11]) << "no older text";
  EXPECT_TRUE(buttons.disabled[12]) << "the backlog is closed";
  EXPECT_TRUE(buttons.disabled[13]) << "no voice";

  talk.SetSkipMode(true);
  talk.SetAutoMode(true);
  ShowMessage(talk, Message("voiced", "voice\\aya.ogg"));
  talk.AddLog(Message("older"));
  talk.UpdateMsgButtons();
  EXPECT_TRUE(buttons.pushed[5]);
  EXPECT_TRUE(buttons.pushed[6]);
  EXPECT_FALSE(buttons.disabled[11]);
  EXPECT_TRUE(buttons.disabled[12]);
  EXPECT_FALSE(buttons.disabled[13]);

  talk.SetSkipMode(false);
  talk.LogBack();
  talk.UpdateMsgButtons();
  EXPECT_FALSE(buttons.pushed[5]);
  EXPECT_TRUE(buttons.pushed[6]);
  EXPECT_FALSE(buttons.disabled[12]) << "the backlog is open";
  EXPECT_TRUE(buttons.disabled[13]) << "the newest entry has no voice";
}

TEST_F(TalkManagerTest, ALoggedVoicePlaysAtItsEntryVolume) {
  config.SetSetting(10, 80);
  config.SetSetting(100, 50);
  auto talk = Make();
  MSG_INFO entry = Message("old", "voice\\old.ogg");
  entry.m_Volume = 90;
  entry.m_Pan = -30;
  talk->AddLog(entry);
  talk->LogBack();
  ASSERT_TRUE(talk->CanReplayVoice());
  sounds.Take();
  talk->ReplayVoice();
  // 90 x 80 / 100 x 50 / 100 x 10 = 360, pan -30 x 10.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#2 Open voice\\old.ogg", "#2 SetVolumeLevel 360",
                                                     "#2 SetPanLevel -300", "#2 Play 0 0"}));
  config.SetSetting(100, 0);
  EXPECT_FALSE(talk->CanReplayVoice()) << "a muted voice type";
}

TEST_F(TalkManagerTest, TheWindowShowsAtOnceWhileSkippingOrWithoutEffects) {
  for (int effects : {1, 0}) {
    for (bool skip : {false, true}) {
      config.SetSetting(1, effects);
      // A window that fades in when it shows with its effect.
      VuskGameSDK4th::Base::AppFrame::CInitializerScript init;
      init.Add("MsgWinShowType", "1");
      TalkManagerParts parts;
      parts.soundFactory = sounds.Factory();
      parts.messages = std::make_unique<CTalkMessageManager>(&config, false, init, "", sounds.Factory());
      auto talk = std::make_unique<CTalkManager>(&config, nullptr, &keys, &mouse, false, std::move(parts));
      talk->SetSkipMode(skip);
      talk->ShowMsgWindow();
      talk->Update();
      const bool atOnce = skip || effects == 0;
      EXPECT_EQ(talk->GetMessages().IsWindowAppearing(), !atOnce) << effects << skip;
      EXPECT_TRUE(talk->GetMessages().IsWindowVisible());
    }
  }
}

TEST_F(TalkManagerTest, NamesFromASaveStayInsideTheGameData) {
  const std::pair<const char*, bool> names[] = {
      {"scr\\001.txt", true}, {"voice\\a.ogg", true}, {"a..b.ogg", true}, {"", true},
      {"\\etc\\passwd", false}, {"/etc/passwd", false}, {"C:\\x.txt", false}, {"..\\x.txt", false},
      {"scr\\..\\..\\x.txt", false}, {"scr/../x", false}, {"\x83\x5C..\\x", true},
  };
  for (const auto& [name, safe] : names) EXPECT_EQ(IsGameDataPath(name), safe) << name;

  auto talk = Make();
  TalkManagerData saved;
  saved.m_ScriptName = "..\\..\\elsewhere.txt";
  saved.m_Sound.m_Sound[0][0].m_FileName = "C:\\music.ogg";
  saved.m_Sound.m_Sound[0][0].m_bLoop = true;
  saved.m_Message.m_Message = Message("text", "..\\voice.ogg");
  enginetest::LogCapture log;
  const size_t made = sounds.made.size();
  talk->Restore(saved);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_TRUE(talk->GetScriptName().empty());
  EXPECT_EQ(sounds.made.size(), made);
  EXPECT_TRUE(talk->GetMessages().GetState().m_Message.m_Voice.empty());
}

TEST_F(TalkManagerTest, AQueuedSoundIsTakenOnlyByItsOwnChannel) {
  auto talk = Make();
  // Held, the channel lock keeps the loader from opening the queued file before the loads below.
  VuskGameSDK4th::Base::Thread::CCriticalLock hold(&talk->GetSounds().GetLock());
  const size_t made = sounds.made.size();
  talk->PreloadSound(0, 3, "bgm\\01.ogg");
  talk->PreloadSound(0, 3, "bgm\\01.ogg");
  sounds.Take();
  // Another channel makes its own sound; the queued request stays until the queue is cleared.
  EXPECT_TRUE(talk->LoadSound(0, 4, "bgm\\01.ogg"));
  EXPECT_EQ(sounds.made.size(), made + 1);
  EXPECT_TRUE(talk->LoadSound(0, 3, "bgm\\01.ogg"));
  EXPECT_EQ(sounds.made.size(), made + 2) << "not built yet: opened at once";
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#" + std::to_string(made) + " Open bgm\\01.ogg",
                                                     "#" + std::to_string(made + 1) + " Open bgm\\01.ogg"}));
  talk->StopAllSound();
  EXPECT_FALSE(talk->IsSoundPlaying(0, 3));
  EXPECT_EQ(talk->GetSounds().GetPreloadCount(), 0u);
}

// ---- the rule fade on the software device ---------------------------------------------------------------

// A compiled script's picture change with a rule picture, run by the talk manager and drawn on the software
// device: a red scene gives way to a blue one in the order of a rule whose left half holds 64 and right half
// 192, so the red channel of a pixel is how much of the old scene is left there.
class TalkManagerRuleFadeTest : public adventuretest::PictureLayerTest {
 protected:
  static constexpr int kFrames = 8;

  TalkManagerRuleFadeTest() : talkConfig(adventuretest::ScreenOf800x600()) { talkConfig.Reset(); }
  void TearDown() override {
    VuskGameSDK4th::Base::Graphics::Graphics3D::ReleaseBitmapFadeRule();
    VuskGameSDK4th::Base::Graphics::Graphics3D::SetBitmapFadeSoftness(255);
    PictureLayerTest::TearDown();
  }

  std::string Rule() {
    enginetest::BmpPicture picture;
    picture.width = 800;
    picture.height = 600;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) picture.pixels.push_back(x < 400 ? 64u : 192u);
    dir.Write("ef/rule.bmp", enginetest::BuildBmp(picture));
    return dir.Engine("ef/rule.bmp");
  }

  // Compiles the scene change into a script file and plays it; the transition runs over kFrames frames.
  std::unique_ptr<CTalkManager> Play(int transition, int softness, const std::string& rule) {
    const int ms = (kFrames * 1000 + talkConfig.GetFps() - 1) / talkConfig.GetFps();
    const std::string text = "loadbg s0=\"" + Picture("old", 800, 600, 0xFF0000) + "\"\n" +
                             "updatecg i0=0 i1=0\n" + "loadbg s0=\"" + Picture("new", 800, 600, 0x0000FF) +
                             "\"\n" + "updatecg i0=" + std::to_string(transition) + " i1=" + std::to_string(ms) +
                             " i2=" + std::to_string(softness) + " s0=\"" + rule + "\"\n" + "wait ms=60000\n";
    std::vector<advscript::Record> records;
    std::string error;
    EXPECT_TRUE(advscript::Compile(text, "rule.adv", &records, &error)) << error;
    const auto bytes = advscript::WriteScript(records);
    dir.Write("rule.txt", std::string(bytes.begin(), bytes.end()));
    TalkManagerParts parts;
    parts.soundFactory = sounds.Factory();
    auto talk = std::make_unique<CTalkManager>(&talkConfig, &pool, nullptr, nullptr, false, std::move(parts));
    EXPECT_TRUE(talk->PlayScript(dir.Engine("rule.txt")));
    // Runs the script up to the start of the rule fade.
    for (int n = 0; n < 10 && !talk->GetLayers().IsTransition(); ++n) talk->Update();
    EXPECT_TRUE(talk->GetLayers().IsTransition());
    return talk;
  }

  // The old scene's share (the red channel) in the middle of the left and the right half, frame by frame
  // from the start of the transition to its end.
  std::vector<std::pair<int, int>> Shares(CTalkManager& talk) {
    std::vector<std::pair<int, int>> shares;
    for (int frame = 0; frame <= kFrames; ++frame) {
      device->ClearTarget(0xFF000000);
      device->BeginScene();
      talk.Draw();
      device->EndScene();
      const std::vector<uint32_t> screen = Screen(device);
      shares.emplace_back(At(screen, 200, 300) >> 16, At(screen, 600, 300) >> 16);
      EXPECT_EQ(At(screen, 200, 300) & 0xFF00, 0u) << "frame " << frame;
      talk.Update();
    }
    return shares;
  }

  CConfigData talkConfig;
  FakeSounds sounds;
};

TEST_F(TalkManagerRuleFadeTest, AScriptsRuleFadeChangesThePictureInTheRulesOrder) {
  const std::string rule = Rule();
  // A hard edge: a half changes all at once when a quarter of the progress (128 a frame) passes its rule
  // value, so the left half (64) goes at frame 3 and the right half (192) at frame 7.
  auto talk = Play(2, 0, rule);
  const std::vector<std::pair<int, int>> hard = Shares(*talk);
  const std::vector<std::pair<int, int>> expected = {{255, 255}, {255, 255}, {255, 255}, {0, 255}, {0, 255},
                                                     {0, 255},   {0, 255},   {0, 0},     {0, 0}};
  EXPECT_EQ(hard, expected);

  // The widest band: half way the old scene's share is the rule value itself, and the halves fade
  // through every step in between rather than at once.
  talk = Play(2, 255, rule);
  const std::vector<std::pair<int, int>> soft = Shares(*talk);
  EXPECT_EQ(soft.front(), std::make_pair(255, 255));
  EXPECT_NEAR(soft[kFrames / 2].first, 64, 3);
  EXPECT_NEAR(soft[kFrames / 2].second, 192, 3);
  EXPECT_EQ(soft.back(), std::make_pair(0, 0));
  for (size_t frame = 1; frame < soft.size(); ++frame) {
    EXPECT_LE(soft[frame].first, soft[frame - 1].first) << frame;
    EXPECT_LE(soft[frame].second, soft[frame - 1].second) << frame;
    EXPECT_LE(soft[frame].first, soft[frame].second) << "the left half leads, frame " << frame;
  }
}

TEST_F(TalkManagerRuleFadeTest, ARuleThatDoesNotLoadIsAFailureAndTheChangeCrossFades) {
  auto talk = Play(2, 0, dir.Engine("ef/none.bmp"));
  const std::vector<std::pair<int, int>> shares = Shares(*talk);
  for (const auto& [left, right] : shares) EXPECT_NEAR(left, right, 1) << "one fade over the whole screen";
  EXPECT_NEAR(shares[kFrames / 2].first, 127, 2);
  EXPECT_FALSE(talk->LoadBitmapFadeRule(dir.Engine("ef/none.bmp"), 800, 600));
  EXPECT_TRUE(talk->LoadBitmapFadeRule(Rule(), 800, 600));
}

}  // namespace

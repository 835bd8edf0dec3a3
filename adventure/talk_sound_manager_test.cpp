#include "adventure/talk_sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adventure/testing/fake_sound.h"
#include "adventure/testing/recording_target.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/timer/interval_timer.h"
#include "platform/testing/wait_for.h"
#include "sound/testing/ogg_fixture.h"
#include "sound/testing/sound_test_env.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace AppFrame = VuskGameSDK4th::Base::AppFrame;
namespace Timer = VuskGameSDK4th::Base::Timer;
using platform::testing::WaitFor;

namespace {


// Real sounds on the null output, made by the manager's own factory, with the test thread as the game thread.
class TalkSoundTest : public soundtest::SoundTestEnvironment {
 protected:
  TalkSoundTest() : config(adventuretest::ScreenOf800x600()) {
    config.Reset();
    app.timer = &timer;
  }
  // Fades and repetition run on the interval timer, which waits in real time.
  bool UseVirtualClock() const override { return false; }
  void SetUp() override {
    SoundTestEnvironment::SetUp();
    AddFile("bgm\\01.ogg", soundtest::MakeOggSweep(3.0));
    AddFile("se\\01.ogg", soundtest::MakeOggSweep(0.3));
    AddFile("voice\\a01.ogg", soundtest::MakeOggSweep(0.5));
    AppFrame::CAppManager::GetInstance().RegisterAppBase(&app);
  }
  void TearDown() override {
    AppFrame::CAppManager::GetInstance().UnregisterAppBase(&app);
    SoundTestEnvironment::TearDown();
  }

  // The application the game thread runs: the sound device's window and an interval timer.
  Timer::CIntervalTimer timer;
  appframetest::StubApp app{soundtest::TestWindow()};
  CConfigData config;
};

TEST_F(TalkSoundTest, TheLoaderOpensQueuedFilesForTheGameWindow) {
  CTalkSoundManager sounds(&config);
  EXPECT_TRUE(sounds.Preload(0, 1, "bgm\\01.ogg"));
  EXPECT_TRUE(sounds.Preload(0, 1, "bgm\\01.ogg"));  // once per file and channel
  EXPECT_TRUE(sounds.Preload(2, 0, "voice\\a01.ogg"));
  EXPECT_TRUE(sounds.Preload(1, 5, "se\\missing.ogg"));
  EXPECT_EQ(sounds.GetPreloadCount(), 3u);
  ASSERT_TRUE(WaitFor([&] { return sounds.GetPreloadedCount() == 3; }));
  const auto attached = AppFrame::CAppManager::GetInstance().GetAttachedThreads(AppFrame::CAppManager::CallingThreadId());
  EXPECT_NE(std::find(attached.begin(), attached.end(), sounds.GetLoaderThreadId()), attached.end());

  // Opened on the loader, the sound found the game's window through the attachment: it plays.
  EXPECT_TRUE(sounds.Load(0, 1, "bgm\\01.ogg"));
  EXPECT_EQ(sounds.GetPreloadCount(), 2u);
  EXPECT_TRUE(sounds.SetVolume(0, 1, 100));
  EXPECT_TRUE(sounds.Play(0, 1, 0, 0, 0.0));
  EXPECT_TRUE(sounds.IsPlaying(0, 1));

  // A queued file that did not open is still the channel's sound, and plays nothing.
  EXPECT_TRUE(sounds.Load(1, 5, "se\\missing.ogg"));
  EXPECT_FALSE(sounds.Play(1, 5, 1, 0, 0.0));
  EXPECT_FALSE(sounds.IsPlaying(1, 5));

  // Another channel opens the file itself; the queued sound waits for its own channel or the clear.
  EXPECT_TRUE(sounds.Load(2, 3, "voice\\a01.ogg"));
  EXPECT_EQ(sounds.GetPreloadCount(), 1u);
  sounds.ClearPreload();
  EXPECT_EQ(sounds.GetPreloadCount(), 0u);
  EXPECT_TRUE(sounds.Load(2, 0, "voice\\a01.ogg"));
  EXPECT_TRUE(sounds.Play(2, 0, 1, 0, 0.0));
  EXPECT_TRUE(sounds.IsPlaying(2, 0));
}

TEST_F(TalkSoundTest, RestoreRestartsOnlyLoopingChannels) {
  TalkSoundManagerData saved;
  {
    CTalkSoundManager sounds(&config);
    ASSERT_TRUE(sounds.Load(0, 2, "bgm\\01.ogg"));
    sounds.SetVolume(0, 2, 70);
    sounds.SetPan(0, 2, -20);
    ASSERT_TRUE(sounds.Play(0, 2, 0, 0, 0.0));
    ASSERT_TRUE(sounds.Load(1, 0, "se\\01.ogg"));
    ASSERT_TRUE(sounds.Play(1, 0, 1, 0, 0.0));
    ASSERT_TRUE(sounds.Load(2, 4, "voice\\a01.ogg"));
    ASSERT_TRUE(sounds.Play(2, 4, 0, 0, 0.0));
    ASSERT_TRUE(sounds.Stop(2, 4, 0));
    saved = sounds.GetState();
  }
  EXPECT_TRUE(saved.m_Sound[0][2].m_bLoop);
  EXPECT_FALSE(saved.m_Sound[1][0].m_bLoop);
  EXPECT_FALSE(saved.m_Sound[2][4].m_bLoop) << "stopped since";

  CTalkSoundManager sounds(&config);
  ASSERT_TRUE(sounds.Load(1, 9, "se\\01.ogg"));  // whatever was there before goes
  sounds.Restore(saved);
  EXPECT_TRUE(sounds.IsPlaying(0, 2));
  EXPECT_FALSE(sounds.IsPlaying(1, 0));
  EXPECT_FALSE(sounds.IsPlaying(2, 4));
  const TalkSoundManagerData now = sounds.GetState();
  EXPECT_EQ(now.m_Sound[1][9].m_FileName, "");
  for (const auto& [group, index] : {std::pair{0, 2}, std::pair{1, 0}, std::pair{2, 4}}) {
    const SOUND_DATA& before = saved.m_Sound[group][index];
    const SOUND_DATA& after = now.m_Sound[group][index];
    EXPECT_EQ(after.m_FileName, before.m_FileName) << group << ':' << index;
    EXPECT_EQ(after.m_Volume, before.m_Volume);
    EXPECT_EQ(after.m_Pan, before.m_Pan);
    EXPECT_EQ(after.m_bLoop, before.m_bLoop);
  }
}

// The game thread queues, takes, clears and reads the state while the loader opens: nothing is shared
// outside the channel lock, and the manager goes with files still queued without waiting for them.
TEST_F(TalkSoundTest, TheGameThreadAndTheLoaderShareTheQueue) {
  const char* files[] = {"bgm\\01.ogg", "se\\01.ogg", "voice\\a01.ogg", "se\\missing.ogg"};
  for (int round = 0; round < 4; ++round) {
    CTalkSoundManager sounds(&config);
    for (int index = 0; index < 12; ++index) {
      sounds.Preload(index % 3, index, files[index % 4]);
      if (index % 4 == 3) sounds.Load(index % 3, index - 2, files[(index - 2) % 4]);
      if (index % 5 == 4) sounds.GetState();
      if (index == 6) config.SetSetting(8, 40 + round);
    }
    if (round % 2 == 0) {
      ASSERT_TRUE(WaitFor([&] { return sounds.GetPreloadedCount() == sounds.GetPreloadCount(); }));
      for (int index = 0; index < 12; index += 2) EXPECT_TRUE(sounds.Load(index % 3, index, files[index % 4]));
      sounds.ClearPreload();
      EXPECT_EQ(sounds.GetPreloadCount(), 0u);
    }
  }
}

// Made by the fakes: these read only what the manager stores and sends.
class TalkSoundDataTest : public ::testing::Test {
 protected:
  TalkSoundDataTest() : config(adventuretest::ScreenOf800x600()) { config.Reset(); }
  CConfigData config;
  adventuretest::FakeSounds fakes;
};

// A sound effect queued for a picture layer's own slot: opened by the loader, handed over once by its file
// and never to a channel, and let go with the queue when no layer takes it.
TEST_F(TalkSoundDataTest, ALayersSoundIsOpenedAheadAndHandedOverOnce) {
  CTalkSoundManager sounds(&config, fakes.Factory());
  sounds.PreloadLayerSound("se\\a.ogg");
  sounds.PreloadLayerSound("se\\a.ogg");  // once per file
  sounds.PreloadLayerSound("se\\b.ogg");
  ASSERT_EQ(sounds.GetPreloadCount(), 2u);
  ASSERT_TRUE(WaitFor([&] { return sounds.GetPreloadedCount() == 2; }));
  EXPECT_TRUE(sounds.Load(1, 0, "se\\a.ogg"));
  EXPECT_EQ(sounds.GetPreloadCount(), 2u) << "a channel opens its own";
  const std::unique_ptr<VuskGameSDK4th::Base::Sound::CSoundEx> a = sounds.TakeLayerSound("se\\a.ogg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<adventuretest::FakeSound*>(a.get())->File(), "se\\a.ogg");
  EXPECT_EQ(sounds.TakeLayerSound("se\\a.ogg"), nullptr) << "handed over already";
  EXPECT_EQ(sounds.TakeLayerSound("se\\c.ogg"), nullptr) << "never queued";
  sounds.ClearPreload();
  EXPECT_EQ(sounds.GetPreloadCount(), 0u);
  EXPECT_EQ(sounds.TakeLayerSound("se\\b.ogg"), nullptr) << "let go with the queue";
}

TEST_F(TalkSoundDataTest, TheLevelOfAChannelVolume) {
  struct Case {
    int group, music, effects, voices, voiceType, volume, level;
  };
  const Case cases[] = {
      {0, 80, 100, 100, 100, 100, 800},
      {1, 100, 50, 100, 100, 30, 150},
      {2, 100, 100, 80, 50, 100, 400},
      {2, 100, 100, 33, 50, 50, 80},  // every division by 100 drops the rest: 33 x 50 / 100 = 16, x 50 / 100 = 8
      {0, 100, 100, 100, 100, 0, 0},
      {3, 100, 100, 100, 100, 100, 0},
      {-1, 100, 100, 100, 100, 100, 0},
      {0, 100, 100, 100, 100, 250, 1000},         // beyond the range of a sound's level
      {1, 100, 100, 100, 100, -40, 0},
      {0, 100, 100, 100, 100, INT32_MAX, 1000},   // no overflow on the way
      {2, 100, 100, 100, 100, INT32_MIN, 0},
  };
  CTalkSoundManager sounds(&config, fakes.Factory());
  for (const Case& c : cases) {
    config.SetSetting(8, c.music);
    config.SetSetting(9, c.effects);
    config.SetSetting(10, c.voices);
    config.SetSetting(CConfigData::kVoiceTypeVolumeBase, c.voiceType);
    EXPECT_EQ(sounds.VolumeLevel(c.group, c.volume, "voice\\a01.ogg"), c.level)
        << "group " << c.group << " volume " << c.volume;
  }
}

TEST_F(TalkSoundDataTest, TheLoopFlagTellsWhatPlaysWithoutEnd) {
  struct Case {
    const char* what;
    void (*run)(CTalkSoundManager&);
    bool loop;
  };
  const Case cases[] = {
      {"repeat 0", [](CTalkSoundManager& s) { s.Play(0, 0, 0, 0, 0.0); }, true},
      {"repeat 0 faded in", [](CTalkSoundManager& s) { s.Play(0, 0, 0, 300, 0.0); }, true},
      {"once", [](CTalkSoundManager& s) { s.Play(0, 0, 1, 0, 0.0); }, false},
      {"three times", [](CTalkSoundManager& s) { s.Play(0, 0, 3, 0, 0.0); }, false},
      {"stopped",
       [](CTalkSoundManager& s) {
         s.Play(0, 0, 0, 0, 0.0);
         s.Stop(0, 0, 0);
       },
       false},
      {"faded out",
       [](CTalkSoundManager& s) {
         s.Play(0, 0, 0, 0, 0.0);
         s.Stop(0, 0, 500);
       },
       false},
      {"loaded again",
       [](CTalkSoundManager& s) {
         s.Play(0, 0, 0, 0, 0.0);
         s.Load(0, 0, "bgm\\02.ogg");
       },
       false},
      {"looping after a single play", [](CTalkSoundManager& s) {
         s.Play(0, 0, 1, 0, 0.0);
         s.Play(0, 0, 0, 0, 0.0);
       },
       true},
  };
  for (const Case& c : cases) {
    CTalkSoundManager sounds(&config, fakes.Factory());
    ASSERT_TRUE(sounds.Load(0, 0, "bgm\\01.ogg"));
    c.run(sounds);
    EXPECT_EQ(sounds.GetState().m_Sound[0][0].m_bLoop, c.loop) << c.what;
  }
}

}  // namespace

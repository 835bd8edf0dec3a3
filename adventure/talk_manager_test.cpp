#include "adventure/talk_manager.h"

#include <gtest/gtest.h>

#include "adventure/testing/recording_target.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

std::string TestScript(const char* stem) { return std::string(ADVENTURE_TESTDATA_DIR) + "/scr/" + stem + ".txt"; }

class TalkManagerTest : public ::testing::Test {
 protected:
  TalkManagerTest() : config(adventuretest::ScreenOf800x600()) {
    config.Reset();
    SetPreloadAheadGates(0, 0);
  }
  ~TalkManagerTest() override { SetPreloadAheadGates(-1, -1); }

  // Frames until the script is over (at most `limit`).
  int PlayThrough(CTalkManager& talk, int limit = 1000) {
    int frames = 0;
    while (!talk.IsScriptEnd() && frames < limit) {
      talk.Update();
      ++frames;
    }
    return frames;
  }

  CConfigData config;
};

TEST_F(TalkManagerTest, PlaysAScriptToItsEndAndRecordsItAsRead) {
  CTalkManager talk(&config, false);
  ASSERT_TRUE(talk.PlayScript(TestScript("flow")));
  const std::string name = TestScript("flow");
  // Frame by frame up to the wait: 500 ms at 60 frames a second.
  int frames = 0;
  while (talk.GetState().m_WaitFrames == 0 && frames < 50) {
    talk.Update();
    ++frames;
  }
  EXPECT_EQ(talk.GetState().m_WaitFrames, 32);
  EXPECT_TRUE(talk.GetState().m_bWaitClickEnds);
  EXPECT_TRUE(talk.IsWaiting());
  talk.Update();
  EXPECT_EQ(talk.GetState().m_WaitFrames, 31);

  EXPECT_LT(PlayThrough(talk), 1000);
  const TalkManagerData state = talk.GetState();
  ASSERT_EQ(state.m_Message.m_Log.size(), 3u);
  EXPECT_EQ(state.m_Message.m_Log[0].m_Text, "Outside the replay gallery only.");
  EXPECT_EQ(state.m_Message.m_Log[1].m_Text, "(log only)");
  EXPECT_EQ(state.m_Message.m_Log[2].m_Voice, "voice\\aya001.ogg");
  EXPECT_EQ(state.m_Message.m_Log[2].m_Volume, 90);
  EXPECT_FALSE(state.m_Message.m_bWindowShown);
  EXPECT_TRUE(state.m_bZangekiWait);
  EXPECT_EQ(state.m_ScriptName, name);
  EXPECT_EQ(state.m_CommandId, 0u) << "at the end";
  CScriptReadChecker& read = config.GetReadChecker();
  EXPECT_TRUE(read.IsEndRead(name));
  for (uint32_t id : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 40u, 41u}) EXPECT_TRUE(read.IsRead(name, id)) << id;
}

TEST_F(TalkManagerTest, TheReplayVariantTakesTheReplayBranch) {
  CTalkManager talk(&config, true);
  ASSERT_TRUE(talk.PlayScript(TestScript("flow")));
  PlayThrough(talk);
  EXPECT_TRUE(talk.IsScriptEnd());
  EXPECT_EQ(talk.GetState().m_Message.m_Log.size(), 2u);
}

TEST_F(TalkManagerTest, ALoopWithoutAnEndKeepsTheGameResponsive) {
  CTalkManager talk(&config, false);
  ASSERT_TRUE(talk.PlayScript(TestScript("cycle")));
  for (int frame = 0; frame < 3; ++frame) talk.Update();  // each frame returns
  EXPECT_FALSE(talk.IsScriptEnd());
}

TEST_F(TalkManagerTest, WaitsFollowTheWaitSpeedAndTheWaitSwitch) {
  CTalkManager talk(&config, false);
  struct Case {
    int waitSpeed;
    bool fixed;
    int expected;
  };
  for (const Case& c : {Case{100, false, 60}, Case{0, false, 120}, Case{200, false, 0}, Case{150, false, 30},
                        Case{0, true, 60}}) {
    config.SetSetting(12, c.waitSpeed);
    talk.SetWait(60, c.fixed, false, false, false);
    EXPECT_EQ(talk.GetState().m_WaitFrames, c.expected) << c.waitSpeed << ' ' << c.fixed;
  }
  config.SetSetting(12, 100);
  config.SetSetting(2, 0);  // waits off: a fixed wait survives, others end
  talk.SetWait(60, true, false, false, false);
  talk.Update();
  EXPECT_EQ(talk.GetState().m_WaitFrames, 59);
  talk.SetWait(60, false, true, false, false);
  talk.Update();
  EXPECT_EQ(talk.GetState().m_WaitFrames, 0);
  EXPECT_FALSE(talk.IsWaiting());
}

TEST_F(TalkManagerTest, ReadOnlySkipSkipsOnlyWhatWasReadBefore) {
  config.SetSetting(7, 1);
  {
    CTalkManager talk(&config, false);
    talk.SetSkipMode(true);
    EXPECT_FALSE(talk.IsSkipping()) << "no script";
    ASSERT_TRUE(talk.PlayScript(TestScript("flow")));
    EXPECT_FALSE(talk.IsSkipping()) << "never read";
    PlayThrough(talk);
  }
  CTalkManager again(&config, false);
  again.SetSkipMode(true);
  ASSERT_TRUE(again.PlayScript(TestScript("flow")));
  EXPECT_TRUE(again.IsSkipping());
  config.SetSetting(7, 0);
  again.SetSkipMode(false);
  EXPECT_FALSE(again.IsSkipping());
}

TEST_F(TalkManagerTest, AScriptThatDoesNotLoadLeavesNothingToRun) {
  CTalkManager talk(&config, false);
  EXPECT_FALSE(talk.PlayScript("scr\\missing.txt"));
  talk.Update();
  EXPECT_TRUE(talk.IsScriptEnd());
}

}  // namespace

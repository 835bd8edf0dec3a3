#include "base/timer/fps_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/log_capture.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {
namespace {

class FPSTimerTest : public ::testing::Test {
 protected:
  platform::VirtualClock m_Clock{5000};
  void SetUp() override { platform::SetClockForTesting(&m_Clock); }
  void TearDown() override { platform::SetClockForTesting(nullptr); }

  // Runs WaitFrame `count` times with no work in between and returns how far each call moved the clock.
  std::vector<uint64_t> Sleeps(CFPSTimer& pacer, int count) {
    std::vector<uint64_t> result;
    for (int i = 0; i < count; ++i) {
      uint64_t before = m_Clock.NowMs();
      pacer.WaitFrame();
      result.push_back(m_Clock.NowMs() - before);
    }
    return result;
  }
};

TEST_F(FPSTimerTest, SixtyFramesASecondAlternateSixteenAndSeventeen) {
  CFPSTimer pacer;
  EXPECT_EQ(pacer.GetFPS(), 60);
  // The period is 65536000 / 60 = 1092266 (16.666 ms, truncated). Frame k ends at
  // floor(k * 1092266 / 65536): 16, 33, 49, 66, 83, 99, 116, 133, 149 ... so after the first two frames
  // the rhythm is 16, 17, 17 and a second holds 60 frames to within a millisecond.
  EXPECT_EQ(Sleeps(pacer, 9), (std::vector<uint64_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
  std::vector<uint64_t> second = Sleeps(pacer, 60);
  uint64_t total = 0;
  for (uint64_t ms : second) total += ms;
  EXPECT_EQ(total, 1000u);
}

TEST_F(FPSTimerTest, StallOverQuarterSecondIsForgiven) {
  CFPSTimer pacer;
  m_Clock.Advance(16 + 300);
  pacer.WaitFrame();
  EXPECT_FALSE(pacer.IsLate());
  EXPECT_EQ(Sleeps(pacer, 1), (std::vector<uint64_t>{17})) << "the next frame is a full period";
}

TEST_F(FPSTimerTest, ThreeFramesLateSetsLateAndNextFramesCatchUp) {
  CFPSTimer pacer;
  m_Clock.Advance(16 + 60);
  pacer.WaitFrame();
  EXPECT_TRUE(pacer.IsLate());
  // 60 ms behind: the frames of 17, 16 and 17 ms take no sleep (43, 27 and 10 ms still behind), then
  // the schedule is caught up and the fourth frame sleeps its remaining 7 ms.
  EXPECT_EQ(Sleeps(pacer, 4), (std::vector<uint64_t>{0, 0, 0, 7}));
  EXPECT_FALSE(pacer.IsLate());
}

TEST_F(FPSTimerTest, TwoFramesLateIsNotLate) {
  CFPSTimer pacer;
  m_Clock.Advance(16 + 47);
  pacer.WaitFrame();
  EXPECT_FALSE(pacer.IsLate());
}

TEST_F(FPSTimerTest, CheckOverrunRestartsScheduleAfterTwoPeriods) {
  struct Case {
    uint64_t updateMs;
    uint64_t expectedSleep;
  };
  // At 60 frames a second two whole periods are 32 ms. Without a restart the 30 ms update is 14 ms late,
  // so no sleep; after 40 ms the schedule restarts and the next frame is a full 16 ms.
  for (Case c : {Case{30, 0}, Case{31, 0}, Case{32, 16}, Case{40, 16}}) {
    CFPSTimer pacer;
    pacer.BeginFrame();
    m_Clock.Advance(c.updateMs);
    pacer.CheckOverrun();
    EXPECT_EQ(Sleeps(pacer, 1), (std::vector<uint64_t>{c.expectedSleep})) << c.updateMs << " ms of update";
  }
}

TEST_F(FPSTimerTest, SetFPSResetsOnlyOnChange) {
  CFPSTimer pacer;
  m_Clock.Advance(5);
  pacer.SetFPS(60);  // same rate: the schedule goes on
  EXPECT_EQ(Sleeps(pacer, 1), (std::vector<uint64_t>{11}));
  m_Clock.Advance(5);
  pacer.SetFPS(30);  // new rate: restarts from now with 33.333 ms frames
  EXPECT_EQ(pacer.GetFPS(), 30);
  EXPECT_EQ(Sleeps(pacer, 3), (std::vector<uint64_t>{33, 33, 33}));
  pacer.SetFPS(1000);
  EXPECT_EQ(Sleeps(pacer, 2), (std::vector<uint64_t>{1, 1}));
}

TEST_F(FPSTimerTest, OutOfRangeRateKeepsCurrentRateAndLogs) {
  CFPSTimer pacer;
  for (int fps : {0, -60, 1001, 100000}) {
    enginetest::LogCapture log;
    pacer.SetFPS(fps);
    EXPECT_EQ(pacer.GetFPS(), 60) << fps;
    ASSERT_EQ(log.Lines().size(), 1u) << fps;
    EXPECT_EQ(log.Lines()[0].rfind("CFPSTimer::SetFPS() ", 0), 0u);
  }
  EXPECT_EQ(Sleeps(pacer, 3), (std::vector<uint64_t>{16, 17, 16}));
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Timer

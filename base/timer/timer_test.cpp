#include "base/timer/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <memory>

#include "base/timer/normal_timer.h"
#include "base/timer/tick_timer.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {
namespace {

enum class Variant { Normal, Tick, Chosen };

std::unique_ptr<ITimer> Make(Variant v) {
  switch (v) {
    case Variant::Normal: return std::make_unique<CNormalTimer>();
    case Variant::Tick: return std::make_unique<CTickTimer>();
    case Variant::Chosen: break;
  }
  return std::make_unique<CTimer>();
}

class StopwatchTest : public ::testing::TestWithParam<Variant> {
 protected:
  // The clock starts at 0 on purpose: a zero start stamp must not be taken for "not running".
  platform::VirtualClock m_Clock{0};
  void SetUp() override { platform::SetClockForTesting(&m_Clock); }
  void TearDown() override { platform::SetClockForTesting(nullptr); }
};

TEST_P(StopwatchTest, CountsRunningTimeOnly) {
  auto timer = Make(GetParam());
  timer->Reset();
  EXPECT_EQ(timer->GetTime(), 0u);
  m_Clock.Advance(10);
  EXPECT_EQ(timer->GetTime(), 10u);

  timer->Pause();
  m_Clock.Advance(50);
  EXPECT_EQ(timer->GetTime(), 10u);
  m_Clock.Advance(5);
  EXPECT_EQ(timer->GetTime(), 10u) << "GetTime must not restart a paused stopwatch";

  timer->Resume();
  m_Clock.Advance(7);
  EXPECT_EQ(timer->GetTime(), 17u);
  timer->Resume();  // already running: keeps its time
  m_Clock.Advance(3);
  EXPECT_EQ(timer->GetTime(), 20u);

  timer->Stop();
  m_Clock.Advance(100);
  EXPECT_EQ(timer->GetTime(), 20u);
}

TEST_P(StopwatchTest, ClearAndSetTime) {
  auto timer = Make(GetParam());
  m_Clock.Advance(1000);
  timer->Clear();
  EXPECT_EQ(timer->GetTime(), 0u) << "a cleared stopwatch must not count the clock's whole value";
  m_Clock.Advance(30);
  EXPECT_EQ(timer->GetTime(), 0u);

  timer->SetTime(500);
  m_Clock.Advance(25);
  EXPECT_EQ(timer->GetTime(), 525u);
}

TEST_P(StopwatchTest, SurvivesClockWrap) {
  m_Clock.Advance(0xFFFFFFF0ull);
  auto timer = Make(GetParam());
  timer->Reset();
  m_Clock.Advance(0x20);
  EXPECT_EQ(timer->GetTime(), 0x20u);
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& info) {
  switch (info.param) {
    case Variant::Normal: return "Normal";
    case Variant::Tick: return "Tick";
    case Variant::Chosen: break;
  }
  return "Chosen";
}

INSTANTIATE_TEST_SUITE_P(Variants, StopwatchTest,
                         ::testing::Values(Variant::Normal, Variant::Tick, Variant::Chosen), VariantName);

}  // namespace
}  // namespace VuskGameSDK4th::Base::Timer

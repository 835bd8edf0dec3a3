#include "base/timer/interval_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/testing/wait_for.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::Timer {
namespace {

using std::chrono::milliseconds;

class Callback : public Template::function_callback {
 public:
  explicit Callback(std::function<void()> body, std::atomic<int>* destroyed = nullptr)
      : m_Body(std::move(body)), m_Destroyed(destroyed) {}
  ~Callback() override {
    if (m_Destroyed) ++*m_Destroyed;
  }
  void Call() override { m_Body(); }

 private:
  std::function<void()> m_Body;
  std::atomic<int>* m_Destroyed;
};

// The timer thread runs for real; only its clock is virtual. Waits for a condition on the real clock
// with a generous bound, and "settles" long enough for a wrong extra call to show up.
using platform::testing::WaitFor;
void Settle() { std::this_thread::sleep_for(milliseconds(30)); }

class IntervalTimerTest : public ::testing::Test {
 protected:
  platform::VirtualClock m_Clock{10000};
  void SetUp() override { platform::SetClockForTesting(&m_Clock); }
  void TearDown() override { platform::SetClockForTesting(nullptr); }
};

TEST_F(IntervalTimerTest, IdsStartAtTwoAndNullCallableIsRefused) {
  CIntervalTimer timer;
  EXPECT_EQ(timer.Add(nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(timer.Add(new Callback([] {}), 1000, 1000, 0), 2u);
  EXPECT_EQ(timer.Add(new Callback([] {}), 1000, 1000, 0), 3u);
}

TEST_F(IntervalTimerTest, CallsAfterFirstDelayThenEachIntervalFromThePreviousCall) {
  CIntervalTimer timer;
  std::atomic<int> calls{0};
  timer.Add(new Callback([&] { ++calls; }), 100, 15, 0);
  m_Clock.Advance(99);
  Settle();
  EXPECT_EQ(calls, 0);
  m_Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  m_Clock.Advance(14);
  Settle();
  EXPECT_EQ(calls, 1);
  m_Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return calls == 2; }));
  // Ten intervals at once make one call: the next is measured from that call, not caught up.
  m_Clock.Advance(150);
  ASSERT_TRUE(WaitFor([&] { return calls == 3; }));
  Settle();
  EXPECT_EQ(calls, 3);
}

TEST_F(IntervalTimerTest, RepeatCountEndsTheEntryAndFreesIt) {
  CIntervalTimer timer;
  std::atomic<int> calls{0};
  std::atomic<int> destroyed{0};
  uint32_t id = timer.Add(new Callback([&] { ++calls; }, &destroyed), 0, 10, 3);
  // Each interval is given only once the call before it has been seen, so a slow timer thread cannot
  // merge two of them into one call.
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  for (int call = 2; call <= 3; ++call) {
    m_Clock.Advance(10);
    ASSERT_TRUE(WaitFor([&] { return calls == call; }));
  }
  timer.WaitRemoved(id);
  EXPECT_EQ(destroyed, 1) << "the callable goes with its entry";
  m_Clock.Advance(10);
  Settle();
  EXPECT_EQ(calls, 3);
}

TEST_F(IntervalTimerTest, CallbackMayKillItselfAndAddEntries) {
  CIntervalTimer timer;
  std::atomic<int> calls{0};
  std::atomic<int> addedCalls{0};
  std::atomic<uint32_t> self{0};
  self = timer.Add(new Callback([&] {
                     if (++calls == 2) {
                       timer.Kill(self);
                       timer.Add(new Callback([&] { ++addedCalls; }), 0, 10, 0);
                       timer.WaitRemoved(self);  // from inside a callback: returns at once
                     }
                   }),
                   0, 10, 0);
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  m_Clock.Advance(10);
  ASSERT_TRUE(WaitFor([&] { return calls == 2 && addedCalls == 1; }));
  for (int i = 0; i < 3; ++i) {
    m_Clock.Advance(10);
    ASSERT_TRUE(WaitFor([&] { return addedCalls == 2 + i; }));
  }
  EXPECT_EQ(calls, 2) << "a killed entry is never called again";
}

TEST_F(IntervalTimerTest, PauseKeepsTheTimeThatWasLeft) {
  CIntervalTimer timer;
  std::atomic<int> calls{0};
  uint32_t id = timer.Add(new Callback([&] { ++calls; }), 100, 100, 0);
  m_Clock.Advance(95);
  timer.Pause(id);
  m_Clock.Advance(100);
  Settle();
  EXPECT_EQ(calls, 0);
  timer.Resume(id);
  m_Clock.Advance(4);
  Settle();
  EXPECT_EQ(calls, 0);
  m_Clock.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
}

TEST_F(IntervalTimerTest, WaitRemovedAfterKillReturnsWhileRunningAndWhenStopped) {
  CIntervalTimer timer;
  std::atomic<int> destroyed{0};
  uint32_t first = timer.Add(new Callback([] {}, &destroyed), 1000, 1000, 0);
  uint32_t second = timer.Add(new Callback([] {}, &destroyed), 1000, 1000, 0);
  Settle();
  timer.Kill(first);
  timer.WaitRemoved(first);
  EXPECT_EQ(destroyed, 1);

  // With the thread stopped nothing else would ever free the entry.
  timer.Stop();
  timer.Join();
  timer.Kill(second);
  timer.WaitRemoved(second);
  EXPECT_EQ(destroyed, 2);
  timer.WaitRemoved(12345);  // no such entry
}

TEST_F(IntervalTimerTest, DestructionDeletesEveryCallable) {
  std::atomic<int> destroyed{0};
  {
    CIntervalTimer timer;
    timer.Add(new Callback([] {}, &destroyed), 0, 5, 0);
    timer.Add(new Callback([] {}, &destroyed), 5000, 5, 0);
    Settle();
  }
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Timer

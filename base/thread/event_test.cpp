#include "base/thread/event.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/thread/event_manual.h"

using VuskGameSDK4th::Base::Thread::CEvent;
using VuskGameSDK4th::Base::Thread::CEventManual;
using VuskGameSDK4th::Base::Thread::IEvent;

TEST(CEventTest, AutoResetIsConsumedByAWaitManualStaysSetFlagFollowsSetAndReset) {
  CEvent autoEvent;
  CEventManual manualEvent;
  struct Case {
    IEvent* event;
    DWORD secondWait;
  };
  for (Case c : {Case{&autoEvent, WAIT_TIMEOUT}, Case{&manualEvent, WAIT_OBJECT_0}}) {
    IEvent& e = *c.event;
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
    e.Set();
    EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(e.Wait(0), c.secondWait);
    EXPECT_TRUE(e.IsSet()) << "a wait never changes the flag";
    e.Reset();
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
  }
}

TEST(CEventTest, WaitDoesNotBlockSetters) {
  CEvent event;
  DWORD result = 0;
  std::thread waiter([&] { result = event.Wait(INFINITE); });
  event.Set();  // would deadlock if the waiter held the event's section
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(CEventTest, ClosedEventDoesNothingAndCreateReplacesTheHandle) {
  CEventManual event;
  event.Set();
  event.Close();
  EXPECT_EQ(event.GetHandle(), nullptr);
  EXPECT_EQ(event.Wait(0), WAIT_FAILED);
  event.Reset();
  EXPECT_TRUE(event.IsSet()) << "Reset on a closed event does nothing";
  event.Close();
  EXPECT_TRUE(event.Create());
  EXPECT_NE(event.GetHandle(), nullptr);
  EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT) << "a new event starts non-signalled";
  event.Set();
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0) << "still manual-reset after Create";
}

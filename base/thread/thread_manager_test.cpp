#include "base/thread/thread_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "base/thread/event_manual.h"
#include "platform/testing/wait_for.h"

using VuskGameSDK4th::Base::Template::function_callback;
using VuskGameSDK4th::Base::Thread::CEventManual;
using VuskGameSDK4th::Base::Thread::CThreadManager;
using VuskGameSDK4th::Base::Thread::IThread;

namespace {

// A thread that registers with a registry of the test's own (the process-wide one can stop only once),
// runs an optional action, and stays registered until it is stopped.
class FakeThread : public IThread {
 public:
  FakeThread(CThreadManager& manager, std::function<void(FakeThread&)> action = {})
      : m_manager(manager), m_action(std::move(action)) {
    m_thread = std::thread([this] {
      m_id = GetCurrentThreadId();
      m_manager.Register(this);
      m_registered.Set();
      if (m_action) m_action(*this);
      m_stopped.Wait(INFINITE);
      m_manager.Unregister(this);
    });
    m_registered.Wait(INFINITE);
  }
  ~FakeThread() override {
    Stop();
    m_thread.join();
  }

  void Stop() override {
    ++m_stopCalls;
    m_stopped.Set();
  }
  DWORD GetThreadId() override { return m_id; }
  void ForgetId() { m_id = static_cast<DWORD>(-1); }
  int StopCalls() const { return m_stopCalls; }

  void ThreadProc() override {}
  bool Start(int) override { return false; }
  void Join() override {}
  DWORD Suspend() override { return 0; }
  DWORD Resume() override { return 0; }
  bool IsRunning() override { return !m_stopped.IsSet(); }
  int GetPriority() override { return 0; }
  bool SetPriority(int) override { return false; }
  DWORD WaitStop(DWORD) override { return 0; }
  void OnStop() override {}
  bool StartCallback(function_callback*, int) override { return false; }
  void SetCallback(function_callback*) override {}

 private:
  CThreadManager& m_manager;
  std::function<void(FakeThread&)> m_action;
  std::atomic<DWORD> m_id{0};
  std::atomic<int> m_stopCalls{0};
  CEventManual m_registered;
  CEventManual m_stopped;
  std::thread m_thread;
};

}  // namespace

TEST(CThreadManagerTest, StopAllStopsEveryThreadOnlyTheFirstTime) {
  CThreadManager manager;
  {
    FakeThread a(manager);
    FakeThread b(manager);
    EXPECT_EQ(manager.GetCount(), 2u);
    EXPECT_TRUE(manager.StopAll());  // from a thread that is not registered: returns when none is left
    EXPECT_EQ(manager.GetCount(), 0u);
    // Stop is sent again to whoever is left after each change of the registry.
    EXPECT_GE(a.StopCalls(), 1);
    EXPECT_GE(b.StopCalls(), 1);
  }
  FakeThread late(manager);
  EXPECT_FALSE(manager.StopAll());
  EXPECT_EQ(late.StopCalls(), 0) << "a second StopAll stops nothing";
  EXPECT_EQ(manager.GetCount(), 1u);
}

TEST(CThreadManagerTest, StopAllFromARegisteredThreadReturnsWithItselfLeft) {
  CThreadManager manager;
  FakeThread other(manager);
  std::atomic<bool> result{false};
  std::atomic<size_t> leftAfter{99};
  CEventManual done;
  FakeThread caller(manager, [&](FakeThread&) {
    result = manager.StopAll();
    leftAfter = manager.GetCount();
    done.Set();
  });
  done.Wait(INFINITE);
  EXPECT_TRUE(result);
  EXPECT_EQ(leftAfter, 1u);
  EXPECT_GE(other.StopCalls(), 1);
}

TEST(CThreadManagerTest, StopAllFromAThreadBeingJoinedStillFindsItself) {
  // Join clears the object's id before the body has ended; a body that then calls StopAll must still be
  // taken for the caller, or StopAll would wait for itself forever.
  CThreadManager manager;
  std::atomic<bool> result{false};
  CEventManual done;
  FakeThread caller(manager, [&](FakeThread& self) {
    self.ForgetId();
    result = manager.StopAll();
    done.Set();
  });
  EXPECT_EQ(done.Wait(10000), WAIT_OBJECT_0) << "StopAll did not return";
  EXPECT_TRUE(result);
}

TEST(CThreadManagerTest, WaitAllReturnsOnceTheRegistryIsEmpty) {
  CThreadManager manager;
  manager.WaitAll();  // empty: at once
  auto* thread = new FakeThread(manager);
  std::thread stopper([thread] { thread->Stop(); });
  manager.WaitAll();
  EXPECT_EQ(manager.GetCount(), 0u);
  stopper.join();
  delete thread;
}

TEST(CThreadManagerTest, EveryWaitAllCallerReturnsOnceTheRegistryIsEmpty) {
  // Kept alive on failure: a waiter that never returns must not outlive the registry it waits on.
  auto* manager = new CThreadManager;
  auto* thread = new FakeThread(*manager);
  std::atomic<int> returned{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&] {
    manager->WaitAll();
    ++returned;
  });
  // Give both time to block; the result must not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  thread->Stop();
  if (!platform::testing::WaitFor([&] { return returned >= 2; })) {
    for (auto& waiter : waiters) waiter.detach();
    FAIL() << "a WaitAll caller still waits on an empty registry";
  }
  for (auto& waiter : waiters) waiter.join();
  delete thread;
  delete manager;
}

TEST(CThreadManagerTest, UnregisterRemovesOneEntry) {
  CThreadManager manager;
  FakeThread thread(manager);
  manager.Register(&thread);
  EXPECT_EQ(manager.GetCount(), 2u);
  manager.Unregister(&thread);
  EXPECT_EQ(manager.GetCount(), 1u);
  manager.Unregister(nullptr);  // not registered: nothing happens
  EXPECT_EQ(manager.GetCount(), 1u);
}

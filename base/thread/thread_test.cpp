#include "base/thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/template/function_callback_vm0.h"
#include "base/thread/thread_manager.h"
#include "platform/profile.h"

using VuskGameSDK4th::Base::Template::function_callback_v;
using VuskGameSDK4th::Base::Template::function_callback_vm0;
using VuskGameSDK4th::Base::Thread::CEventManual;
using VuskGameSDK4th::Base::Thread::CThread;
using VuskGameSDK4th::Base::Thread::CThreadManager;

namespace {

// A thread class whose body is given by the test.
class TestThread : public CThread {
 public:
  explicit TestThread(std::function<void(TestThread&)> body) : m_body(std::move(body)) {}
  ~TestThread() override { Join(); }
  void ThreadProc() override { m_body(*this); }

 private:
  std::function<void(TestThread&)> m_body;
};

void SleepUntilStopped(TestThread& self) {
  while (self.IsRunning()) self.WaitStop(INFINITE);
}

// Runs `work` on another thread; a deadlock fails the test program instead of hanging it.
void MustFinish(const char* what, std::function<void()> work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int waited = 0; !done; waited += 10) {
    if (waited > 20000) {
      std::fprintf(stderr, "%s did not finish: deadlock\n", what);
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // real time, whatever clock tests install
  }
  worker.join();
}

size_t Registered() { return CThreadManager::GetInstance()->GetCount(); }

}  // namespace

TEST(CThreadTest, StartReturnsRegisteredAndJoinEndsIt) {
  TestThread thread(&SleepUntilStopped);
  EXPECT_EQ(thread.GetThreadId(), CThread::kNoThreadId);
  EXPECT_EQ(thread.GetPriority(), 0) << "no thread yet";
  const size_t before = Registered();
  ASSERT_TRUE(thread.Start(0));
  EXPECT_EQ(Registered(), before + 1) << "registered by the time Start returns";
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_NE(thread.GetThreadId(), 0u);
  EXPECT_NE(thread.GetThreadId(), CThread::kNoThreadId);
  thread.Join();  // Stop wakes the infinite WaitStop
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(Registered(), before);
  EXPECT_EQ(thread.GetThreadId(), CThread::kNoThreadId);
}

TEST(CThreadTest, BodySeesTheRequestedPriorityFromItsFirstInstruction) {
  for (int priority : {0, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
    std::atomic<int> seen{-99};
    CEventManual seenSet;
    TestThread thread([&](TestThread& self) {
      seen = self.GetPriority();
      seenSet.Set();
      SleepUntilStopped(self);
    });
    ASSERT_TRUE(thread.Start(priority));
    seenSet.Wait(INFINITE);  // Join drops the handle, after which the priority reads 0
    EXPECT_EQ(seen, priority);
    thread.Join();
  }
}

TEST(CThreadTest, WaitStopSleepsOnlyOnItsOwnThread) {
  std::atomic<DWORD> ownWait{0};
  std::atomic<DWORD> ownZero{1};
  CEventManual measured;
  TestThread thread([&](TestThread& self) {
    ownWait = self.WaitStop(16);
    ownZero = self.WaitStop(0);
    measured.Set();
    SleepUntilStopped(self);
  });
  ASSERT_TRUE(thread.Start(0));
  EXPECT_EQ(thread.WaitStop(16), 0u) << "another thread never waits";
  EXPECT_EQ(thread.WaitStop(INFINITE), 0u);
  measured.Wait(INFINITE);
  thread.Join();
  EXPECT_EQ(ownWait, WAIT_TIMEOUT);
  EXPECT_EQ(ownZero, 0u);
}

TEST(CThreadTest, JoinFromItsOwnBodyOnlyStopsIt) {
  std::atomic<bool> stillRunning{true};
  std::atomic<DWORD> idAfterJoin{0};
  CEventManual joined;
  TestThread thread([&](TestThread& self) {
    self.Join();
    stillRunning = self.IsRunning();
    idAfterJoin = self.GetThreadId();
    joined.Set();
  });
  ASSERT_TRUE(thread.Start(0));
  const DWORD id = thread.GetThreadId();
  joined.Wait(INFINITE);
  thread.Join();
  EXPECT_FALSE(stillRunning);
  EXPECT_EQ(idAfterJoin, id) << "the handle and id stay until another thread joins";
}

TEST(CThreadTest, RestartWhileTheOldBodyStillUsesItsObject) {
  // The old body asks for its own priority on the way out; a restart must not hold the object's lock
  // while it waits for that body to end.
  std::atomic<int> runs{0};
  TestThread thread([&](TestThread& self) {
    SleepUntilStopped(self);
    self.GetPriority();
    ++runs;
  });
  ASSERT_TRUE(thread.Start(0));
  MustFinish("restart", [&] { EXPECT_TRUE(thread.Start(THREAD_PRIORITY_LOWEST)); });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(thread.IsRunning());
  thread.Join();
  EXPECT_EQ(runs, 2);
}

TEST(CThreadTest, FailedStartIsNotRunning) {
  TestThread thread(&SleepUntilStopped);
  platform::InjectFailure("_beginthreadex", 1);
  EXPECT_FALSE(thread.Start(0));
  platform::ClearFailures();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetThreadId(), 0u);
  thread.Join();  // nothing to wait for
  ASSERT_TRUE(thread.Start(0)) << "a later start works";
  thread.Join();
}

namespace {

// A callable that records its calls and its deletion, and runs until its thread is stopped.
class LoggingCallback : public function_callback_v {
 public:
  LoggingCallback(CThread** thread, std::vector<std::string>* log, std::mutex* mutex, std::string name)
      : m_thread(thread), m_log(log), m_mutex(mutex), m_name(std::move(name)) {}
  ~LoggingCallback() override { Add(m_name + " deleted"); }
  void Call() override {
    while ((*m_thread)->IsRunning()) (*m_thread)->WaitStop(INFINITE);
    Add(m_name + " finished");
  }

 private:
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_log->push_back(text);
  }
  CThread** m_thread;
  std::vector<std::string>* m_log;
  std::mutex* m_mutex;
  std::string m_name;
};

struct Counter {
  std::atomic<int> calls{0};
  void Bump() { ++calls; }
};

}  // namespace

TEST(CThreadTest, CallbackRunsInsteadOfTheBodyAndOutlivesARestart) {
  Counter counter;
  {
    CThread thread;
    ASSERT_TRUE(thread.StartCallback(new function_callback_vm0<Counter>(&counter, &Counter::Bump), 0));
    thread.Join();
    EXPECT_EQ(counter.calls, 1);
  }

  std::vector<std::string> log;
  std::mutex mutex;
  auto* thread = new CThread;
  CThread* self = thread;
  ASSERT_TRUE(thread->StartCallback(new LoggingCallback(&self, &log, &mutex, "first"), 0));
  ASSERT_TRUE(thread->StartCallback(new LoggingCallback(&self, &log, &mutex, "second"), 0));
  delete thread;  // joins the running second callback
  EXPECT_EQ(log, std::vector<std::string>({"first finished", "first deleted", "second finished", "second deleted"}));
}

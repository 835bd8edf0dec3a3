#include "platform/win_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/profile.h"
#include "platform/win_sync.h"

namespace {

struct Probe {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> id{0};
};

unsigned RecordingBody(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  probe->id = GetCurrentThreadId();
  probe->ran = true;
  return 0;
}

}  // namespace

TEST(Thread, RunsBodyAndItsHandleSignalsTheEnd) {
  Probe probe;
  unsigned id = 0;
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 1048576, &RecordingBody, &probe, 0, &id));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.id, id);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the handle outlives the thread";
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, SuspendedThreadWaitsForResumeAndKeepsItsPriority) {
  Probe probe;
  unsigned id = 0;
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 1048576, &RecordingBody, &probe, CREATE_SUSPENDED, &id));
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(probe.ran);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  for (int priority : {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(thread, priority));
    EXPECT_EQ(GetThreadPriority(thread), priority);
  }
  EXPECT_FALSE(SetThreadPriority(thread, 7));
  EXPECT_EQ(SuspendThread(thread), 1u);
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
}

TEST(Thread, InjectedCreationFailureGivesZero) {
  platform::InjectFailure("_beginthreadex", 1);
  Probe probe;
  EXPECT_EQ(_beginthreadex(nullptr, 0, &RecordingBody, &probe, 0, nullptr), 0u);
  platform::ClearFailures();
  EXPECT_FALSE(probe.ran);
}

TEST(Thread, IdsAreDistinctAndNeverZeroOrAllOnes) {
  std::set<DWORD> ids{GetCurrentThreadId()};
  std::thread([&] { ids.insert(GetCurrentThreadId()); }).join();
  EXPECT_EQ(ids.size(), 2u);
  for (DWORD id : ids) {
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, 0xFFFFFFFFu);
  }
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
}

TEST(Com, CountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  HRESULT other = E_FAIL;
  std::thread([&] {
    other = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(platform::GetComInitCountForTesting(), 0);
  CoUninitialize();  // one too many: ignored
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

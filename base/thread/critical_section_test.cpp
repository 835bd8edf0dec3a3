#include "base/thread/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/testing/log_capture.h"

using VuskGameSDK4th::Base::Thread::CCriticalLock;
using VuskGameSDK4th::Base::Thread::CCriticalSection;

namespace {
const char kLeaveWithoutEnter[] = "CCriticalSection::Leave() Enter()されていないのにLeave()が呼び出された。";
const char kDestroyedEntered[] =
    "CCriticalSection::~CCriticalSection() Leave()されていないまま解放されようとしている。";
const char kNullSection[] = "CCriticalLock::CCriticalLock() 無効なクリティカルセクションが渡された。";
const char kLockLeaveWithoutEnter[] = "CCriticalLock::Leave() Enter()されていないのにLeaveが呼び出された。";
}  // namespace

TEST(CriticalSection, LeaveOnFreshSectionLogsAndStaysUsable) {
  enginetest::LogCapture log;
  CCriticalSection section;
  section.Leave();
  EXPECT_EQ(log.Count(kLeaveWithoutEnter), 1u);
  section.Enter();
  section.Enter();  // recursive for the owner
  section.Leave();
  section.Leave();
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(CriticalSection, DestroyingEnteredSectionLogsOnceAndLeavesIt) {
  enginetest::LogCapture log;
  {
    CCriticalSection section;
    section.Enter();
    section.Enter();
  }
  EXPECT_EQ(log.Count(kDestroyedEntered), 1u);
  EXPECT_EQ(log.Count(kLeaveWithoutEnter), 0u);
}

TEST(CriticalSection, ExcludesOtherThreads) {
  CCriticalSection section;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CCriticalLock lock(&section);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}

// The holder enters again without the system's section; only its last Leave lets another thread in, so the
// work between an inner and the outer Leave is still guarded.
TEST(CriticalSection, NestedEntriesKeepOtherThreadsOutUntilTheOuterLeave) {
  CCriticalSection section;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CCriticalLock outer(&section);
      {
        CCriticalLock inner(&section);
        CCriticalLock innermost(&section);
        ++counter;
      }
      const int seen = counter;
      counter = seen + 1;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 80000);
}

TEST(CriticalLock, NullSectionOnlyCounts) {
  enginetest::LogCapture log;
  {
    CCriticalLock lock(nullptr);
    EXPECT_EQ(log.Count(kNullSection), 1u);
    lock.Leave();
    lock.Leave();  // count already 0
    EXPECT_EQ(log.Count(kLockLeaveWithoutEnter), 1u);
    lock.Enter();
  }  // destructor leaves once, silently
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(CriticalLock, LeaveAndEnterAroundAWait) {
  CCriticalSection section;
  std::atomic<bool> otherEntered{false};
  CCriticalLock lock(&section);
  lock.Leave();
  std::thread other([&] {
    CCriticalLock inner(&section);
    otherEntered = true;
  });
  other.join();
  lock.Enter();
  EXPECT_TRUE(otherEntered);
}

#include "base/thread/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>
#include <thread>

#include "base/thread/mutex_section.h"
#include "platform/profile.h"
#include "platform/testing/test_process.h"
#include "platform/win_thread.h"

using VuskGameSDK4th::Base::Thread::CMutex;
using VuskGameSDK4th::Base::Thread::CMutexSection;
using platform::testing::HelperProcess;

namespace {

// Helper process: creates the mutex named by its argument, reports the result of Create, then on "release"
// closes it and answers "released"; it ends when the test closes its input or kills it.
int HoldMutex(const std::string& name) {
  CMutex mutex;
  platform::testing::HelperSend(std::to_string(mutex.Create(name.c_str())));
  std::string command;
  while (platform::testing::HelperReceive(&command)) {
    if (command == "release") {
      mutex.Close();
      platform::testing::HelperSend("released");
    }
  }
  return 0;
}
[[maybe_unused]] const bool g_holdMutexHelper = platform::testing::RunHelperIfRequested("hold-mutex", &HoldMutex);

// Helper process: "name|counter file|rounds". Each round adds 1 to the number in the counter file under
// the named mutex, reading and rewriting it so that two unguarded rounds would lose an update.
int CountUnderLock(const std::string& argument) {
  const size_t first = argument.find('|');
  const size_t second = argument.find('|', first + 1);
  const std::string name = argument.substr(0, first);
  const std::string file = argument.substr(first + 1, second - first - 1);
  const int rounds = std::stoi(argument.substr(second + 1));
  for (int i = 0; i < rounds; ++i) {
    CMutexSection section;
    if (!section.Lock(name.c_str())) return 1;
    int value = 0;
    std::ifstream(file) >> value;
    std::ofstream(file, std::ios::trunc) << value + 1;
    section.Unlock();
  }
  platform::testing::HelperSend("done");
  return 0;
}
[[maybe_unused]] const bool g_countHelper = platform::testing::RunHelperIfRequested("count-under-lock", &CountUnderLock);

// A name no other test process uses at the same time: thread ids are unique across the system.
std::string UniqueName(const char* tag) {
  return std::string("mutex-test/") + tag + "/" + std::to_string(GetCurrentThreadId());
}

std::string StartHolder(HelperProcess& holder) {
  std::string line;
  if (!holder.Started() || !holder.Receive(&line)) return "no answer";
  return line;
}

}  // namespace

TEST(CMutexTest, FirstProcessCreatesSecondFindsItAndAKilledOwnerReleasesIt) {
  const std::string name = UniqueName("kill");
  HelperProcess holder("hold-mutex", name);
  ASSERT_EQ(StartHolder(holder), "1");

  CMutex mine;
  EXPECT_EQ(mine.Create(name.c_str()), CMutex::kAlreadyExists);
  EXPECT_EQ(mine.Wait(0), WAIT_TIMEOUT) << "existing, not owned";

  holder.Kill();
  EXPECT_EQ(mine.Wait(20000), WAIT_OBJECT_0) << "the dead owner's hold went with it";
  mine.Close();

  HelperProcess next("hold-mutex", name);
  EXPECT_EQ(StartHolder(next), "1") << "no handle left anywhere: the name is new again";
}

TEST(CMutexTest, CloseReleasesSoTheNameIsNewAgain) {
  const std::string name = UniqueName("close");
  CMutex first;
  EXPECT_EQ(first.Create(name.c_str()), CMutex::kCreated);
  first.Close();
  EXPECT_EQ(first.Wait(0), WAIT_FAILED);
  EXPECT_EQ(first.Create(name.c_str()), CMutex::kCreated);
  EXPECT_EQ(first.Create(name.c_str()), CMutex::kCreated) << "Create closes its previous handle first";
}

TEST(CMutexTest, UnnamedAndFailedCreation) {
  CMutex a;
  CMutex b;
  EXPECT_EQ(a.Create(""), CMutex::kCreated);
  EXPECT_EQ(b.Create(""), CMutex::kCreated);
  EXPECT_EQ(a.Create(nullptr), CMutex::kCreated);

  platform::InjectFailure("CreateMutexA", 2);
  CMutex failed;
  EXPECT_EQ(failed.Create(UniqueName("fail").c_str()), CMutex::kFailed);
  EXPECT_EQ(failed.Wait(0), WAIT_FAILED);
  CMutexSection section;
  EXPECT_FALSE(section.Lock(UniqueName("fail").c_str()));
  platform::ClearFailures();
}

TEST(CMutexSectionTest, LockBlocksUntilTheOtherProcessReleases) {
  const std::string name = UniqueName("section");
  HelperProcess holder("hold-mutex", name);
  ASSERT_EQ(StartHolder(holder), "1");

  std::atomic<bool> released{false};
  std::atomic<bool> locked{false};
  bool lockedBeforeRelease = false;
  std::thread locker([&] {
    CMutexSection section;
    bool ok = section.Lock(name.c_str());
    lockedBeforeRelease = !released;
    locked = ok;
  });
  // Give the locker time to block; the result does not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(locked);
  released = true;
  ASSERT_TRUE(holder.Send("release"));
  std::string answer;
  EXPECT_TRUE(holder.Receive(&answer));
  locker.join();
  EXPECT_TRUE(locked);
  EXPECT_FALSE(lockedBeforeRelease);

  CMutexSection fresh;
  EXPECT_TRUE(fresh.Lock(UniqueName("fresh").c_str()));
  fresh.Unlock();
}

TEST(CMutexSectionTest, ExcludesOtherProcessesWhileNamesComeAndGo) {
  // Every Unlock by the last holder removes the name, so this also races creation against removal.
  const std::string name = UniqueName("count");
  const std::string file =
      (std::filesystem::temp_directory_path() / ("mutex-count-" + std::to_string(GetCurrentThreadId()))).string();
  std::ofstream(file) << 0;
  constexpr int kProcesses = 4;
  constexpr int kRounds = 150;
  std::vector<std::unique_ptr<HelperProcess>> helpers;
  for (int i = 0; i < kProcesses; ++i) {
    helpers.push_back(std::make_unique<HelperProcess>("count-under-lock", name + "|" + file + "|" + std::to_string(kRounds)));
  }
  for (auto& helper : helpers) {
    std::string line;
    EXPECT_TRUE(helper->Receive(&line, 60000));
    EXPECT_EQ(helper->Wait(), 0);
  }
  int total = 0;
  std::ifstream(file) >> total;
  EXPECT_EQ(total, kProcesses * kRounds);
  std::filesystem::remove(file);
}

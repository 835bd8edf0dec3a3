#include "platform/win_sync.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win_thread.h"

namespace {

std::string UniqueName(const char* tag) {
  return std::string("sync-test-") + tag + "-" + std::to_string(GetCurrentThreadId());
}

}  // namespace

TEST(Event, AutoResetLetsOneWaitThroughManualStaysSignalled) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  };
  for (Case c : {Case{FALSE, WAIT_TIMEOUT}, Case{TRUE, WAIT_OBJECT_0}}) {
    HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << "manual=" << c.manual;
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
  }
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([event] { SetEvent(event); });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(Event, NamedEventsAreRefused) {
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "name"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Handle, ClosedOrUnknownHandlesFailWithoutHarm) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  // A handle of another kind is not an event, nor a mutex.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(mutex));
  HANDLE other = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_FALSE(ReleaseMutex(other));
  CloseHandle(mutex);
  CloseHandle(other);
}

TEST(Mutex, OwnerIsRecursiveAndOthersWait) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2
  DWORD otherResult = 0;
  std::thread([&] { otherResult = WaitForSingleObject(mutex, 20); }).join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  std::thread([&] { otherResult = ReleaseMutex(mutex) ? 0 : GetLastError(); }).join();
  EXPECT_EQ(otherResult, ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  std::thread([&] {
    otherResult = WaitForSingleObject(mutex, 0);
    ReleaseMutex(mutex);
  }).join();
  EXPECT_EQ(otherResult, WAIT_OBJECT_0);
  CloseHandle(mutex);
}

TEST(Mutex, EmptyNameIsUnnamedAndAlwaysNew) {
  for (LPCSTR name : {static_cast<LPCSTR>(nullptr), ""}) {
    HANDLE a = CreateMutexA(nullptr, TRUE, name);
    HANDLE b = CreateMutexA(nullptr, TRUE, name);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
  }
}

TEST(Mutex, SecondHandleOfANameSharesTheMutex) {
  const std::string name = UniqueName("shared");
  HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = nullptr;
  DWORD error = 0;
  DWORD waited = 0;
  std::thread([&] {
    second = CreateMutexA(nullptr, TRUE, name.c_str());
    error = GetLastError();
    waited = WaitForSingleObject(second, 20);
  }).join();
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  EXPECT_EQ(waited, WAIT_TIMEOUT);  // the initial owner still holds it
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "the owning thread, through any handle";
  ReleaseMutex(second);
  ReleaseMutex(first);
  std::thread([&] {
    waited = WaitForSingleObject(second, INFINITE);
    ReleaseMutex(second);
  }).join();
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  CloseHandle(first);
  CloseHandle(second);
  // Every handle closed: the name is new again.
  HANDLE again = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
}

// Test runs side by side give their processes a namespace of their own: a name inside one is apart from the
// same name outside it and inside another, and the same inside the same one.
TEST(Mutex, ANamespaceKeepsItsNamesApart) {
  const std::string name = UniqueName("spaced");
  HANDLE outside = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(outside, nullptr);
  std::vector<HANDLE> handles;
  for (const std::string& space : {UniqueName("run-a"), UniqueName("run/../b"), std::string(300, 'w')}) {
    setenv("ENGINE_SHM_NAMESPACE", space.c_str(), 1);
    HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a new mutex, not the one outside: " << space;
    HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << space;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    handles.push_back(first);
    handles.push_back(second);
  }
  unsetenv("ENGINE_SHM_NAMESPACE");
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  CloseHandle(outside);
  for (HANDLE h : handles) CloseHandle(h);
}

TEST(Mutex, NameNeverBecomesAPath) {
  // Lock files live in a private folder; a name that looks like a path stays one file inside it.
  char folder[] = "/tmp/sync-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", folder, 1);
  const std::string escape = std::string("../../") + folder + "-outside";
  HANDLE mutex = CreateMutexA(nullptr, TRUE, escape.c_str());
  HANDLE longName = CreateMutexA(nullptr, TRUE, std::string(1000, '/').c_str());
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  ASSERT_NE(mutex, nullptr);
  EXPECT_NE(longName, nullptr);
  struct stat st;
  EXPECT_NE(stat((std::string(folder) + "-outside").c_str(), &st), 0);
  ASSERT_EQ(stat((std::string(folder) + "/named-mutex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CloseHandle(mutex);
  CloseHandle(longName);
  std::filesystem::remove_all(folder);
}

TEST(Mutex, LockFilesOfKilledProcessesAreRemoved) {
  char folder[] = "/tmp/sync-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string locks = std::string(folder) + "/named-mutex";
  ASSERT_EQ(mkdir(locks.c_str(), 0700), 0);
  // A killed game's file (nobody holds it), a running game's (its presence lock held: byte 0, shared, by
  // an open file description of its own) and a file that is not a lock file.
  std::ofstream(locks + "/m_KilledGame") << "";
  std::ofstream(locks + "/m_RunningGame") << "";
  std::ofstream(locks + "/notes.txt") << "";
  const int running = open((locks + "/m_RunningGame").c_str(), O_RDWR);
  ASSERT_GE(running, 0);
  struct flock presence = {};
  presence.l_type = F_RDLCK;
  presence.l_whence = SEEK_SET;
  presence.l_start = 0;
  presence.l_len = 1;
  ASSERT_EQ(fcntl(running, F_OFD_SETLK, &presence), 0);

  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", folder, 1);
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "LockFileTest");
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(std::filesystem::exists(locks + "/m_KilledGame"));
  EXPECT_TRUE(std::filesystem::exists(locks + "/m_RunningGame"));
  EXPECT_TRUE(std::filesystem::exists(locks + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(locks + "/m_LockFileTest"));
  CloseHandle(mutex);
  EXPECT_FALSE(std::filesystem::exists(locks + "/m_LockFileTest")) << "the last user removes its own";
  close(running);
  std::filesystem::remove_all(folder);
}

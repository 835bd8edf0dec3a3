#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/file.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <future>  // also the clocks: the whole <chrono> holds a literal Shift-JIS sources cannot take
#include <utility>
#include <string>
#include <vector>

#include "platform/win_mapping.h"

namespace {

std::string UniqueName(const char* base) { return std::string(base) + std::to_string(getpid()); }

TEST(SharedMemory, TwoProcessesSeeEachOthersWrites) {
  const std::string name = UniqueName("MappingTest");
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, 544, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from parent");

  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  if (child == 0) {
    HANDLE ch = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_COMMIT, 0, 544, name.c_str());
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* v = static_cast<char*>(MapViewOfFile(ch, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    bool ok = ch != nullptr && existed && v != nullptr && std::strcmp(v, "from parent") == 0;
    if (ok) std::strcpy(v + 100, "from child");
    char done = ok ? 'y' : 'n';
    (void)!write(toParent[1], &done, 1);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(toParent[0], &answer, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(answer, 'y');
  EXPECT_STREQ(view + 100, "from child");

  // The object is private to its owner.
  std::string shm = "/vusk-" + std::to_string(geteuid()) + "-" + name;
  struct stat st {};
  int fd = shm_open(shm.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close(fd);

  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(h));
  // The creator's close removes the name.
  EXPECT_LT(shm_open(shm.c_str(), O_RDONLY, 0), 0);
  for (int p : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(p);
}

// A killed holder cannot remove the name; the next process to open it must get a new, empty object (as
// the object would have died with its last handle), while an object a live process holds keeps its contents.
TEST(SharedMemory, ObjectLeftByAKilledProcessStartsAnew) {
  const std::string name = UniqueName("Killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    auto* v = h ? static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    if (v) std::strcpy(v, "stale request");
    char done = v ? 'y' : 'n';
    (void)!write(ready[1], &done, 1);
    for (;;) pause();
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  // Held by the live child: the caller joins it and sees what it wrote.
  HANDLE joined = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* view = static_cast<char*>(MapViewOfFile(joined, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view, "stale request");
  UnmapViewOfFile(view);
  CloseHandle(joined);

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string shm = "/vusk-" + std::to_string(geteuid()) + "-" + name;
  int left = shm_open(shm.c_str(), O_RDONLY, 0);
  ASSERT_GE(left, 0) << "the killed process should have left its object behind";
  close(left);

  HANDLE fresh = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  view = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0], '\0');
  UnmapViewOfFile(view);
  // Now its creator, the caller's close removes the name.
  CloseHandle(fresh);
  EXPECT_LT(shm_open(shm.c_str(), O_RDONLY, 0), 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(SharedMemory, AnObjectBeingMadeIsNotTakenForALeftover) {
  const std::string name = UniqueName("BeingMade");
  const std::string uid = std::to_string(geteuid());
  const std::string shm = "/vusk-" + uid + "-" + name;
  // Another process between making the object and taking its first lock, holding the user's guard as it
  // does so: the object exists, with contents, and nobody holds a lock on it yet.
  const int guard = shm_open(("/vusk-" + uid + ".guard").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(guard, 0);
  ASSERT_EQ(flock(guard, LOCK_EX), 0);
  const int made = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(made, 0);
  ASSERT_EQ(ftruncate(made, 64), 0);
  const char contents[] = "the creator's request";
  ASSERT_EQ(pwrite(made, contents, sizeof(contents), 0), static_cast<ssize_t>(sizeof(contents)));

  auto joining = std::async(std::launch::async, [&name] {
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    return std::make_pair(h, GetLastError());
  });
  EXPECT_EQ(joining.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "an open of the name waits while another process makes it";
  ASSERT_EQ(flock(made, LOCK_SH), 0);
  close(guard);
  const auto [joined, error] = joining.get();
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  auto* view = static_cast<char*>(MapViewOfFile(joined, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view, contents);
  UnmapViewOfFile(view);
  CloseHandle(joined);
  close(made);
  shm_unlink(shm.c_str());
}

// Whether this process has a lock waiting on the file of `inode` (a "->" line of the system's lock list).
bool LockWaitsOn(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string mark = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
  return false;
}

// A child forked without an exec (a message box's, which lives until the box is answered) while another
// thread opens a name holds neither the user's creation guard, which would hold every open of a name until
// the box goes, nor the object, whose lock would make it look in use after this process. Here the open
// waits for its first lock on the object, another process holding it as it makes the object, and so holds
// both descriptors.
TEST(SharedMemory, AChildForkedWhileAnOpenTakesItsLocksHoldsNeitherTheGuardNorTheObject) {
  const std::string name = UniqueName("ForkedDuringOpen");
  const std::string uid = std::to_string(geteuid());
  const std::string shm = "/vusk-" + uid + "-" + name;
  const int made = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(made, 0);
  ASSERT_EQ(flock(made, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(fstat(made, &st), 0);
  auto joining = std::async(std::launch::async, [&name] {
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    return std::make_pair(h, GetLastError());
  });
  const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // bounds a failure only
  while (!LockWaitsOn(st.st_ino) && std::chrono::steady_clock::now() < waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(LockWaitsOn(st.st_ino)) << "the open never waited for its lock";
  // What the child looks for, made before the fork: it only compares.
  const std::string guardPath = "/dev/shm/vusk-" + uid + ".guard", objectPath = "/dev/shm" + shm;
  std::vector<std::string> fdPaths;
  for (int fd = 0; fd < 1024; ++fd) fdPaths.push_back("/proc/self/fd/" + std::to_string(fd));
  const pid_t child = fork();
  if (child == 0) {
    int held = 0;
    char target[4096];
    for (size_t fd = 0; fd < fdPaths.size(); ++fd) {
      if (static_cast<int>(fd) == made) continue;  // this test's own
      const ssize_t n = readlink(fdPaths[fd].c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (guardPath == target) held |= 1;
      if (objectPath == target) held |= 2;
    }
    _exit(held);
  }
  ASSERT_GT(child, 0);
  close(made);  // the open goes on
  const auto [joined, error] = joining.get();
  EXPECT_NE(joined, nullptr);
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the child holds the creation guard";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the child holds the object";
  if (joined != nullptr) CloseHandle(joined);
  shm_unlink(shm.c_str());
}

TEST(SharedMemory, RefusesAnObjectOthersCanRead) {
  const std::string name = UniqueName("Squatted");
  std::string shm = "/vusk-" + std::to_string(geteuid()) + "-" + name;
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  fchmod(fd, 0644);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  close(fd);
  shm_unlink(shm.c_str());
}

TEST(SharedMemory, NameIsEscapedAndSizeZeroFails) {
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "ZeroSized"), nullptr);
  // A name with a slash stays one object name.
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "../a/b");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 32), nullptr);  // past the end of the object
  CloseHandle(h);
}

// Test runs side by side give their programs a namespace of their own: a block of the same name there is
// another object, and one namespace cannot reach into another through the name.
TEST(SharedMemory, ANamespaceHoldsNamesOfItsOwn) {
  const std::string name = UniqueName("Spaced");
  HANDLE plain = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
  ASSERT_NE(plain, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(plain, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "outside");
  const std::string spaces[] = {UniqueName("run-a"), UniqueName("run/../b")};
  std::vector<HANDLE> handles;
  for (const std::string& space : spaces) {
    setenv("ENGINE_SHM_NAMESPACE", space.c_str(), 1);
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
    ASSERT_NE(h, nullptr) << space;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a new object, not the one outside: " << space;
    auto* v = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "");
    std::strcpy(v, space.c_str());
    UnmapViewOfFile(v);
    handles.push_back(h);
  }
  unsetenv("ENGINE_SHM_NAMESPACE");
  EXPECT_STREQ(view, "outside");
  HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  for (HANDLE h : handles) CloseHandle(h);
  UnmapViewOfFile(view);
  CloseHandle(plain);
}

// A claim is seen by every other handle of the object, in this process or another, while its holder's handle
// is open and its process runs; a killed holder's claim goes with it.
TEST(SharedMemory, AClaimIsSeenByEveryOtherHandleWhileItsHolderLives) {
  const std::string name = UniqueName("Claims");
  HANDLE mine = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
  HANDLE other = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(platform::IsMappingClaimHeld(other, 7));
  ASSERT_TRUE(platform::HoldMappingClaim(mine, 7));
  EXPECT_TRUE(platform::HoldMappingClaim(mine, 7)) << "taken again by its holder";
  EXPECT_FALSE(platform::IsMappingClaimHeld(mine, 7)) << "a handle's own claim is no other handle's";
  EXPECT_TRUE(platform::IsMappingClaimHeld(other, 7));
  EXPECT_FALSE(platform::IsMappingClaimHeld(other, 8));
  EXPECT_FALSE(platform::HoldMappingClaim(other, 7)) << "another handle holds it";
  EXPECT_TRUE(platform::HoldMappingClaim(other, 0xFFFFFFFFu));
  EXPECT_TRUE(platform::IsMappingClaimHeld(mine, 0xFFFFFFFFu));
  auto* view = static_cast<uint8_t*>(MapViewOfFile(mine, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  view[15] = 1;  // a claim locks no byte of the object
  UnmapViewOfFile(view);
  EXPECT_FALSE(platform::HoldMappingClaim(nullptr, 7));
  EXPECT_FALSE(platform::IsMappingClaimHeld(nullptr, 7));

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
    const char held = h != nullptr && platform::HoldMappingClaim(h, 9) ? 'y' : 'n';
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_TRUE(platform::IsMappingClaimHeld(mine, 9)) << "another process's claim";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(platform::IsMappingClaimHeld(mine, 9)) << "a killed holder's claim goes with it";

  EXPECT_TRUE(CloseHandle(mine));
  EXPECT_FALSE(platform::IsMappingClaimHeld(other, 7)) << "a closed handle's claim goes with it";
  CloseHandle(other);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace

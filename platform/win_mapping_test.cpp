#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

}  // namespace

// The data folder's claim as two copies of the game meet in one folder: whatever stands under the lock
// file's name, and with a copy of an older build, which locks that file alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/data_folder_claim.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class DataFolderClaimTest : public platformtest::TempFolderTest {
 protected:
  DataFolderClaimTest() : TempFolderTest("claim") {}
};

// What a copy of an older build does to claim the folder: an exclusive lock on the lock file, a regular
// file made where it is missing. The descriptor holding it, or -1 when it is refused. (Where something else
// stands under the name, an older copy claims nothing and runs beside any other: that is not met here.)
int OlderCopyClaims(const fs::path& folder) {
  const int fd = open((folder / platform::kDataFolderClaimName).c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Each claim below is one open description of its own, as another process's would be; the claims this
// process holds stay held until it ends (their folders are removed).
TEST_F(DataFolderClaimTest, ASecondClaimIsRefusedWhateverStandsAtTheLockFileAndAnOlderCopyIsMetBothWays) {
  const struct {
    const char* name;
    void (*plant)(const fs::path& lock, const fs::path& outside);
  } cases[] = {
      {"nothing", nullptr},
      {"a regular file", [](const fs::path& lock, const fs::path&) { std::ofstream(lock) << ""; }},
      {"a FIFO", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
      {"a link to a file outside", [](const fs::path& lock, const fs::path& outside) {
         std::ofstream(outside / "a file") << "";
         fs::create_symlink(outside / "a file", lock);
       }},
      {"a dangling link", [](const fs::path& lock, const fs::path& outside) {
         fs::create_symlink(outside / "nothing", lock);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = fs::path(m_root) / c.name;
    const fs::path folder = root / "data";
    fs::create_directories(folder);
    if (c.plant != nullptr) c.plant(folder / platform::kDataFolderClaimName, root);
    if (HasFatalFailure()) return;
    std::string why;
    ASSERT_EQ(platform::ClaimDataFolder(folder.string(), &why), platform::DataFolderClaim::kTaken) << why;
    EXPECT_EQ(platform::ClaimDataFolder(folder.string(), &why), platform::DataFolderClaim::kHeldByAnother) << why;
    const int older = OlderCopyClaims(folder);
    EXPECT_LT(older, 0) << "a copy of an older build claimed the folder too";
    if (older >= 0) close(older);
  }
  // A copy of an older build that runs already holds the folder.
  const fs::path folder = fs::path(m_root) / "older first";
  fs::create_directories(folder);
  const int older = OlderCopyClaims(folder);
  ASSERT_GE(older, 0);
  std::string why;
  EXPECT_EQ(platform::ClaimDataFolder(folder.string(), &why), platform::DataFolderClaim::kHeldByAnother) << why;
  close(older);
}

}  // namespace

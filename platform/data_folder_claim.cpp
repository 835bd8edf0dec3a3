#include "platform/data_folder_claim.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/fork_child.h"
#include "platform/path_translation.h"

namespace platform {
namespace {

enum class Lock { kTaken, kHeldByAnother, kNotTaken };

// An exclusive lock of the open file description `fd`, not waited for (not of the process: it goes with
// the last descriptor of the description, at the latest when the process ends). `*why` says why none was
// taken.
Lock LockExclusively(int fd, const std::string& path, std::string* why) {
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Lock::kTaken;
  if (errno == EWOULDBLOCK) return Lock::kHeldByAnother;
  *why = path + ": " + std::strerror(errno);
  return Lock::kNotTaken;
}

// The folder itself, opened for reading: no name in it can be made into something else than what it is, and
// a read-only folder is locked as well.
Lock LockFolder(const std::string& folder, int* fd, std::string* why) {
  *fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*fd < 0) {
    *why = folder + ": " + std::strerror(errno);
    return Lock::kNotTaken;
  }
  CloseInForkedChildren(*fd);
  return LockExclusively(*fd, folder, why);
}

// The lock file that copies of older builds lock (and this one too, so that they find each other); a name
// that does not hold a regular file is left as it is, unlocked.
Lock LockFile(const std::string& path, int* fd, std::string* why) {
  // Not blocking: whatever stands under the name (a FIFO) is never waited on. A lock file that a read-only
  // folder already holds is locked through a read-only description: a lock needs no write access.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  *fd = open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
  if (*fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) *fd = open(path.c_str(), O_RDONLY | kFlags);
  if (*fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return Lock::kNotTaken;
  }
  CloseInForkedChildren(*fd);
  struct stat st {};
  if (fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = path + ": not a regular file";
    return Lock::kNotTaken;
  }
  return LockExclusively(*fd, path, why);
}

}  // namespace

DataFolderClaim ClaimDataFolder(std::string_view engineFolder, std::string* why) {
  const std::string folder = TranslatePath(engineFolder);
  if (folder.empty()) {
    *why = "the folder has no name here";
    return DataFolderClaim::kNotTaken;
  }
  // Two locks: the folder's, which nothing put into the folder can defeat, and the lock file's, which
  // copies of older builds take (alone, where the system locks no folder). Another copy holding either
  // is running there.
  std::string noFolderLock, noFileLock;
  int folderFd = -1, fileFd = -1;
  const Lock onFolder = LockFolder(folder, &folderFd, &noFolderLock);
  const Lock onFile = onFolder == Lock::kHeldByAnother
                          ? Lock::kNotTaken
                          : LockFile(folder + "/" + kDataFolderClaimName, &fileFd, &noFileLock);
  const bool held = onFolder == Lock::kHeldByAnother || onFile == Lock::kHeldByAnother;
  const bool taken = !held && (onFolder == Lock::kTaken || onFile == Lock::kTaken);
  // The descriptors of the locks taken stay open for the rest of the process.
  if (!taken || onFolder != Lock::kTaken) CloseMarkedDescriptor(folderFd);
  if (!taken || onFile != Lock::kTaken) CloseMarkedDescriptor(fileFd);
  if (held) return DataFolderClaim::kHeldByAnother;
  if (taken) return DataFolderClaim::kTaken;
  *why = noFolderLock + "; " + noFileLock;
  return DataFolderClaim::kNotTaken;
}

}  // namespace platform

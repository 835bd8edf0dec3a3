#include "platform/data_folder_claim.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/path_translation.h"

namespace platform {

DataFolderClaim ClaimDataFolder(std::string_view engineFolder, std::string* why) {
  const std::string folder = TranslatePath(engineFolder);
  if (folder.empty()) {
    *why = "the folder has no name here";
    return DataFolderClaim::kNotTaken;
  }
  const std::string path = folder + "/" + kDataFolderClaimName;
  // Not blocking: whatever stands under the name (a FIFO) is never waited on. A lock file that a read-only
  // folder already holds is locked through a read-only description: a lock needs no write access.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return DataFolderClaim::kNotTaken;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = path + ": not a regular file";
    return DataFolderClaim::kNotTaken;
  }
  // A lock of the open file description (not of the process): it goes with the last descriptor of it, at
  // the latest when the process ends.
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return DataFolderClaim::kTaken;  // the descriptor stays open for the rest of the process
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) return DataFolderClaim::kHeldByAnother;
  *why = path + ": " + std::strerror(error);
  return DataFolderClaim::kNotTaken;
}

}  // namespace platform
